#include "bridge.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "database_service.h"

namespace kolvanto {

using nlohmann::ordered_json;

namespace {

// A call that cannot be decoded; its text goes back to the page as is.
struct CallError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const ordered_json* argument(const ordered_json& arguments, const char* name) {
  auto found = arguments.find(name);
  return found == arguments.end() || found->is_null() ? nullptr : &*found;
}

std::string stringArgument(std::string_view command, const ordered_json& arguments, const char* name) {
  const ordered_json* value = argument(arguments, name);
  if (!value || !value->is_string()) {
    throw CallError(std::string(command) + ": argument " + name + " must be a string");
  }
  return value->get<std::string>();
}

ordered_json valuesArgument(std::string_view command, const ordered_json& arguments) {
  const ordered_json* value = argument(arguments, "values");
  if (!value || !value->is_array()) {
    throw CallError(std::string(command) + ": argument values must be an array");
  }
  return *value;
}

}  // namespace

Bridge::Bridge(DatabaseService& service) : service_(service) {}

void Bridge::callJson(std::string_view body, AnswerCallback answer) {
  ordered_json call = ordered_json::parse(body, nullptr, false);
  if (call.is_discarded()) {
    answer(BridgeAnswer::failure("invalid bridge call: the body is not valid JSON"));
    return;
  }
  if (!call.is_object()) {
    answer(BridgeAnswer::failure("invalid bridge call: expected an object with cmd and args"));
    return;
  }
  auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) {
    answer(BridgeAnswer::failure("invalid bridge call: cmd must be a string"));
    return;
  }
  auto args = call.find("args");
  ordered_json arguments = ordered_json::object();
  if (args != call.end() && !args->is_null()) {
    if (!args->is_object()) {
      answer(BridgeAnswer::failure("invalid bridge call: args must be an object"));
      return;
    }
    arguments = std::move(*args);
  }
  callOrdered(cmd->get_ref<const std::string&>(), arguments, std::move(answer));
}

void Bridge::call(std::string_view command, const nlohmann::json& arguments, AnswerCallback answer) {
  callOrdered(command, ordered_json(arguments), std::move(answer));
}

void Bridge::callOrdered(std::string_view command, const ordered_json& arguments, AnswerCallback answer) {
  try {
    if (!arguments.is_object()) throw CallError("invalid bridge call: args must be an object");
    if (command == "db_load") {
      std::string db = stringArgument(command, arguments, "db");
      service_.load(std::move(db), std::move(answer));
    } else if (command == "db_execute" || command == "db_select") {
      std::string db = stringArgument(command, arguments, "db");
      std::string query = stringArgument(command, arguments, "query");
      ordered_json values = valuesArgument(command, arguments);
      if (command == "db_execute") {
        service_.execute(std::move(db), std::move(query), std::move(values), std::move(answer));
      } else {
        service_.select(std::move(db), std::move(query), std::move(values), std::move(answer));
      }
    } else if (command == "db_close") {
      std::optional<std::string> db;
      if (argument(arguments, "db")) db = stringArgument(command, arguments, "db");
      service_.close(std::move(db), std::move(answer));
    } else {
      throw CallError("unknown command: " + std::string(command));
    }
  } catch (const std::exception& error) {
    if (answer) answer(BridgeAnswer::failure(error.what()));
  }
}

}  // namespace kolvanto
