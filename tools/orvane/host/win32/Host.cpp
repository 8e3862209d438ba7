#include "host/Host.h"

#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <vector>

#include "DeferredSignals.h"
#include "HostText.h"
#include "Session.h"
#include "host/win32/Win32.h"

#include <sddl.h>

namespace {

struct LocalMemory {
    ~LocalMemory() { LocalFree(pointer); }
    void *pointer = nullptr;
};

// The access list of PrivateSecurity: full access for the user running the
// tool, inherited by files and folders made inside, and none from above.
std::wstring PrivateAccess() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        throw ToolError(kExitFile, "cannot tell who runs the tool: " + host::SystemMessage(GetLastError()));
    const host::OwnedHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    LocalMemory sid;
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size) ||
        !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid,
                                reinterpret_cast<wchar_t **>(&sid.pointer)))
        throw ToolError(kExitFile, "cannot tell who runs the tool: " + host::SystemMessage(GetLastError()));
    return L"D:P(A;OICI;FA;;;" + std::wstring(static_cast<wchar_t *>(sid.pointer)) + L")";
}

HANDLE HandleOf(FILE *stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

std::wstring Variable(const wchar_t *name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring EditorCommand() {
    for (const wchar_t *name : {L"VISUAL", L"EDITOR"}) {
        std::wstring value = Variable(name);
        if (!value.empty()) return value;
    }
    return L"notepad";
}

// A save writes its new file beside the target as ".orvane-*.tmp" and
// replaces the target with it (ReplaceFileW). Wine moves the old file away,
// deletes it and then moves the new one in; Windows marks the old file for
// deletion while handles to it are open. Either way the name is missing or
// refuses access only while the new file is still beside it.
bool SaveUnderWayBeside(const std::string &path) {
    const std::filesystem::path pattern = host::Path(path).parent_path() / L".orvane-*.tmp";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// Once the new file has its name, the save may still hold it for a moment
// with access that other openers must share (wine's MoveFileExW and
// ReplaceFileW keep a handle with delete access): a sharing violation
// passes without any file beside it.
bool MomentOfASave(DWORD error, const std::string &path) {
    switch (error) {
        case ERROR_SHARING_VIOLATION: return true;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_DELETE_PENDING: return SaveUnderWayBeside(path);
        default: return false;
    }
}

// How long a save may keep its file in such a moment, at most.
constexpr ULONGLONG kSaveMoment = 3000;

}  // namespace

namespace host {

Arguments::Arguments(int argc, wchar_t **argv) {
    for (FILE *stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    for (int i = 0; i < argc; ++i) m_arguments.push_back(Narrow(argv[i]));
    Point();
}

HANDLE OpenPastSave(const std::string &path, DWORD access, DWORD share) {
    const std::wstring name = Widen(path);
    const auto open = [&] {
        return CreateFileW(name.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const ULONGLONG since = GetTickCount64();
    // A result that is no moment of a save is the file's own once it comes
    // twice in a row: the save may have ended between the open and the look
    // beside the file.
    for (bool bCalmBefore = false;;) {
        const HANDLE file = open();
        const DWORD error = GetLastError();
        const bool bWaiting = file == INVALID_HANDLE_VALUE && GetTickCount64() - since <= kSaveMoment;
        const bool bMoment = bWaiting && MomentOfASave(error, path);
        if (!bWaiting || (!bMoment && bCalmBefore)) {
            SetLastError(error);
            return file;
        }
        bCalmBefore = !bMoment;
        if (bMoment) Sleep(1);
    }
}

// The library and the C runtime open a file to read it sharing reading
// only: others' handles that may write or delete, a save's among them,
// keep them out.
void AwaitSave(const std::string &path) { const OwnedHandle probe(OpenPastSave(path, GENERIC_READ, FILE_SHARE_READ)); }

// The library gives the system's own words for a file it could not open;
// a save keeps it out with a sharing violation, or with access denied to a
// file pending deletion.
bool SaveMayHaveKeptTheLoadOut(const std::string &path, const std::string &reason) {
    const bool bKeptOut = reason.find(SystemMessage(ERROR_SHARING_VIOLATION)) != std::string::npos ||
                          reason.find(SystemMessage(ERROR_ACCESS_DENIED)) != std::string::npos;
    return bKeptOut && OwnedHandle(OpenPastSave(path, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ)).valid();
}

PrivateSecurity::PrivateSecurity() {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(PrivateAccess().c_str(), SDDL_REVISION_1, &m_descriptor,
                                                              nullptr))
        throw ToolError(kExitFile, "cannot make a private access list: " + SystemMessage(GetLastError()));
    m_attributes = {sizeof m_attributes, m_descriptor, FALSE};
}

PrivateSecurity::~PrivateSecurity() { LocalFree(m_descriptor); }

std::string SystemMessage(DWORD code) {
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message = length ? Narrow(text) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && std::string(" .\r\n").find(message.back()) != std::string::npos) message.pop_back();
    return message;
}

// A console program ended by Ctrl+C ends with this status.
int EndBySignal(int) { return static_cast<int>(STATUS_CONTROL_C_EXIT); }

std::filesystem::path Path(const std::string &utf8) { return std::filesystem::u8path(utf8); }

std::string Utf8(const std::filesystem::path &path) { return path.u8string(); }

bool IsTerminal(FILE *stream) {
    DWORD mode = 0;
    return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

void Write(FILE *stream, const std::string &bytes) {
    if (!IsTerminal(stream)) {
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        return;
    }
    const std::wstring text = Widen(bytes);
    DWORD written = 0;
    WriteConsoleW(HandleOf(stream), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

const char *const kEditorHelp = "%VISUAL% or %EDITOR% (else notepad)";

const char *const kPrivateTextHelp =
    "The text of an encrypted container is kept in a temporary file in a new folder under %LOCALAPPDATA% "
    "that only the user can open, removed however the edit ends.";

// The command line is the editor's (which may carry options, "code --wait")
// and the file's quoted name. Ctrl+C is the editor's while it runs.
void RunEditor(const std::string &path) {
    const std::wstring editor = EditorCommand();
    std::wstring command = editor + L" \"" + Widen(path) + L"\"";
    DeferredSignals::ThrowIfPending();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        throw ToolError(kExitFile, "cannot start the editor '" + Narrow(editor.c_str()) +
                                       "': " + SystemMessage(GetLastError()) + "; set VISUAL or EDITOR");
    const OwnedHandle child(process.hProcess), thread(process.hThread);
    DWORD status = 0;
    {
        const InterruptsToChild interrupts;
        if (WaitForSingleObject(child.handle, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child.handle, &status))
            throw ToolError(kExitFile, "cannot wait for the editor: " + SystemMessage(GetLastError()));
    }
    DeferredSignals::ThrowIfPending();
    if (status == static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) throw Interrupted{SIGINT};
    if (status != 0)
        throw ToolError(kExitFile, "the editor '" + Narrow(editor.c_str()) + "' exited with status " +
                                       std::to_string(status) + "; nothing saved");
}

bool Rename(const std::string &from, const std::string &to) {
    return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RenameToFree(const std::string &from, const std::string &to, bool &bTaken) {
    const bool bRenamed = MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD error = GetLastError();
    bTaken = !bRenamed && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS);
    return bRenamed;
}

// An empty file made here takes the folder's inherited security, as the
// saved file would.
void MakeStandIn(const std::string &path, const std::string &original) {
    if (CreateHardLinkW(Widen(path).c_str(), Widen(original).c_str(), nullptr)) return;
    const OwnedHandle file(
        CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) throw ToolError(kExitFile, "cannot create '" + path + "': " + SystemMessage(GetLastError()));
}

void FlushFile(const std::string &path) {
    const OwnedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid() || !FlushFileBuffers(file.handle))
        throw ToolError(kExitFile, "cannot flush '" + path + "' to the disk: " + SystemMessage(GetLastError()));
}

// A folder opens only with backup rights, NTFS journals the entries a rename
// changes, and Rename writes its change through: there is nothing to flush.
void FlushFolder(const std::string &) {}

// Made under a new name with an access list for the user alone and moved
// over the target (a move keeps the file's own access list), so that the
// file is private from its first byte and never holds part of a key.
void WriteKeyFile(const std::string &path, const std::string &text, bool bForce) {
    if (!bForce && GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES)
        throw ToolError(kExitFile, "'" + path + "' exists: --force replaces it");
    const std::wstring partial = Widen(path + ".orvane-keygen.tmp");
    PrivateSecurity security;
    bool bWritten = false;
    {
        const OwnedHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid())
            throw ToolError(kExitFile, "cannot create '" + Narrow(partial.c_str()) + "': " +
                                           SystemMessage(GetLastError()));
        DWORD written = 0;
        bWritten = WriteFile(file.handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                   written == text.size() && FlushFileBuffers(file.handle);
    }
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (!bWritten || !MoveFileExW(partial.c_str(), Widen(path).c_str(), flags)) {
        const std::string reason = SystemMessage(GetLastError());
        DeleteFileW(partial.c_str());
        throw ToolError(kExitFile, "cannot write '" + path + "': " + reason);
    }
}

// The MinGW runtime's random_device draws from rand_s (RtlGenRandom).
std::string NewSecretKey() {
    std::random_device source;
    std::string key;
    while (key.size() < 32) {
        const unsigned int value = source();
        for (int i = 0; i < 4; ++i) key += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return key;
}

}  // namespace host
