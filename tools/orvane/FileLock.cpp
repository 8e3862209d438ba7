/*
 * Locking follows an open, flock, verify loop: the path is opened, locked, and kept only if it
 * still names the same device and inode. Otherwise the file was replaced during the wait, and the
 * loop starts again. Claim instead creates a new file exclusively and locks it. The destructor
 * unlinks a claimed file only while the path still names it.
 */
#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Session.h"

namespace {

bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int LockOpenFile(int fd) {
    int result;
    // flock is retried when it returns EINTR, so a signal that DeferredSignals records does not
    // end the wait.
    while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace

FileLock::FileLock(const std::string &path) {
    for (;;) {
        // Read access is enough for flock, and a file the tool changes is
        // one it reads.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // A missing file leaves the object without a descriptor, so Holds is false.
        if (fd < 0 && errno == ENOENT) return;
        if (fd < 0) throw ToolError(kExitFile, "cannot open '" + path + "': " + std::strerror(errno));
        struct stat locked = {}, named = {};
        if (LockOpenFile(fd) != 0 || ::fstat(fd, &locked) != 0) {
            // errno is saved first because close may change it.
            const int error = errno;
            ::close(fd);
            throw ToolError(kExitFile, "cannot lock '" + path + "': " + std::strerror(error));
        }
        // A save renames a new file over the path, so the descriptor may lock a file that no
        // longer has this name.
        if (::stat(path.c_str(), &named) == 0 && SameFile(locked, named)) {
            Take(fd);
            return;
        }
        // Replaced or removed while this command waited: look again.
        ::close(fd);
    }
}

FileLock FileLock::Claim(const std::string &path) {
    // The mode a new file gets anyway: a save over the claimed file keeps it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) throw ToolError(kExitFile, "'" + path + "' exists; give --force to replace it");
    if (fd < 0) throw ToolError(kExitFile, "cannot create '" + path + "': " + std::strerror(errno));
    FileLock lock;
    lock.Take(fd);
    lock.m_claimed = path;
    // The lock is taken after Take and m_claimed are set: if flock fails, the throw destroys lock,
    // which unlinks the file just created.
    if (LockOpenFile(fd) != 0) throw ToolError(kExitFile, "cannot lock '" + path + "': " + std::strerror(errno));
    return lock;
}

void FileLock::Take(int fd) {
    struct stat opened = {};
    m_fd = fd;
    if (::fstat(fd, &opened) != 0) return;
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
}

FileLock::~FileLock() {
    // If another file has replaced the claimed one, the path no longer matches and that file is
    // not removed.
    if (!m_claimed.empty() && Holds(m_claimed)) ::unlink(m_claimed.c_str());
    if (m_fd >= 0) ::close(m_fd);
}

FileLock::FileLock(FileLock &&other) noexcept
    : m_claimed(std::exchange(other.m_claimed, {})), m_fd(std::exchange(other.m_fd, -1)), m_device(other.m_device),
      m_inode(other.m_inode) {}

bool FileLock::Holds(const std::string &path) const {
    struct stat named = {};
    return m_fd >= 0 && ::stat(path.c_str(), &named) == 0 && named.st_dev == m_device && named.st_ino == m_inode;
}
