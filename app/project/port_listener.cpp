/*
 * Tests a port by how a TCP connect to the loopback addresses ends. IPv6 is tried only when IPv4
 * fails, so a port that never answers can take two full waits, about 500 ms.
 */
#include "project/port_listener.hpp"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace gwpp::coding {

namespace {

bool connects(const char* host, const std::string& service) {
    addrinfo hints{};
    // Both strings must be numeric, so no name lookup can delay the call.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) return false;
    bool listening = false;
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            found->ai_protocol);
    if (fd >= 0) {
        if (::connect(fd, found->ai_addr, found->ai_addrlen) == 0) {
            listening = true;
        } else if (errno == EINPROGRESS) {
            // A connect in progress becomes writable when it succeeds and also when it fails;
            // SO_ERROR tells which, with 0 for connected. A timeout or an interrupted poll counts
            // as not listening.
            pollfd entry{fd, POLLOUT, 0};
            int pending = 0;
            socklen_t length = sizeof pending;
            listening = ::poll(&entry, 1, listener_connect_milliseconds) == 1 &&
                        (entry.revents & POLLOUT) &&
                        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 &&
                        pending == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return listening;
}

} // namespace

bool isPortListening(int port) {
    const std::string service = std::to_string(port);
    return connects("127.0.0.1", service) || connects("::1", service);
}

} // namespace gwpp::coding
