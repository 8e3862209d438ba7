// kernel32 on Windows: each call goes to the system function of the same
// name. The library's strings are char16_t and the system's wchar_t, both
// UTF-16 with the same layout, so paths pass through as they are.
//
// ResolveLinks asks the system for the final name of the file a path opens,
// through symbolic links and junctions: ReplaceFileW would replace a link
// itself. A temporary file takes its folder's inherited security until
// ReplaceFileW gives it the replaced file's.
//
// windows.h comes after Kernel32.h: its macros (GENERIC_READ, CP_UTF8...)
// would otherwise rewrite the header's constants.
#include "support/Kernel32.h"

#include <windows.h>

#include <aclapi.h>

#include <cwchar>
#include <memory>
#include <string>

namespace kernel32 {

namespace {

const wchar_t *Native(LPCWSTR psz) { return reinterpret_cast<const wchar_t *>(psz); }

// A save writes its new file beside the target as ".orvane-*.tmp" and
// replaces the target with it. Wine moves the old file away, deletes it and
// moves the new one in; Windows marks the old file for deletion while
// handles to it are open. Either way the name is missing or refuses access
// only while the new file is still beside it.
bool SaveUnderWayBeside(const wchar_t *pszPath) {
    std::wstring pattern(pszPath);
    const size_t slash = pattern.find_last_of(L"\\/");
    pattern.replace(slash == std::wstring::npos ? 0 : slash + 1, std::wstring::npos, L".orvane-*.tmp");
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return true;
}

// Once the new file has its name, the save may still hold it for a moment
// with access that other openers must share (wine's MoveFileExW and
// ReplaceFileW keep a handle with delete access): a sharing violation
// passes without any file beside it.
bool MomentOfASave(DWORD error, const wchar_t *pszPath) {
    switch (error) {
        case ERROR_SHARING_VIOLATION: return true;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_DELETE_PENDING: return SaveUnderWayBeside(pszPath);
        default: return false;
    }
}

// How long a save may keep its file in such a moment, at most.
constexpr ULONGLONG kSaveMomentMs = 3000;

}  // namespace

// An existing file opened while another process saves it may meet one of
// the save's moments; the open waits it out, for a few seconds at most, and
// then fails as Windows failed it.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void *lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    const auto open = [&] {
        return ::CreateFileW(Native(lpFileName), dwDesiredAccess, dwShareMode,
                             static_cast<SECURITY_ATTRIBUTES *>(lpSecurityAttributes), dwCreationDisposition,
                             dwFlagsAndAttributes, hTemplateFile);
    };
    const ULONGLONG start = ::GetTickCount64();
    // A result that is no moment of a save is the file's own once it comes
    // twice in a row: the save may have ended between the open and the look
    // beside the file.
    for (bool bCalmBefore = false;;) {
        const HANDLE hFile = open();
        const DWORD error = ::GetLastError();
        const bool bWaiting = hFile == INVALID_HANDLE_VALUE && dwCreationDisposition == OPEN_EXISTING &&
                               ::GetTickCount64() - start <= kSaveMomentMs;
        const bool bMoment = bWaiting && MomentOfASave(error, Native(lpFileName));
        if (!bWaiting || (!bMoment && bCalmBefore)) {
            ::SetLastError(error);
            return hFile;
        }
        bCalmBefore = !bMoment;
        if (bMoment) ::Sleep(1);
    }
}

BOOL CloseHandle(HANDLE hObject) { return ::CloseHandle(hObject); }

BOOL ReadFile(HANDLE hFile, void *lpBuffer, DWORD nNumberOfBytesToRead, DWORD *lpNumberOfBytesRead,
              void *lpOverlapped) {
    ::DWORD dwRead = 0;
    const BOOL bOk = ::ReadFile(hFile, lpBuffer, nNumberOfBytesToRead, &dwRead, static_cast<OVERLAPPED *>(lpOverlapped));
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = dwRead;
    return bOk;
}

BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite, DWORD *lpNumberOfBytesWritten,
               void *lpOverlapped) {
    ::DWORD dwWritten = 0;
    const BOOL bOk =
        ::WriteFile(hFile, lpBuffer, nNumberOfBytesToWrite, &dwWritten, static_cast<OVERLAPPED *>(lpOverlapped));
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = dwWritten;
    return bOk;
}

BOOL GetFileSizeEx(HANDLE hFile, LONGLONG *lpFileSize) {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(hFile, &size)) return FALSE;
    *lpFileSize = size.QuadPart;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE hFile, LONGLONG liDistanceToMove, LONGLONG *lpNewFilePointer, DWORD dwMoveMethod) {
    LARGE_INTEGER distance;
    LARGE_INTEGER position;
    distance.QuadPart = liDistanceToMove;
    if (!::SetFilePointerEx(hFile, distance, &position, dwMoveMethod)) return FALSE;
    if (lpNewFilePointer) *lpNewFilePointer = position.QuadPart;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) { return ::FlushFileBuffers(hFile); }

BOOL DeleteFileW(LPCWSTR lpFileName) { return ::DeleteFileW(Native(lpFileName)); }

DWORD GetFileAttributesW(LPCWSTR lpFileName) { return ::GetFileAttributesW(Native(lpFileName)); }

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    return ::SetFileAttributesW(Native(lpFileName), dwFileAttributes);
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    return ::MoveFileExW(Native(lpExistingFileName), Native(lpNewFileName), dwFlags);
}

namespace {

// A reader holds the file for a moment without sharing its deletion (the
// library's own loads and msvcrt's do), which fails a replace: as a sharing
// violation, as the replaced file that cannot be removed, or, where the
// reader opened it between the replace's own steps, as access denied to the
// rename. It is tried again for a few seconds, then fails as Windows failed
// it; the replaced file keeps its name whenever a replace fails so.
constexpr ULONGLONG kReaderMomentMs = 3000;

bool HeldByAReader(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_ACCESS_DENIED;
}

}  // namespace

// Windows refuses to replace a read-only file; its content is being
// replaced anyway, so the attribute goes first, and comes back when the
// file stays.
BOOL ReplaceFileW(LPCWSTR lpReplacedFileName, LPCWSTR lpReplacementFileName, LPCWSTR lpBackupFileName,
                  DWORD dwReplaceFlags, void *lpExclude, void *lpReserved) {
    const DWORD dwAttributes = ::GetFileAttributesW(Native(lpReplacedFileName));
    const DWORD dwWritable = dwAttributes & ~FILE_ATTRIBUTE_READONLY;
    const bool bCleared =
        dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_READONLY) &&
        ::SetFileAttributesW(Native(lpReplacedFileName), dwWritable ? dwWritable : FILE_ATTRIBUTE_NORMAL);
    const ULONGLONG start = ::GetTickCount64();
    BOOL bReplaced;
    while (!(bReplaced = ::ReplaceFileW(Native(lpReplacedFileName), Native(lpReplacementFileName),
                                        Native(lpBackupFileName), dwReplaceFlags, lpExclude, lpReserved)) &&
           HeldByAReader(::GetLastError()) && ::GetTickCount64() - start < kReaderMomentMs)
        ::Sleep(1);
    const DWORD error = ::GetLastError();
    if (!bReplaced && bCleared) ::SetFileAttributesW(Native(lpReplacedFileName), dwAttributes);
    ::SetLastError(error);
    return bReplaced;
}

// The new file took its folder's inherited security when it was made.
BOOL TakeDefaultSecurity(LPCWSTR) { return TRUE; }

int ResolveLinks(LPCWSTR lpFileName, char16_t *lpBuffer, int cchBuffer) {
    if (!lpFileName || !lpBuffer || cchBuffer <= 0) return 0;
    auto *pszBuffer = reinterpret_cast<wchar_t *>(lpBuffer);
    const auto asGiven = [&] {
        const size_t n = wcslen(Native(lpFileName));
        if (n >= static_cast<size_t>(cchBuffer)) return 0;
        wmemcpy(pszBuffer, Native(lpFileName), n + 1);
        return static_cast<int>(n);
    };
    const HANDLE hFile = ::CreateFileW(Native(lpFileName), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // No file there yet, or none to be opened: the save makes one under the
    // name as it is.
    if (hFile == INVALID_HANDLE_VALUE) return asGiven();
    const std::unique_ptr<void, BOOL(WINAPI *)(HANDLE)> file(hFile, &::CloseHandle);
    const DWORD n = ::GetFinalPathNameByHandleW(file.get(), pszBuffer, static_cast<DWORD>(cchBuffer),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A file system that cannot name its files keeps the name as given.
    if (n == 0) return asGiven();
    return n < static_cast<DWORD>(cchBuffer) ? static_cast<int>(n) : 0;
}

namespace {

// The groups that stand for others than the file's owner: every user
// (Everyone, Authenticated Users) or every user of the machine (Users).
bool StandsForOthers(PSID pSid) {
    static const WELL_KNOWN_SID_TYPE kOthers[] = {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid};
    for (const WELL_KNOWN_SID_TYPE type : kOthers) {
        BYTE abSid[SECURITY_MAX_SID_SIZE];
        ::DWORD cbSid = sizeof abSid;
        if (::CreateWellKnownSid(type, nullptr, abSid, &cbSid) && ::EqualSid(pSid, abSid)) return true;
    }
    return false;
}

// Whether an entry of an access list lets one of those groups read or write
// the file or change its access. An entry only inherited by what is made
// inside applies not to the file.
bool OpensToOthers(const ACCESS_ALLOWED_ACE &ace) {
    constexpr ACCESS_MASK kOpening = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ |
                                     GENERIC_WRITE | GENERIC_ALL | WRITE_DAC | WRITE_OWNER;
    return ace.Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (ace.Header.AceFlags & INHERIT_ONLY_ACE) == 0 &&
           (ace.Mask & kOpening) != 0 && StandsForOthers(const_cast<::DWORD *>(&ace.SidStart));
}

}  // namespace

// As the POSIX check refuses any permission of group or others: a file
// without an access list (everyone may do anything), or one with an entry
// that opens it to others, is not private. A denying entry before an
// allowing one is not weighed, so such a list counts as open, on the safe
// side.
BOOL IsPrivateFile(HANDLE hFile) {
    PACL pDacl = nullptr;
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    if (::GetSecurityInfo(hFile, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &pDacl, nullptr,
                          &pDescriptor) != ERROR_SUCCESS)
        return FALSE;
    const std::unique_ptr<void, HLOCAL(WINAPI *)(HLOCAL)> owned(pDescriptor, ::LocalFree);
    bool bPrivate = pDacl != nullptr;
    for (::DWORD i = 0; bPrivate && i < pDacl->AceCount; ++i) {
        void *pAce = nullptr;
        bPrivate = ::GetAce(pDacl, i, &pAce) && !OpensToOthers(*static_cast<const ACCESS_ALLOWED_ACE *>(pAce));
    }
    return bPrivate ? TRUE : FALSE;
}

const char16_t *MakePrivateHint() { return u"icacls FILE /inheritance:r /grant:r %USERNAME%:F"; }

void *OwnerOnlySecurity() { return nullptr; }

int MultiByteToWideChar(unsigned CodePage, DWORD dwFlags, const char *lpMultiByteStr, int cbMultiByte,
                        char16_t *lpWideCharStr, int cchWideChar) {
    return ::MultiByteToWideChar(CodePage, dwFlags, lpMultiByteStr, cbMultiByte,
                                 reinterpret_cast<wchar_t *>(lpWideCharStr), cchWideChar);
}

int LastErrorText(char16_t *lpBuffer, int cchBuffer) {
    if (cchBuffer <= 0) return 0;
    auto *pszText = reinterpret_cast<wchar_t *>(lpBuffer);
    DWORD nLength = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     ::GetLastError(), 0, pszText, static_cast<DWORD>(cchBuffer), nullptr);
    while (nLength > 0 && std::wcschr(L" .\r\n", pszText[nLength - 1])) --nLength;
    pszText[nLength] = 0;
    return static_cast<int>(nLength);
}

}  // namespace kernel32
