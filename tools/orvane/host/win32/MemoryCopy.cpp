/*
 * Reads a whole source, standard input or a named file, into memory and writes it to a private
 * scratch file named "input". The copy gives that file's path and owns the file for as long as it
 * lives.
 */
#include "Input.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "ScratchFile.h"
#include "Session.h"
#include "host/Host.h"

struct MemoryCopy::Held {
    explicit Held(const std::string &bytes) : copy("input", bytes, false) {}
    ScratchFile copy;
};

MemoryCopy::MemoryCopy(const std::string &source) {
    std::ostringstream content;
    if (source == kStandardStream) {
        content << std::cin.rdbuf();
    } else {
        std::ifstream in(host::Path(source), std::ios::binary);
        if (!in) throw ToolError(kExitFile, "cannot read '" + source + "'");
        content << in.rdbuf();
    }
    // m_path is set only once the scratch file exists, so a failed read or write throws before any
    // path is given.
    m_held = std::make_unique<Held>(content.str());
    m_path = m_held->copy.path();
}

MemoryCopy::~MemoryCopy() = default;
