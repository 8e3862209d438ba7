/*
 * Takes an exclusive flock on the file a path names and keeps it for the object's life, checking
 * that the locked file is still the one under that path. The constructor opens the file, locks it,
 * then compares the open file's device and inode with a fresh stat of the path, and starts over
 * until they agree. Open owns the descriptor, so dropping it closes the file and releases the
 * lock. A missing file gives an object that holds nothing, and Holds then returns false.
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

struct FileLock::Open {
    // If fstat fails, device and inode stay zero.
    explicit Open(int descriptor) : fd(descriptor) {
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0) return;
        device = opened.st_dev;
        inode = opened.st_ino;
    }
    ~Open() { ::close(fd); }
    Open(const Open &) = delete;
    Open &operator=(const Open &) = delete;

    bool Is(const struct stat &named) const { return named.st_dev == device && named.st_ino == inode; }

    int fd;
    dev_t device = 0;
    ino_t inode = 0;
};

namespace {

int LockOpenFile(int fd) {
    int result;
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
        // Nothing exists under the path, so nothing is locked and m_open stays null.
        if (fd < 0 && errno == ENOENT) return;
        if (fd < 0) throw ToolError(kExitFile, "cannot open '" + path + "': " + std::strerror(errno));
        if (LockOpenFile(fd) != 0) {
            const int error = errno;
            ::close(fd);
            throw ToolError(kExitFile, "cannot lock '" + path + "': " + std::strerror(error));
        }
        auto open = std::make_unique<Open>(fd);
        struct stat named = {};
        if (::stat(path.c_str(), &named) == 0 && open->Is(named)) {
            m_open = std::move(open);
            return;
        }
        // Replaced or removed while this command waited: look again.
    }
}

FileLock::~FileLock() = default;

FileLock::FileLock(FileLock &&other) noexcept : m_open(std::move(other.m_open)) {}

bool FileLock::Holds(const std::string &path) const {
    struct stat named = {};
    return m_open && ::stat(path.c_str(), &named) == 0 && m_open->Is(named);
}
