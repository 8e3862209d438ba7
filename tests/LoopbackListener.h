// A TCP port on the loopback address that nobody may connect to: tests
// point documents at it and check that nothing was fetched.
#ifndef ORVANE_TESTS_LOOPBACKLISTENER_H
#define ORVANE_TESTS_LOOPBACKLISTENER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

class LoopbackListener {
public:
    // Non-blocking, so accept in Connected returns at once when no connection is queued, instead
    // of waiting.
    LoopbackListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        // Zero-initialised, so sin_port is 0 and the kernel picks a free port, which getsockname
        // reads back below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // Once listening, a connect attempt completes in the kernel's backlog even though nothing
        // serves it, so Connected can detect it afterwards.
        EXPECT_EQ(::listen(m_fd, 8), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(m_fd); }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    std::string Url(const std::string &file) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + file;
    }
    // Takes and closes one queued connection per call; false means none was waiting at the moment
    // of the call.
    bool Connected() const {
        const int connection = ::accept(m_fd, nullptr, nullptr);
        if (connection < 0) return false;
        ::close(connection);
        return true;
    }

private:
    int m_fd;
    int m_port = 0;
};

#endif
