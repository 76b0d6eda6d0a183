#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/assets.h"

namespace httplib {
struct Request;
}  // namespace httplib

namespace kolvanto {

class Bridge;
class GuardedServer;

/**
 * The browser edition's HTTP server, on 127.0.0.1 only. Every GET is answered from the
 * embedded page (the page holds no data, so it needs no key). POST /__bridge carries one bridge
 * call; it is checked on its headers alone, before its body is read: a Host naming this server,
 * an Origin equal to this server's, Sec-Fetch-Site same-origin where sent, Content-Type
 * application/json and the key in X-Kolvanto-Key. Otherwise it is refused (403) unread and
 * nothing runs. A body larger than the bridge takes (Bridge::kMaxBody) gets 413, also unread.
 * The key reaches the page in the fragment of the printed address.
 */
class WebServer {
 public:
  WebServer(Bridge& bridge, std::span<const EmbeddedFile> page, std::string key);
  ~WebServer();

  /** Binds 127.0.0.1:port, or any free port when port is 0; returns the port bound. Throws. */
  int bind(int port);
  /** The address to open: http://127.0.0.1:PORT/#key=SECRET */
  std::string address() const;
  /** Serves until stop(). */
  void listen();
  /** Ends listen() within a fraction of a second; safe from another thread once running() is true. */
  void stop();
  bool running() const;

 private:
  bool callAllowed(const httplib::Request& request) const;

  Bridge& bridge_;
  std::span<const EmbeddedFile> page_;
  std::string key_;
  int port_ = 0;
  std::unique_ptr<GuardedServer> server_;
};

/** 32 random bytes from the operating system, as 64 lower-case hex digits. */
std::string randomKey();

/** Equality whose running time does not depend on where the texts differ. */
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace kolvanto
