/*
 * Writes given text to a new file inside a new private folder, choosing the folder's parent by
 * whether its file system is memory-backed. BaseFolder tries XDG_RUNTIME_DIR, then /dev/shm, and
 * takes the first whose statfs type is tmpfs or ramfs. Only when bMemoryOnly is false does it fall
 * back to the system's temporary folder. The constructor then makes the folder with mkdtemp,
 * records it in m_folder, and writes the file there.
 */
#include "ScratchFile.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Session.h"

namespace fs = std::filesystem;

namespace {

constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = static_cast<long>(0x858458f6);

bool MemoryBacked(const std::string &folder) {
    struct statfs info = {};
    // An empty name, as when XDG_RUNTIME_DIR is unset, counts as not memory-backed, and statfs is
    // never called for it.
    return !folder.empty() && ::statfs(folder.c_str(), &info) == 0 &&
           (static_cast<long>(info.f_type) == kTmpfsMagic || static_cast<long>(info.f_type) == kRamfsMagic);
}

std::string BaseFolder(bool bMemoryOnly) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    for (const std::string candidate : {runtime ? runtime : "", "/dev/shm"}) {
        if (MemoryBacked(candidate)) return candidate;
    }
    if (bMemoryOnly)
        throw ToolError(kExitFile,
                        "there is no memory-backed folder for the decrypted text ($XDG_RUNTIME_DIR is "
                        "unset or not memory-backed, /dev/shm is missing), and it must not reach a disk: "
                        "set XDG_RUNTIME_DIR to a tmpfs folder of yours");
    return fs::temp_directory_path().string();
}

struct Descriptor {
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

}  // namespace

ScratchFile::ScratchFile(const std::string &name, const std::string &text, bool bMemoryOnly) {
    std::string pattern = BaseFolder(bMemoryOnly) + "/orvane-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw ToolError(kExitFile, "cannot make a private folder in '" + fs::path(pattern).parent_path().string() +
                                       "': " + std::strerror(errno));
    m_folder.path = pattern;
    m_path = m_folder.path + "/" + name;
    // O_EXCL and O_NOFOLLOW refuse any existing entry or symlink at the name, and mode 0600 keeps
    // the file to its owner.
    const Descriptor file{::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) throw ToolError(kExitFile, "cannot make '" + m_path + "': " + std::strerror(errno));
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ToolError(kExitFile, "cannot write '" + m_path + "': " + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}
