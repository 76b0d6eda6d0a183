#include "answer.h"

namespace kolvanto {

using nlohmann::ordered_json;

std::string BridgeAnswer::toJson() const {
  // Written around the result rather than from a copy of it: a large select's rows are many
  // megabytes of small values. TEXT read from the database need not be valid UTF-8; it must
  // still reach the page.
  std::string text = ok ? R"({"ok":)" : R"({"err":)";
  {
    nlohmann::detail::serializer<ordered_json> writer(nlohmann::detail::output_adapter<char>(text), ' ',
                                                     ordered_json::error_handler_t::replace);
    if (ok) {
      writer.dump(result, false, false, 0);
    } else {
      writer.dump(ordered_json(error), false, false, 0);
    }
  }
  text += '}';
  return text;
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
