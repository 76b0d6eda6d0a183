#include "web/web_server.h"

#include <httplib.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "core/bridge.h"
#include "web/guarded_server.h"
#include "web/random_bytes.h"

namespace kolvanto {
namespace {

// The raw request target without query or fragment: the asset lookup does its own
// percent-decoding, and httplib's decoded path would be decoded twice.
std::string rawPath(const httplib::Request& request) {
  std::string target = request.target;
  if (auto end = target.find_first_of("?#"); end != std::string::npos) target.erase(end);
  return target;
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

// Answers without reading what the client may still be sending, and ends the connection.
void refuse(httplib::Response& response, int status, const char* text) {
  response.status = status;
  response.set_content(text, "text/plain");
  GuardedServer::closeAfterAnswer();
}

bool isJson(const std::string& contentType) {
  std::string_view type = contentType;
  if (auto semicolon = type.find(';'); semicolon != std::string_view::npos) type = type.substr(0, semicolon);
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  return type == "application/json";
}

// The declared body length; SIZE_MAX for one that is not a plain decimal number.
std::size_t contentLength(const httplib::Request& request) {
  const std::string text = request.get_header_value("Content-Length");
  std::size_t length = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (text.empty()) return 0;
  return error == std::errc() && end == text.data() + text.size() ? length : SIZE_MAX;
}

bool carriesBody(const httplib::Request& request) {
  return request.has_header("Transfer-Encoding") || contentLength(request) > 0;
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
    : bridge_(bridge), page_(page), key_(std::move(key)), server_(std::make_unique<GuardedServer>()) {
  server_->set_payload_max_length(Bridge::kMaxBody);
  // Headers and body go out in separate writes; without this, Nagle and delayed ACKs hold
  // every answer back by tens of milliseconds.
  server_->set_tcp_nodelay(true);
  server_->set_default_headers({{"Content-Security-Policy", kPageContentPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"}});

  // Runs once the headers are in and before any body is read: a call that is not the page's
  // own is refused unread, and nothing else may send a body at all.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/__bridge") {
      if (request.method != "POST") {
        refuse(response, 405, "Method not allowed\n");
      } else if (!callAllowed(request)) {
        refuse(response, 403, "Forbidden\n");
      } else if (!request.has_header("Content-Length") || request.has_header("Transfer-Encoding")) {
        refuse(response, 411, "Length required\n");
      } else if (contentLength(request) > Bridge::kMaxBody) {
        refuse(response, 413, "Payload too large\n");
      } else {
        GuardedServer::admitBody();
        return httplib::Server::HandlerResponse::Unhandled;
      }
      return httplib::Server::HandlerResponse::Handled;
    }
    if (carriesBody(request)) {
      refuse(response, 413, "Payload too large\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Post("/__bridge", [this](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& readBody) {
    // Read into room for the whole declared length (checked in the routing step): grown as it
    // comes, a restore's fifty megabytes would be copied again and again.
    std::string body;
    body.reserve(contentLength(request));
    if (!readBody([&body](const char* data, std::size_t length) {
          body.append(data, length);
          return true;
        })) {
      refuse(response, 400, "Bad request\n");
      return;
    }
    // The handler thread waits; the answer comes from the database service's worker.
    std::promise<BridgeAnswer> answered;
    auto answer = answered.get_future();
    bridge_.call(body, [&answered](BridgeAnswer result) { answered.set_value(std::move(result)); });
    BridgeAnswer result = answer.get();
    if (result.plainText && result.result.is_string()) {
      setUncompressed(response, std::move(result.result.get_ref<std::string&>()), "text/plain; charset=utf-8");
    } else {
      setUncompressed(response, result.toJson(), "application/json");
    }
  });

  // The page's files hold no data and are served to anyone who can reach 127.0.0.1; the page
  // finds the key in its address's fragment, which no request ever carries.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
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

std::string WebServer::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/#key=" + key_; }

void WebServer::listen() { server_->listen_after_bind(); }

void WebServer::stop() {
  server_->beginStopping();
  server_->stop();
}

bool WebServer::running() const { return server_->is_running(); }

// A call is the page's own when it names this server (a foreign Host means another site's
// page through DNS rebinding, or a mistaken port), comes from this very origin (another port
// of 127.0.0.1 is another origin, though the same site), is JSON (which no plain form can
// send) and carries the key that only the page's address held.
bool WebServer::callAllowed(const httplib::Request& request) const {
  const std::string host = request.get_header_value("Host");
  const std::string port = ":" + std::to_string(port_);
  if (host != "127.0.0.1" + port && host != "localhost" + port) return false;
  if (request.get_header_value("Origin") != "http://" + host) return false;
  if (request.has_header("Sec-Fetch-Site") && request.get_header_value("Sec-Fetch-Site") != "same-origin") return false;
  if (!isJson(request.get_header_value("Content-Type"))) return false;
  return request.get_header_value_count("X-Kolvanto-Key") == 1 &&
         sameSecret(request.get_header_value("X-Kolvanto-Key"), key_);
}

}  // namespace kolvanto
