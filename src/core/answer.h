#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kolvanto {

/** The answer to one bridge call: a result, or the text of its failure. */
struct BridgeAnswer {
  bool ok = true;
  // Ordered, so a row keeps its columns in result order on the way to the page.
  nlohmann::ordered_json result;  // when ok
  std::string error;              // when not ok

  /** {"ok": result} or {"err": text}: the one shape both transports send to the page. */
  std::string toJson() const;

  static BridgeAnswer success(nlohmann::ordered_json value);
  static BridgeAnswer failure(std::string text);
};

using AnswerCallback = std::function<void(BridgeAnswer)>;

}  // namespace kolvanto
