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
  // A long text result (a backup's rows) that a transport may hand to the page as it is, without
  // the JSON around it: the page neither parses nor copies it.
  bool plainText = false;

  /** {"ok": result} or {"err": text}: the one shape both transports send to the page. */
  std::string toJson() const;

  static BridgeAnswer success(nlohmann::ordered_json value);
  static BridgeAnswer failure(std::string text);
};

using AnswerCallback = std::function<void(BridgeAnswer)>;

}  // namespace kolvanto
