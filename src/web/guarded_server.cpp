#include "web/guarded_server.h"

#include <algorithm>
#include <cstring>

#include "web/socket_calls.h"

namespace kolvanto {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kSlice{100};

/** One connection's socket, read through a small buffer (httplib reads headers byte by byte). */
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, const std::atomic<bool>& stopping) : sock_(sock), stopping_(stopping) {}

  void startRequest() {
    readDeadline_ = Clock::now() + GuardedServer::kHeaderTime;
    headBytesLeft_ = GuardedServer::kHeaderBytes;
    admitted_ = false;
    closing_ = false;
  }
  void admitBody() {
    readDeadline_ = Clock::now() + GuardedServer::kBodyTime;
    admitted_ = true;
  }
  void closeAfterAnswer() { closing_ = true; }
  bool closing() const { return closing_; }

  /** Waits for the next request's first byte: the connection's first, or one more after an answer. */
  bool awaitRequest(bool first) {
    if (buffered() > 0) return true;
    return waitFor(false, Clock::now() + (first ? GuardedServer::kFirstRequestTime : GuardedServer::kIdleTime));
  }

  bool is_readable() const override { return buffered() > 0 || waitFor(false, readDeadline_); }
  bool is_writable() const override { return waitFor(true, Clock::now() + GuardedServer::kWriteTime); }

  ssize_t read(char* ptr, size_t size) override {
    // Until the body is admitted, only the request line and headers are read, and only so much.
    if (!admitted_) {
      if (headBytesLeft_ == 0) return -1;
      size = std::min(size, headBytesLeft_);
      ssize_t got = readSome(ptr, size);
      if (got > 0) headBytesLeft_ -= static_cast<std::size_t>(got);
      return got;
    }
    return readSome(ptr, size);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return sendToSocket(sock_, ptr, size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(::getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  std::size_t buffered() const { return end_ - begin_; }

  ssize_t readSome(char* ptr, size_t size) {
    if (buffered() > 0) return take(ptr, size);
    if (!waitFor(false, readDeadline_)) return -1;
    if (size >= sizeof buffer_) return receive(ptr, size);
    ssize_t got = receive(buffer_, sizeof buffer_);
    if (got <= 0) return got;
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return take(ptr, size);
  }

  ssize_t take(char* ptr, size_t size) {
    std::size_t n = std::min(size, buffered());
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t receive(char* ptr, size_t size) const { return receiveFromSocket(sock_, ptr, size); }

  // Polls in short slices until the socket is ready, the deadline passes or the server stops.
  bool waitFor(bool forWriting, Clock::time_point deadline) const {
    for (;;) {
      if (stopping_) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      switch (waitForSocket(sock_, forWriting, std::min(left, kSlice))) {
        case SocketWait::Ready:
          return true;
        case SocketWait::Failed:
          return false;
        case SocketWait::TimedOut:
          break;
      }
    }
  }

  template <class Lookup>
  void address(Lookup lookup, std::string& ip, int& port) const {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    ip.clear();
    port = 0;
    if (lookup(sock_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&storage);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      port = ntohs(in->sin_port);
    } else if (storage.ss_family == AF_INET6) {
      auto* in = reinterpret_cast<sockaddr_in6*>(&storage);
      inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
      port = ntohs(in->sin6_port);
    }
    ip = text;
  }

  socket_t sock_;
  const std::atomic<bool>& stopping_;
  Clock::time_point readDeadline_{};
  std::size_t headBytesLeft_ = 0;
  bool admitted_ = false;
  bool closing_ = false;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The stream of the request this worker thread is serving, for the routing step's verdicts.
thread_local DeadlineStream* current = nullptr;

}  // namespace

GuardedServer::GuardedServer() {
  new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // Only for the Keep-Alive header httplib writes: clients such as Node's fetch reuse a
  // connection for as long as it says, and a connection closed sooner fails their next call.
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kIdleTime).count());
  set_keep_alive_max_count(kRequestsPerConnection);
}

void GuardedServer::admitBody() {
  if (current) current->admitBody();
}

void GuardedServer::closeAfterAnswer() {
  if (current) current->closeAfterAnswer();
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock, stopping_);
  bool served = false;
  for (int count = kRequestsPerConnection; count > 0 && !stopping_; --count) {
    if (!stream.awaitRequest(count == kRequestsPerConnection)) break;
    stream.startRequest();
    current = &stream;
    bool closed = false;
    served = process_request(stream, count == 1, closed, nullptr);
    current = nullptr;
    if (!served || closed || stream.closing()) break;
  }
  closeSocket(sock);
  return served;
}

}  // namespace kolvanto
