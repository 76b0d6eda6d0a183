#include "web/web_server.h"

#include <httplib.h>

#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "core/bridge.h"
#include "web/random_bytes.h"

namespace kolvanto {
namespace {

constexpr const char* kCookie = "kolvanto_key";

// The raw request target without query or fragment: the asset lookup does its own
// percent-decoding, and httplib's decoded path would be decoded twice.
std::string rawPath(const httplib::Request& request) {
  std::string target = request.target;
  if (auto end = target.find_first_of("?#"); end != std::string::npos) target.erase(end);
  return target;
}

std::string cookieValue(const std::string& header, std::string_view name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string_view pair(header.data() + at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    at = end + 1;
  }
  return {};
}

// Sends the body as it is. httplib would otherwise compress every text answer at Brotli's
// highest quality, which on loopback costs far more than it saves (seconds for a large select);
// it leaves bodies handed over by a fixed-length provider alone.
void setUncompressed(httplib::Response& response, std::string body, const char* contentType) {
  if (body.empty()) {
    response.set_content(body, contentType);
    return;
  }
  auto shared = std::make_shared<std::string>(std::move(body));
  response.set_content_provider(shared->size(), contentType,
                                [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(shared->data() + offset, length);
                                });
}

}  // namespace

std::string randomKey() {
  unsigned char bytes[32];
  fillWithRandomBytes(bytes);
  std::string hex;
  for (unsigned char byte : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

bool sameSecret(std::string_view a, std::string_view b) {
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0 && !a.empty();
}

WebServer::WebServer(Bridge& bridge, std::span<const EmbeddedFile> page, std::string key)
    : bridge_(bridge), page_(page), key_(std::move(key)), server_(std::make_unique<httplib::Server>()) {
  server_->set_payload_max_length(kMaxBody);
  server_->set_keep_alive_max_count(1000);
  // An idle kept-alive connection holds its worker until this runs out, and stop() waits for
  // the workers: a short wait keeps SIGTERM prompt; on loopback a fresh connection costs little.
  server_->set_keep_alive_timeout(1);
  // Headers and body go out in separate writes; without this, Nagle and delayed ACKs hold
  // every answer back by tens of milliseconds.
  server_->set_tcp_nodelay(true);

  server_->Post("/__bridge", [this](const httplib::Request& request, httplib::Response& response) {
    if (!hostAllowed(request) || !keyPresented(request)) {
      response.status = 403;
      response.set_content("Forbidden\n", "text/plain");
      return;
    }
    // The handler thread waits; the answer comes from the database service's worker.
    std::promise<BridgeAnswer> answered;
    auto answer = answered.get_future();
    bridge_.callJson(request.body, [&answered](BridgeAnswer result) { answered.set_value(std::move(result)); });
    setUncompressed(response, answer.get().toJson(), "application/json");
  });

  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.has_param("key")) {
      if (!sameSecret(request.get_param_value("key"), key_)) {
        response.status = 403;
        response.set_content("Forbidden\n", "text/plain");
        return;
      }
      response.set_header("Set-Cookie", std::string(kCookie) + "=" + key_ + "; HttpOnly; SameSite=Strict; Path=/");
      response.set_redirect("/", 303);
      return;
    }
    try {
      auto asset = lookupAsset(page_, rawPath(request));
      if (!asset) {
        response.status = 404;
        response.set_content("Not found\n", "text/plain");
        return;
      }
      setUncompressed(response, std::move(asset->body), asset->mimeType.c_str());
    } catch (const AssetError& error) {
      response.status = 500;
      response.set_content(std::string(error.what()) + "\n", "text/plain");
    }
  });
}

WebServer::~WebServer() = default;

int WebServer::bind(int port) {
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  } else {
    if (!server_->bind_to_port("127.0.0.1", port))
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    port_ = port;
  }
  return port_;
}

std::string WebServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?key=" + key_;
}

void WebServer::listen() { server_->listen_after_bind(); }

void WebServer::stop() { server_->stop(); }

bool WebServer::running() const { return server_->is_running(); }

// Only a page that reached this server by its own name may call: a foreign Host header
// means another site's page (DNS rebinding) or a mistaken port.
bool WebServer::hostAllowed(const httplib::Request& request) const {
  const std::string host = request.get_header_value("Host");
  const std::string port = ":" + std::to_string(port_);
  return host == "127.0.0.1" + port || host == "localhost" + port;
}

bool WebServer::keyPresented(const httplib::Request& request) const {
  if (request.has_header("X-Kolvanto-Key")) return sameSecret(request.get_header_value("X-Kolvanto-Key"), key_);
  for (std::size_t i = 0, n = request.get_header_value_count("Cookie"); i < n; ++i)
    if (sameSecret(cookieValue(request.get_header_value("Cookie", i), kCookie), key_)) return true;
  return false;
}

}  // namespace kolvanto
