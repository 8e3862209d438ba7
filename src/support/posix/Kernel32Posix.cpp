// kernel32 over POSIX.
//
// Paths are UTF-16 and reach the system as UTF-8. What differs from Windows:
//  - Share modes are accepted and not enforced: POSIX has no mandatory
//    sharing locks, so another process may open a file the library holds.
//  - Attributes: FILE_ATTRIBUTE_READONLY maps to the owner's write
//    permission; FILE_ATTRIBUTE_NORMAL gives it back. Other bits are ignored.
//  - MoveFileExW is rename(2), atomic within one file system; with
//    MOVEFILE_WRITE_THROUGH the folder is synced so the rename is durable.
//  - ReplaceFileW gives the replacement the replaced file's owner, group and
//    permission bits, then renames it over the replaced file and syncs the
//    folder. Where the process may not give a file away (it is not root),
//    the new file stays the process's own, keeps the replaced file's group
//    if the process belongs to it and otherwise loses the group's access,
//    and loses the set-user and set-group bits: no one gains access to it.
//  - CreateFileW creates a file 0666 less the umask (0444 when read-only),
//    0600 under OwnerOnlySecurity().
//  - A path reaches the system through a buffer of PATH_MAX bytes, the
//    system's own limit: a longer path fails as the system fails it
//    (ENAMETOOLONG), and no call allocates memory, as none can fail for
//    want of it (a destructor deletes files through DeleteFileW).
#include "support/Kernel32.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TextConversion.h"

namespace kernel32 {

namespace {

// Links followed before a chain counts as a loop, as Linux's own limit.
constexpr int kMaxLinks = 40;

char g_ownerOnly;

int ToDescriptor(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }
HANDLE ToHandle(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

// A wide path as the system takes it, NUL-terminated UTF-8. get() is NULL,
// with errno set, for a path the system could not take.
class NativePath {
public:
    explicit NativePath(LPCWSTR path) {
        if (!path) {
            errno = EFAULT;
            return;
        }
        const size_t n = WideLength(path);
        const uint32_t nBytes =
            n > 0 && n < sizeof m_bytes ? Utf16ToUtf8(path, static_cast<uint32_t>(n),
                                                      reinterpret_cast<unsigned char *>(m_bytes), sizeof m_bytes - 1)
                                        : 0;
        if (n > 0 && nBytes == 0) {
            errno = ENAMETOOLONG;
            return;
        }
        m_bytes[nBytes] = '\0';
        m_bValid = true;
    }
    const char *get() const { return m_bValid ? m_bytes : nullptr; }
    char *data() { return m_bValid ? m_bytes : nullptr; }
    // The folder part of the path ("." or "/" where there is none), in place.
    const char *Folder() {
        char *slash = std::strrchr(m_bytes, '/');
        if (!slash) return ".";
        if (slash == m_bytes) return "/";
        *slash = '\0';
        return m_bytes;
    }

private:
    char m_bytes[PATH_MAX];
    bool m_bValid = false;
};

// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Makes the folder's entries durable after a rename in it.
void SyncFolder(const char *pszFolder) {
    const Descriptor folder(::open(pszFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

// Gives the open file fd the owner, group and permission bits of target.
// Only root may give a file away; otherwise the file keeps its owner, takes
// the group where the process belongs to it, and drops what would open it
// to more people or lend it privileges. Where the file system keeps no
// permissions, the file stays as it was created, private.
void TakeOwnerAndMode(int fd, const struct stat &target) {
    mode_t mode = target.st_mode & 07777;
    if (::fchown(fd, target.st_uid, target.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        if (::fchown(fd, static_cast<uid_t>(-1), target.st_gid) != 0) mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    ::fchmod(fd, mode);
}

int OpenFlags(DWORD access, DWORD disposition) {
    const bool bRead = (access & (GENERIC_READ | 0x1u | 0x10000000u)) != 0;
    const bool bWrite = (access & (GENERIC_WRITE | 0x2u | 0x4u | 0x10000000u)) != 0;
    int flags = O_CLOEXEC;
    if (bRead && bWrite) {
        flags |= O_RDWR;
    } else if (bWrite) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (disposition) {
        case CREATE_NEW: return flags | O_CREAT | O_EXCL;
        case CREATE_ALWAYS: return flags | O_CREAT | O_TRUNC;
        case OPEN_EXISTING: return flags;
        case 4: return flags | O_CREAT;    // OPEN_ALWAYS
        case 5: return flags | O_TRUNC;    // TRUNCATE_EXISTING
        default: return -1;
    }
}

bool IsContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// Decodes one UTF-8 sequence at p (n bytes available). Returns the code
// point, or U+FFFD for an invalid sequence, and the bytes consumed: an
// invalid sequence consumes its longest valid prefix, at least one byte.
char32_t DecodeOne(const unsigned char *p, size_t n, size_t &consumed) {
    const unsigned char b0 = p[0];
    consumed = 1;
    if (b0 < 0x80) return b0;
    size_t length;
    char32_t cp;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, cp = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, cp = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0xFFFD;
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= n || !IsContinuation(p[i], i == 1 ? low : 0x80, i == 1 ? high : 0xBF)) return 0xFFFD;
        cp = (cp << 6) | (p[i] & 0x3F);
        consumed = i + 1;
    }
    return cp;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, void *lpSecurityAttributes,
                   DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE) {
    const NativePath path(lpFileName);
    const int flags = OpenFlags(dwDesiredAccess, dwCreationDisposition);
    if (!path.get() || flags == -1) return INVALID_HANDLE_VALUE;
    const mode_t mode = lpSecurityAttributes == OwnerOnlySecurity()               ? 0600
                        : (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444
                                                                           : 0666;
    int fd = ::open(path.get(), flags, mode);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    return ToHandle(fd);
}

BOOL CloseHandle(HANDLE hObject) { return ::close(ToDescriptor(hObject)) == 0; }

BOOL ReadFile(HANDLE hFile, void *lpBuffer, DWORD nToRead, DWORD *lpRead, void *) {
    DWORD total = 0;
    while (total < nToRead) {
        ssize_t n = ::read(ToDescriptor(hFile), static_cast<char *>(lpBuffer) + total, nToRead - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (lpRead) *lpRead = total;
            return FALSE;
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (lpRead) *lpRead = total;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, const void *lpBuffer, DWORD nToWrite, DWORD *lpWritten, void *) {
    DWORD total = 0;
    while (total < nToWrite) {
        ssize_t n = ::write(ToDescriptor(hFile), static_cast<const char *>(lpBuffer) + total, nToWrite - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<DWORD>(n);
    }
    if (lpWritten) *lpWritten = total;
    return total == nToWrite;
}

BOOL GetFileSizeEx(HANDLE hFile, LONGLONG *lpFileSize) {
    struct stat st;
    if (::fstat(ToDescriptor(hFile), &st) != 0) return FALSE;
    *lpFileSize = static_cast<LONGLONG>(st.st_size);
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE hFile, LONGLONG liDistance, LONGLONG *lpNewPointer, DWORD dwMoveMethod) {
    const int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(ToDescriptor(hFile), static_cast<off_t>(liDistance), whence);
    if (position < 0) return FALSE;
    if (lpNewPointer) *lpNewPointer = static_cast<LONGLONG>(position);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) { return ::fsync(ToDescriptor(hFile)) == 0; }

BOOL DeleteFileW(LPCWSTR lpFileName) {
    const NativePath path(lpFileName);
    return path.get() && ::unlink(path.get()) == 0;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    const NativePath path(lpFileName);
    struct stat st;
    if (!path.get() || ::stat(path.get(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    DWORD dwAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!(st.st_mode & S_IWUSR)) dwAttributes |= FILE_ATTRIBUTE_READONLY;
    return dwAttributes ? dwAttributes : FILE_ATTRIBUTE_NORMAL;
}

// Read-only takes the owner's write permission away and normal gives it
// back, nothing else, so that the one undoes the other exactly.
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    const NativePath path(lpFileName);
    struct stat st;
    if (!path.get() || ::stat(path.get(), &st) != 0) return FALSE;
    mode_t mode = st.st_mode & 07777;
    mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
    return ::chmod(path.get(), mode) == 0;
}

BOOL MoveFileExW(LPCWSTR lpExisting, LPCWSTR lpNew, DWORD dwFlags) {
    const NativePath from(lpExisting);
    NativePath to(lpNew);
    if (!from.get() || !to.get()) return FALSE;
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING) && ::access(to.get(), F_OK) == 0) return FALSE;
    if (::rename(from.get(), to.get()) != 0) return FALSE;
    if (dwFlags & MOVEFILE_WRITE_THROUGH) SyncFolder(to.Folder());
    return TRUE;
}

BOOL ReplaceFileW(LPCWSTR lpReplacedFileName, LPCWSTR lpReplacementFileName, LPCWSTR lpBackupFileName,
                  DWORD dwReplaceFlags, void *lpExclude, void *) {
    NativePath replaced(lpReplacedFileName);
    const NativePath replacement(lpReplacementFileName);
    struct stat st;
    if (!replaced.get() || !replacement.get() || lpBackupFileName || dwReplaceFlags || lpExclude) return FALSE;
    if (::stat(replaced.get(), &st) != 0) return FALSE;
    {
        const Descriptor file(::open(replacement.get(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.get() < 0) return FALSE;
        TakeOwnerAndMode(file.get(), st);
    }
    if (::rename(replacement.get(), replaced.get()) != 0) return FALSE;
    SyncFolder(replaced.Folder());
    return TRUE;
}

// Follows the last component of the path from link to link; a relative
// link is read from the folder that holds it.
int ResolveLinks(LPCWSTR lpFileName, char16_t *lpBuffer, int cchBuffer) {
    NativePath path(lpFileName);
    char *pszPath = path.data();
    if (!pszPath || !lpBuffer || cchBuffer <= 0) return 0;
    char target[PATH_MAX];
    for (int nLinks = 0;; ++nLinks) {
        const ssize_t n = ::readlink(pszPath, target, sizeof target);
        if (n < 0) break;
        if (nLinks == kMaxLinks || static_cast<size_t>(n) == sizeof target) return 0;
        target[n] = '\0';
        const char *slash = std::strrchr(pszPath, '/');
        const size_t nFolder = target[0] == '/' || !slash ? 0 : static_cast<size_t>(slash - pszPath) + 1;
        if (nFolder + static_cast<size_t>(n) >= PATH_MAX) return 0;
        std::memcpy(pszPath + nFolder, target, static_cast<size_t>(n) + 1);
    }
    const int nUnits = MultiByteToWideChar(CP_UTF8, 0, pszPath, -1, lpBuffer, cchBuffer);
    // A name that is no UTF-8 would come back as another name.
    const NativePath back(nUnits > 0 ? lpBuffer : nullptr);
    if (!back.get() || std::strcmp(back.get(), pszPath) != 0) return 0;
    return nUnits - 1;
}

void *OwnerOnlySecurity() { return &g_ownerOnly; }

int MultiByteToWideChar(unsigned CodePage, DWORD, const char *lpMultiByteStr, int cbMultiByte,
                        char16_t *lpWideCharStr, int cchWideChar) {
    if (CodePage != CP_UTF8 || !lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0) return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(lpMultiByteStr);
    const size_t n = cbMultiByte < 0 ? std::char_traits<char>::length(lpMultiByteStr) + 1
                                     : static_cast<size_t>(cbMultiByte);
    size_t units = 0;
    auto put = [&](char16_t unit) {
        if (lpWideCharStr && cchWideChar > 0 && units < static_cast<size_t>(cchWideChar)) lpWideCharStr[units] = unit;
        ++units;
    };
    for (size_t i = 0; i < n;) {
        size_t consumed;
        char32_t cp = DecodeOne(p + i, n - i, consumed);
        i += consumed;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (cp >> 10)));
            put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    if (units > 0x7FFFFFFF) return 0;
    if (cchWideChar > 0 && units > static_cast<size_t>(cchWideChar)) return 0;
    return static_cast<int>(units);
}

}  // namespace kernel32
