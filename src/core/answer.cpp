#include "answer.h"

namespace kolvanto {

using nlohmann::ordered_json;

std::string BridgeAnswer::toJson() const {
  // Written around the result rather than from a copy of it: a large select's rows are many
  // megabytes of small values. TEXT read from the database need not be valid UTF-8; it must
  // still reach the page.
  const auto text = [](const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  };
  std::string body = ok ? R"({"ok":)" + text(result) : R"({"err":)" + text(ordered_json(error));
  body += '}';
  return body;
}

BridgeAnswer BridgeAnswer::success(ordered_json value) {
  BridgeAnswer answer;
  answer.ok = true;
  answer.result = std::move(value);
  return answer;
}

BridgeAnswer BridgeAnswer::failure(std::string text) {
  BridgeAnswer answer;
  answer.ok = false;
  answer.error = std::move(text);
  return answer;
}

}  // namespace kolvanto
