/*
 * Winsock forms of the socket calls the web server uses to wait, send, receive and close, each
 * turning Winsock's error result into -1 or a SocketWait outcome.
 */
#include "web/socket_calls.h"

#include <winsock2.h>

#include <algorithm>
#include <climits>

namespace kolvanto {

SocketWait waitForSocket(socket_t sock, bool forWriting, std::chrono::milliseconds timeout) {
  WSAPOLLFD entry{sock, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  int ready = WSAPoll(&entry, 1, static_cast<INT>(timeout.count()));
  if (ready > 0) return SocketWait::Ready;
  // An interrupted poll is reported as TimedOut, not Failed, and so is a poll where no socket
  // became ready.
  if (ready < 0 && WSAGetLastError() != WSAEINTR) return SocketWait::Failed;
  return SocketWait::TimedOut;
}

// Winsock raises no signal on a closed connection, and takes an int length.
ssize_t sendToSocket(socket_t sock, const char* data, std::size_t size) {
  // A size above INT_MAX sends at most INT_MAX bytes, so the count returned can be shorter than
  // size.
  int sent = ::send(sock, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

ssize_t receiveFromSocket(socket_t sock, char* data, std::size_t size) {
  int got = ::recv(sock, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
  return got == SOCKET_ERROR ? -1 : got;
}

void closeSocket(socket_t sock) {
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
}

}  // namespace kolvanto
