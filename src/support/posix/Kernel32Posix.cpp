// kernel32 over POSIX.
//
// Paths are UTF-16 and reach the system as UTF-8. What differs from Windows:
//  - Share modes are accepted and not enforced: POSIX has no mandatory
//    sharing locks, so another process may open a file the library holds.
//  - Attributes: FILE_ATTRIBUTE_READONLY maps to the owner's write
//    permission; FILE_ATTRIBUTE_NORMAL gives it back. Other bits are ignored.
//  - MoveFileExW is rename(2), atomic within one file system; with
//    MOVEFILE_WRITE_THROUGH the folder is synced so the rename is durable.
//  - ReplaceFileW gives the replacement the replaced file's owner, group,
//    permission bits, access ACL and extended attributes (user and security
//    ones), then renames it over the replaced file, which it never changes,
//    and syncs the folder. Where the process may not give a file away (it is
//    not root), the new file stays the process's own, keeps the replaced
//    file's group if the process belongs to it and otherwise loses the
//    group's access, and loses the set-user and set-group bits. What cannot
//    be carried fails the call: no one gains access to the file.
//  - CreateFileW creates a file 0666 less the umask (0444 when read-only);
//    under OwnerOnlySecurity() 0600 without the ACL the folder would hand
//    down, so that only its owner may open it whatever the folder says.
//  - ResolveLinks follows a link in a sticky folder that others may write
//    only when the caller or the folder's owner owns it, as the kernel does
//    with fs.protected_symlinks.
//  - A path reaches the system through a buffer of PATH_MAX bytes, the
//    system's own limit: a longer path fails as the system fails it
//    (ENAMETOOLONG). Only the calls that carry a file's security allocate
//    memory (ReplaceFileW, TakeDefaultSecurity: std::bad_alloc when they
//    cannot); the others cannot fail for want of it (a destructor deletes
//    files through DeleteFileW).
#include "support/Kernel32.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// The access ACL as the kernel keeps it, an extended attribute (a version
// word, then entries of a 16-bit tag, 16-bit permissions and a 32-bit id).
constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";
// Room for any one list of names or value (XATTR_LIST_MAX, XATTR_SIZE_MAX).
constexpr size_t kAttributeBytes = 65536;

// The extended attributes that travel with a file's content: those users
// set and those of security modules. The others (system ACLs aside, which
// are carried apart) belong to the file system or to privileged tools.
bool Travels(const char *pszName) {
    return std::strncmp(pszName, "user.", 5) == 0 || std::strncmp(pszName, "security.", 9) == 0;
}

// A buffer for one extended attribute operation (std::bad_alloc when
// memory is short: the save reports it as such).
class AttributeBuffer {
public:
    AttributeBuffer() : m_bytes(new char[kAttributeBytes]) {}
    char *get() const { return m_bytes.get(); }

private:
    std::unique_ptr<char[]> m_bytes;
};

// Copies the travelling extended attributes of the file at pszFrom to fd.
// A security attribute the process may not set is left (only privileged
// processes set most of them); any other failure fails the copy.
bool CopyAttributes(const char *pszFrom, int fd) {
    const AttributeBuffer names, value;
    const ssize_t nNames = ::listxattr(pszFrom, names.get(), kAttributeBytes);
    if (nNames < 0) return errno == ENOTSUP;
    for (const char *pszName = names.get(); pszName < names.get() + nNames; pszName += std::strlen(pszName) + 1) {
        if (!Travels(pszName)) continue;
        const ssize_t nValue = ::getxattr(pszFrom, pszName, value.get(), kAttributeBytes);
        if (nValue < 0 && errno == ENODATA) continue;
        if (nValue < 0) return false;
        if (::fsetxattr(fd, pszName, value.get(), static_cast<size_t>(nValue), 0) == 0) continue;
        if (errno != EPERM || std::strncmp(pszName, "security.", 9) != 0) return false;
    }
    return true;
}

// Takes away an access ACL the file has (one inherited from its folder).
bool DropAccessAcl(int fd) {
    return ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Gives the open file fd what decides who may open the file target at
// pszTarget: owner, group, extended attributes, access ACL and permission
// bits. Only root may give a file away; otherwise the file keeps its owner,
// takes the group where the process belongs to it, and drops what would
// open it to more people or lend it privileges (a file with an ACL that
// cannot take its group fails: the ACL's group entry would name another
// group). The ACL goes on before the bits, so that at no moment is the file
// more open than it ends. False when something cannot be carried.
bool TakeSecurity(int fd, const char *pszTarget, const struct stat &target) {
    mode_t mode = target.st_mode & 07777;
    bool bGroup = true;
    if (::fchown(fd, target.st_uid, target.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
        bGroup = ::fchown(fd, static_cast<uid_t>(-1), target.st_gid) == 0;
        if (!bGroup) mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    if (!CopyAttributes(pszTarget, fd) || !DropAccessAcl(fd)) return false;
    const AttributeBuffer acl;
    const ssize_t nAcl = ::getxattr(pszTarget, kAccessAcl, acl.get(), kAttributeBytes);
    if (nAcl < 0 && errno != ENODATA && errno != ENOTSUP) return false;
    if (nAcl >= 0 && (!bGroup || ::fsetxattr(fd, kAccessAcl, acl.get(), static_cast<size_t>(nAcl), 0) != 0))
        return false;
    // The permission bits of a file the system keeps none for (a FAT file
    // system) stay as they are.
    return ::fchmod(fd, mode) == 0 || errno == EPERM;
}

// The permissions a file created with mode 0666 would get in the folder:
// the folder's default ACL masked by the mode, or the mode less the umask.
// The umask comes from the kernel's account of the process; where that is
// missing, 077, which opens the file to no one.
mode_t Umask() {
    const Descriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char text[4096];
    const ssize_t n = status.get() >= 0 ? ::read(status.get(), text, sizeof text - 1) : -1;
    if (n <= 0) return 077;
    text[n] = '\0';
    const char *line = std::strstr(text, "\nUmask:");
    return line ? static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8) & 0777) : 077;
}

bool TakeFolderDefaults(int fd, const char *pszFolder) {
    const AttributeBuffer acl;
    const ssize_t nAcl = ::getxattr(pszFolder, kDefaultAcl, acl.get(), kAttributeBytes);
    if (nAcl < 0 && errno != ENODATA && errno != ENOTSUP) return false;
    if (nAcl < 0) return ::fchmod(fd, 0666 & ~Umask()) == 0 || errno == EPERM;
    // As creat(0666) would: no execute permission for the owner, the
    // mask (the owning group where there is none) and others.
    constexpr uint16_t kUserObj = 0x01, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20, kExecute = 0x01;
    constexpr size_t kHeader = 4, kEntry = 8;
    auto *const entries = reinterpret_cast<unsigned char *>(acl.get());
    const auto tag = [&](size_t i) { return static_cast<uint16_t>(entries[i] | entries[i + 1] << 8); };
    bool bMask = false;
    for (size_t i = kHeader; i + kEntry <= static_cast<size_t>(nAcl); i += kEntry) bMask |= tag(i) == kMask;
    for (size_t i = kHeader; i + kEntry <= static_cast<size_t>(nAcl); i += kEntry) {
        if (tag(i) == kUserObj || tag(i) == kOther || tag(i) == (bMask ? kMask : kGroupObj))
            entries[i + 2] &= static_cast<unsigned char>(~kExecute);
    }
    return ::fsetxattr(fd, kAccessAcl, acl.get(), static_cast<size_t>(nAcl), 0) == 0;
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

// Whether the link at pszLink may be followed: in a sticky folder that
// others may write, only a link of the caller or of the folder's owner
// (anyone could have planted one to make a privileged save write through
// it). errno is EACCES when it may not.
bool MayFollow(const char *pszLink) {
    struct stat link, folder;
    char szFolder[PATH_MAX];
    const char *slash = std::strrchr(pszLink, '/');
    const size_t nFolder = !slash ? 0 : slash == pszLink ? 1 : static_cast<size_t>(slash - pszLink);
    std::memcpy(szFolder, nFolder ? pszLink : ".", nFolder ? nFolder : 1);
    szFolder[nFolder ? nFolder : 1] = '\0';
    if (::lstat(pszLink, &link) != 0 || ::stat(szFolder, &folder) != 0) return false;
    const bool bOpenSticky = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (!bOpenSticky || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid) return true;
    errno = EACCES;
    return false;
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
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return INVALID_HANDLE_VALUE;
    }
    // A private new file loses the ACL its folder hands down before it holds
    // anything; one that cannot lose it is not made.
    if ((flags & O_EXCL) && mode == 0600 && !DropAccessAcl(fd)) {
        ::close(fd);
        ::unlink(path.get());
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
    // A read-only file is replaced too and comes back writable by its owner;
    // the replaced file itself keeps its mode (a rename needs no write
    // permission on it), and so do its other links.
    st.st_mode |= S_IWUSR;
    {
        const Descriptor file(::open(replacement.get(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (file.get() < 0 || !TakeSecurity(file.get(), replaced.get(), st)) return FALSE;
    }
    if (::rename(replacement.get(), replaced.get()) != 0) return FALSE;
    SyncFolder(replaced.Folder());
    return TRUE;
}

BOOL TakeDefaultSecurity(LPCWSTR lpFileName) {
    NativePath path(lpFileName);
    if (!path.get()) return FALSE;
    const Descriptor file(::open(path.get(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return file.get() >= 0 && TakeFolderDefaults(file.get(), path.Folder());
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
        if (nLinks == kMaxLinks) errno = ELOOP;
        if (static_cast<size_t>(n) == sizeof target) errno = ENAMETOOLONG;
        if (nLinks == kMaxLinks || static_cast<size_t>(n) == sizeof target || !MayFollow(pszPath)) return 0;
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

BOOL IsPrivateFile(HANDLE hFile) {
    struct stat st;
    return ::fstat(ToDescriptor(hFile), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

const char16_t *MakePrivateHint() { return u"chmod 600"; }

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

int LastErrorText(char16_t *lpBuffer, int cchBuffer) {
    char text[256];
    const char *pszText = ::strerror_r(errno, text, sizeof text);
    if (cchBuffer <= 0) return 0;
    const int nUnits = MultiByteToWideChar(CP_UTF8, 0, pszText, -1, nullptr, 0);
    if (nUnits <= 0 || nUnits > cchBuffer) {
        lpBuffer[0] = 0;
        return 0;
    }
    MultiByteToWideChar(CP_UTF8, 0, pszText, -1, lpBuffer, cchBuffer);
    return nUnits - 1;
}

}  // namespace kernel32
