/*
 * POSIX forms of the socket calls: send and receive retry on EINTR, and a poll interrupted by a
 * signal reports a timeout, so the caller's next slice waits again.
 */
#include "web/socket_calls.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kolvanto {

SocketWait waitForSocket(socket_t sock, bool forWriting, std::chrono::milliseconds timeout) {
  pollfd entry{sock, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
  if (ready > 0) return SocketWait::Ready;
  if (ready < 0 && errno != EINTR) return SocketWait::Failed;
  return SocketWait::TimedOut;
}

ssize_t sendToSocket(socket_t sock, const char* data, std::size_t size) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into -1 with EPIPE rather than a SIGPIPE.
    ssize_t sent = ::send(sock, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    return sent;
  }
}

ssize_t receiveFromSocket(socket_t sock, char* data, std::size_t size) {
  for (;;) {
    ssize_t got = ::recv(sock, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

void closeSocket(socket_t sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace kolvanto
