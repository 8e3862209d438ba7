/*
 * Writes a text into a new file inside a freshly made folder under %LOCALAPPDATA%, or else the
 * temporary folder, whose access list admits only the running user. The folder's name ends in a
 * random number, drawn again while that name is taken. The file is created new, marked temporary
 * and not indexed, and filled in chunks of at most 1 MiB.
 */
#include "ScratchFile.h"

#include "host/win32/Win32.h"

#include <algorithm>
#include <random>

#include "HostText.h"
#include "Session.h"

namespace {

// The user's own profile folder for programs' data, else the temporary one.
std::wstring BaseFolder() {
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH + 1);
    // A length above MAX_PATH is the buffer size the value would need, not what was copied, so it
    // counts as failure just as 0 does.
    if (length == 0 || length > MAX_PATH) length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        throw ToolError(kExitFile, "there is no folder for a private file: %LOCALAPPDATA% and %TEMP% are unset");
    std::wstring base(folder, length);
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) base.pop_back();
    return base;
}

}  // namespace

// Windows has no memory-backed folder: every private file is a temporary one
// (kept in memory while memory allows) in a folder only the user can open.
ScratchFile::ScratchFile(const std::string &name, const std::string &text, bool) {
    host::PrivateSecurity security;
    const std::wstring base = BaseFolder();
    std::random_device random;
    std::wstring folder;
    for (;;) {
        folder = base + L"\\orvane-" + std::to_wstring(random());
        if (CreateDirectoryW(folder.c_str(), security.attributes())) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw ToolError(kExitFile, "cannot make a private folder in '" + Narrow(base.c_str()) +
                                           "': " + host::SystemMessage(GetLastError()));
    }
    m_folder.path = Narrow(folder.c_str());
    m_path = m_folder.path + "\\" + name;
    const host::OwnedHandle file(CreateFileW(Widen(m_path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr));
    if (!file.valid())
        throw ToolError(kExitFile, "cannot make '" + m_path + "': " + host::SystemMessage(GetLastError()));
    for (size_t done = 0; done < text.size();) {
        DWORD written = 0;
        // WriteFile takes a DWORD count; capping each chunk at 1 << 20 bytes keeps the cast exact
        // for any size, so 3 MiB of text goes in three writes.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        // Treating zero bytes written as failure keeps the loop from spinning without progress.
        if (!WriteFile(file.handle, text.data() + done, chunk, &written, nullptr) || written == 0)
            throw ToolError(kExitFile, "cannot write '" + m_path + "': " + host::SystemMessage(GetLastError()));
        done += written;
    }
}
