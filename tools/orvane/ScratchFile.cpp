/*
 * Holds the private folder and the file in it. The folder's remove_all uses the error_code
 * overload, so cleanup in the destructor never throws, and an empty path means no folder was made.
 */
#include "ScratchFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Session.h"
#include "host/Host.h"

namespace fs = std::filesystem;

ScratchFile::PrivateFolder::~PrivateFolder() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(host::Path(path), error);
}

std::string ScratchFile::Read() const {
    // Read in binary mode, so the bytes come back unchanged.
    std::ifstream in(host::Path(m_path), std::ios::binary);
    if (!in) throw ToolError(kExitFile, "cannot read the edited text back from '" + m_path + "'");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
