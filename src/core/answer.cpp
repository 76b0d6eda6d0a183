#include "answer.h"

namespace kolvanto {

using nlohmann::ordered_json;

std::string BridgeAnswer::toJson() const {
  ordered_json body = ordered_json::object();
  if (ok) {
    body["ok"] = result;
  } else {
    body["err"] = error;
  }
  // TEXT read from the database need not be valid UTF-8; it must still reach the page.
  return body.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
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
