#include "Input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "HostText.h"
#include "Session.h"

std::string ReadValue(const std::string &source, const std::string &what) {
    std::ostringstream content;
    if (source == kStandardStream) {
        content << std::cin.rdbuf();
    } else {
        std::ifstream in(source, std::ios::binary);
        if (!in) throw ToolError(kExitFile, "cannot read " + what + " from '" + source + "': " + std::strerror(errno));
        content << in.rdbuf();
    }
    std::string value = content.str();
    if (!IsUtf8(value))
        throw ToolError(kExitUsage, what + " from '" + source + "' is not UTF-8 text (or holds a NUL character)");
    return value;
}

bool IsStream(const std::string &path) {
    struct stat info = {};
    return path != kStandardStream && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
           !S_ISDIR(info.st_mode);
}

MemoryCopy::MemoryCopy(const std::string &source) {
    const std::string name = source == kStandardStream ? "standard input" : "'" + source + "'";
    m_source.fd = source == kStandardStream ? ::dup(STDIN_FILENO) : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_source.fd < 0) throw ToolError(kExitFile, "cannot read " + name + ": " + std::strerror(errno));
    m_memory.fd = ::memfd_create("orvane-input", MFD_CLOEXEC);
    if (m_memory.fd < 0) throw ToolError(kExitFile, "cannot hold " + name + ": " + std::strerror(errno));
    m_path = "/proc/self/fd/" + std::to_string(m_memory.fd);
    char buffer[65536];
    for (ssize_t n; (n = ::read(m_source.fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ToolError(kExitFile, "cannot read " + name + ": " + std::strerror(errno));
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(m_memory.fd, buffer + done, static_cast<size_t>(n - done));
            if (written < 0 && errno == EINTR) continue;
            if (written < 0)
                throw ToolError(kExitFile, "cannot hold " + name + ": " + std::strerror(errno));
            done += written;
        }
    }
}

MemoryCopy::Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}
