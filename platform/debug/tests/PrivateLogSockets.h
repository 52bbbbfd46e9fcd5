#pragma once
// A test that serves the log sockets itself: the test program runs itself
// again under `unshare -rm` (a private user and mount namespace) with a tmpfs
// on /dev and one on /run/systemd, where the test binds /dev/log and
// /run/systemd/journal/socket as it needs them, and only that test runs
// inside. The inner run is told by DEBUG_TEST_PRIVATE_SOCKETS:
//
//     TEST(Suite, name)
//     {
//         if (insidePrivateLogSockets()) {
//             ...the test proper...
//             return;
//         }
//         runWithPrivateLogSockets("Suite.name");
//     }

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace debugtest {

inline bool insidePrivateLogSockets()
{
    return std::getenv("DEBUG_TEST_PRIVATE_SOCKETS") != nullptr;
}

// Skips the calling test where no private mount namespace can be made, and
// fails it when the inner run fails.
inline void runWithPrivateLogSockets(const std::string& test)
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("DEBUG_TEST_PRIVATE_SOCKETS", "1", 1);
        ::unsetenv("VELDORAN_DEBUG_FILE"); // the lines go to the log sockets
        const char* script = "mount -t tmpfs tmpfs /dev || exit 77\n"
                             "mount -t tmpfs tmpfs /run/systemd || exit 77\n"
                             "exec \"$0\" \"--gtest_filter=$1\"\n";
        // A system that gives no user namespaces skips the test, not fails it.
        const char* outer = "unshare -rm true 2>/dev/null || exit 77\nexec unshare -rm sh -c \"$1\" \"$2\" \"$3\"\n";
        ::execlp("sh", "sh", "-c", outer, "sh", script, self, test.c_str(), static_cast<char*>(nullptr));
        ::_exit(77);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run with its own log sockets failed";
}

// A datagram socket bound at `path` that waits up to 5 s for each datagram;
// -1 (with the test failed) when it cannot be made.
inline int bindDatagramSocket(const char* path)
{
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ADD_FAILURE() << "cannot bind " << path << ": " << std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

// The next datagram on `fd`; "" when none came within its wait.
inline std::string receiveDatagram(int fd, int flags = 0)
{
    char received[65536];
    const ssize_t got = ::recv(fd, received, sizeof received, flags);
    return got > 0 ? std::string(received, static_cast<std::size_t>(got)) : std::string();
}

} // namespace debugtest
