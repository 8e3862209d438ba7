/*
 * Reads values whole, from a file or from standard input, and refuses content that IsUtf8 rejects.
 * It also tells apart paths that name streams, whose content can be read only once.
 */
#include "Input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "HostText.h"
#include "Session.h"
#include "host/Host.h"

std::string ReadValue(const std::string &source, const std::string &what) {
    std::ostringstream content;
    if (source == kStandardStream) {
        content << std::cin.rdbuf();
    } else {
        std::ifstream in(host::Path(source), std::ios::binary);
        // Reports the system's reason from errno, and names the value with what.
        if (!in) throw ToolError(kExitFile, "cannot read " + what + " from '" + source + "': " + std::strerror(errno));
        content << in.rdbuf();
    }
    std::string value = content.str();
    if (!IsUtf8(value))
        throw ToolError(kExitUsage, what + " from '" + source + "' is not UTF-8 text (or holds a NUL character)");
    return value;
}

bool IsStream(const std::string &path) {
    std::error_code error;
    // status follows symbolic links, so /dev/stdin is judged by what it points to. A path that
    // cannot be examined gives an error and counts as no stream.
    const std::filesystem::file_type type = std::filesystem::status(host::Path(path), error).type();
    return path != kStandardStream && !error && type != std::filesystem::file_type::regular &&
           type != std::filesystem::file_type::directory;
}
