#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace kolvanto {

/**
 * The few socket calls whose names and error reporting differ between POSIX sockets and
 * Winsock; defined once per platform (socket_calls_posix.cpp, src/win/socket_calls.cpp).
 * Interrupted calls are retried inside.
 */
enum class SocketWait { Ready, TimedOut, Failed };

/** Waits at most `timeout` for the socket to be readable (or writable). */
SocketWait waitForSocket(socket_t sock, bool forWriting, std::chrono::milliseconds timeout);
/** Bytes sent, or -1; never raises SIGPIPE. */
ssize_t sendToSocket(socket_t sock, const char* data, std::size_t size);
/** Bytes received, 0 at the end, or -1. */
ssize_t receiveFromSocket(socket_t sock, char* data, std::size_t size);
/** Shuts both directions down and closes. */
void closeSocket(socket_t sock);

}  // namespace kolvanto
