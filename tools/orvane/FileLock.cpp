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

}  // namespace

FileLock::FileLock(const std::string &path) {
    for (;;) {
        // Read access is enough for flock, and a file the tool changes is
        // one it reads.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) return;
        if (fd < 0) throw ToolError(kExitFile, "cannot open '" + path + "': " + std::strerror(errno));
        struct stat locked = {}, named = {};
        int result;
        while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (result != 0 || ::fstat(fd, &locked) != 0) {
            const int error = errno;
            ::close(fd);
            throw ToolError(kExitFile, "cannot lock '" + path + "': " + std::strerror(error));
        }
        if (::stat(path.c_str(), &named) == 0 && SameFile(locked, named)) {
            m_fd = fd;
            m_device = locked.st_dev;
            m_inode = locked.st_ino;
            return;
        }
        // Replaced or removed while this command waited: look again.
        ::close(fd);
    }
}

FileLock::~FileLock() {
    if (m_fd >= 0) ::close(m_fd);
}

FileLock::FileLock(FileLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_device(other.m_device), m_inode(other.m_inode) {}

bool FileLock::Holds(const std::string &path) const {
    struct stat named = {};
    return m_fd >= 0 && ::stat(path.c_str(), &named) == 0 && named.st_dev == m_device && named.st_ino == m_inode;
}
