#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kolvanto {

class DatabaseService;

/** The answer to one bridge call: a result, or the text of its failure. */
struct BridgeAnswer {
  bool ok = true;
  nlohmann::json result;  // when ok
  std::string error;      // when not ok

  /** {"ok": result} or {"err": text}: the one shape both transports send to the page. */
  std::string toJson() const;
};

using AnswerCallback = std::function<void(BridgeAnswer)>;

/**
 * Decodes page calls ({"cmd": NAME, "args": {...}}) and dispatches them to the database
 * service. Every call is answered exactly once through its callback, on the service's
 * worker thread; callers post the answer back to wherever they need it.
 */
class Bridge {
 public:
  explicit Bridge(DatabaseService& service);

  /** A call whose body is still JSON text (malformed text is answered with an error). */
  void callJson(std::string_view body, AnswerCallback answer);
  /** A call already decoded. */
  void call(std::string_view command, const nlohmann::json& arguments, AnswerCallback answer);

 private:
  DatabaseService& service_;
};

}  // namespace kolvanto
