#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/assets.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace kolvanto {

class Bridge;

/**
 * The browser edition's HTTP server, on 127.0.0.1 only. Every GET is answered from the
 * embedded page (the page holds no data, so it needs no key); "/?key=SECRET" trades the key
 * for a cookie. POST /__bridge carries one bridge call and needs the key, by cookie or by
 * X-Kolvanto-Key header, and a Host header naming this server; otherwise it is refused with
 * 403 and nothing runs.
 */
class WebServer {
 public:
  /** Largest request body accepted (one statement and its values); larger ones get 413. */
  static constexpr std::size_t kMaxBody = 64u << 20;

  WebServer(Bridge& bridge, std::span<const EmbeddedFile> page, std::string key);
  ~WebServer();

  /** Binds 127.0.0.1:port, or any free port when port is 0; returns the port bound. Throws. */
  int bind(int port);
  /** The address to open: http://127.0.0.1:PORT/?key=SECRET */
  std::string address() const;
  /** Serves until stop(). */
  void listen();
  /** Ends listen(); safe from another thread once is_running() is true. */
  void stop();
  bool running() const;

 private:
  bool hostAllowed(const httplib::Request& request) const;
  bool keyPresented(const httplib::Request& request) const;

  Bridge& bridge_;
  std::span<const EmbeddedFile> page_;
  std::string key_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
};

/** 32 random bytes from the operating system, as 64 lower-case hex digits. */
std::string randomKey();

/** Equality whose running time does not depend on where the texts differ. */
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace kolvanto
