// The few kernel32 calls the library makes, under their Windows names and
// with their Windows meaning, and two helpers for saving files that Windows
// has no single call for (ResolveLinks, OwnerOnlySecurity,
// TakeDefaultSecurity). Windows forwards
// the calls to the system (see win32/Kernel32Win32.cpp); elsewhere they are
// implemented over POSIX (see posix/Kernel32Posix.cpp for what differs there).
//
// The header spells its types itself, with the widths of KivTypes.h, so that
// the Windows implementation can include windows.h beside it.
#ifndef ORVANE_KERNEL32_H
#define ORVANE_KERNEL32_H

#include <cstdint>

namespace kernel32 {

using BOOL = int;
using DWORD = std::uint32_t;
using LONGLONG = std::int64_t;
using LPCWSTR = const char16_t *;
typedef void *HANDLE;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Desired access.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_ALL_ACCESS = 0x001F01FFu;
// Share modes.
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
// Attributes.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
// Seek methods.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
// MoveFileExW flags.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
// Code pages.
constexpr unsigned CP_UTF8 = 65001;

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, void *lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL CloseHandle(HANDLE hObject);
BOOL ReadFile(HANDLE hFile, void *lpBuffer, DWORD nNumberOfBytesToRead, DWORD *lpNumberOfBytesRead, void *lpOverlapped);
BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nNumberOfBytesToWrite, DWORD *lpNumberOfBytesWritten,
               void *lpOverlapped);
BOOL GetFileSizeEx(HANDLE hFile, LONGLONG *lpFileSize);
BOOL SetFilePointerEx(HANDLE hFile, LONGLONG liDistanceToMove, LONGLONG *lpNewFilePointer, DWORD dwMoveMethod);
BOOL FlushFileBuffers(HANDLE hFile);
BOOL DeleteFileW(LPCWSTR lpFileName);
DWORD GetFileAttributesW(LPCWSTR lpFileName);
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
// Puts the replacement file in the place of the replaced one, which must
// exist, keeping the replaced file's attributes and security (on POSIX its
// owner, group, permission bits, ACL and extended attributes). A read-only
// replaced file is replaced too, and its replacement is writable by its
// owner. No backup file, flags or exclusions.
BOOL ReplaceFileW(LPCWSTR lpReplacedFileName, LPCWSTR lpReplacementFileName, LPCWSTR lpBackupFileName,
                  DWORD dwReplaceFlags, void *lpExclude, void *lpReserved);
// Gives a new file that was made under OwnerOnlySecurity the security a
// file made in its folder gets by default; the file is not open.
BOOL TakeDefaultSecurity(LPCWSTR lpFileName);
// The file a save through lpFileName must replace: at the end of a chain of
// symbolic links, the path itself when it is no link, the path the last
// link names when that does not exist. Writes it with its terminator to
// lpBuffer and returns its length in units; 0 for a loop of links, a
// link the caller may not follow (on POSIX another user's link in a sticky
// folder that others may write) or a path that does not fit. Windows names the file the path opens, and
// gives a path that opens none (a dangling link too) as it is.
int ResolveLinks(LPCWSTR lpFileName, char16_t *lpBuffer, int cchBuffer);
// Whether no one but the open file's owner may read or write it: on POSIX
// no permission bit for group or others; on Windows an access list that
// allows none of Everyone, Authenticated Users and Users to read or write
// the file or change its access.
BOOL IsPrivateFile(HANDLE hFile);
// How a user makes a file private with the system's own commands, for the
// message that refuses one that is not.
const char16_t *MakePrivateHint();
// Security attributes for CreateFileW under which only the file's owner may
// open the new file (on POSIX, mode 0600).
void *OwnerOnlySecurity();
// The system's own words for the calling thread's last error of the calls
// above ("No such file or directory"; on Windows FormatMessage's text
// without its closing full stop), written with their terminator to
// lpBuffer, cut to fit; returns their length in units, 0 for no text.
int LastErrorText(char16_t *lpBuffer, int cchBuffer);
// With cchWideChar 0 returns the units needed (terminator included when
// cbMultiByte is -1); 0 on failure. Invalid UTF-8 becomes U+FFFD.
int MultiByteToWideChar(unsigned CodePage, DWORD dwFlags, const char *lpMultiByteStr, int cbMultiByte,
                        char16_t *lpWideCharStr, int cchWideChar);

}  // namespace kernel32

#endif
