/*
 * Writes a command's new content under a random hidden name in the target's folder, then renames
 * it onto the target or deletes it. The constructor picks the name and, given an original,
 * prepares the file; the caller writes to path() and then calls TakeName. The destructor deletes
 * the file until a rename succeeds, so an exception at any step leaves nothing.
 */
#include "StandIn.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "Session.h"
#include "host/Host.h"

std::string FolderOf(const std::string &path) {
    const std::filesystem::path folder = host::Path(path).parent_path();
    // A bare name such as "doc.xml" has an empty parent, so "." keeps the temporary file in the
    // current folder.
    return folder.empty() ? "." : host::Utf8(folder);
}

namespace {

std::string TemporaryName(const std::string &target) {
    std::random_device random;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", random(), random());
    return host::Utf8(host::Path(FolderOf(target)) / (".orvane-" + std::string(hex) + ".tmp"));
}

}  // namespace

StandIn::StandIn(const std::string &target, const std::string &original)
    : m_target(target), m_path(TemporaryName(target)) {
    // Without an original nothing is made here; the caller's save creates the file at m_path.
    if (!original.empty()) host::MakeStandIn(m_path, original);
}

StandIn::~StandIn() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing, even when the file was never
    // written.
    if (!m_bNamed) std::filesystem::remove(host::Path(m_path), error);
}

void StandIn::TakeName(bool bReplace) {
    bool bTaken = false;
    m_bNamed = bReplace ? host::Rename(m_path, m_target) : host::RenameToFree(m_path, m_target, bTaken);
    // Checked before m_bNamed, so an occupied name gets the --force hint instead of the folder
    // message.
    if (bTaken) throw ToolError(kExitFile, "'" + m_target + "' exists; give --force to replace it");
    if (!m_bNamed) throw ToolError(kExitFile, "cannot give '" + m_target + "' its new content: its folder cannot be written");
    host::FlushFolder(FolderOf(m_target));
}
