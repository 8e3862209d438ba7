/*
 * Copies a file, or standard input when the name is kStandardStream, into an anonymous memory file
 * and exposes that copy through a /proc/self/fd path that can be opened by name. Held owns both
 * descriptors, and each is closed when MemoryCopy is destroyed; the memory descriptor has to stay
 * open for m_path to keep naming the copy.
 */
#include "Input.h"

#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Session.h"

namespace {

struct Descriptor {
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
};

}  // namespace

struct MemoryCopy::Held {
    Descriptor source, memory;
};

MemoryCopy::MemoryCopy(const std::string &source) : m_held(std::make_unique<Held>()) {
    const std::string name = source == kStandardStream ? "standard input" : "'" + source + "'";
    // Standard input is duplicated rather than used directly, so closing the source descriptor
    // leaves the process's own stdin open.
    m_held->source.fd = source == kStandardStream ? ::dup(STDIN_FILENO) : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_held->source.fd < 0) throw ToolError(kExitFile, "cannot read " + name + ": " + std::strerror(errno));
    m_held->memory.fd = ::memfd_create("orvane-input", MFD_CLOEXEC);
    if (m_held->memory.fd < 0) throw ToolError(kExitFile, "cannot hold " + name + ": " + std::strerror(errno));
    m_path = "/proc/self/fd/" + std::to_string(m_held->memory.fd);
    char buffer[65536];
    // read returns 0 only at the end of the input, which ends the loop; EINTR from either call
    // retries it.
    for (ssize_t n; (n = ::read(m_held->source.fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(kExitFile, "cannot read " + name + ": " + std::strerror(errno));
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(m_held->memory.fd, buffer + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0)
                throw ToolError(kExitFile, "cannot hold " + name + ": " + std::strerror(errno));
            done += written;
        }
    }
}

MemoryCopy::~MemoryCopy() = default;
