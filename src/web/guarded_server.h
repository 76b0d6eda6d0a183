#pragma once

#include <atomic>
#include <chrono>

#include <httplib.h>

namespace kolvanto {

/**
 * httplib's server with bounds of its own on every connection, so that clients that never
 * finish a request cannot hold the workers or the stop:
 *  - a request's line and headers must arrive within kHeaderTime of its first byte and hold at
 *    most kHeaderBytes; a body is read only once the routing step has admitted it (admitBody),
 *    within kBodyTime;
 *  - a new connection's first request must begin within kFirstRequestTime (a busy client may
 *    connect well before it writes); an idle kept-alive connection is closed after kIdleTime,
 *    and after kRequestsPerConnection;
 *  - once stopping() is set, every read and wait gives up within a tenth of a second.
 * Reads and writes poll in short slices for that; httplib's own per-call timeouts would let a
 * client that sends one byte now and then keep a worker forever.
 */
class GuardedServer final : public httplib::Server {
 public:
  static constexpr std::chrono::milliseconds kHeaderTime{2000};
  static constexpr std::size_t kHeaderBytes = 64 * 1024;
  static constexpr std::chrono::milliseconds kBodyTime{30000};
  static constexpr std::chrono::milliseconds kFirstRequestTime{5000};
  static constexpr std::chrono::milliseconds kIdleTime{1000};
  static constexpr std::chrono::milliseconds kWriteTime{10000};
  static constexpr int kRequestsPerConnection = 100;
  static constexpr int kWorkers = 16;

  GuardedServer();

  /** From the routing step: the request on this worker may now send its body. */
  static void admitBody();
  /** From the routing step: the connection on this worker ends after the current answer. */
  static void closeAfterAnswer();

  /** Makes every connection give up at once; stop() then returns promptly. */
  void beginStopping() { stopping_ = true; }

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::atomic<bool> stopping_ = false;
};

}  // namespace kolvanto
