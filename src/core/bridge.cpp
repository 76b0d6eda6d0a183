#include "bridge.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "call_decoder.h"
#include "database_service.h"
#include "safety_copies.h"
#include "staged_document.h"
#include "tables_text.h"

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

bool booleanArgument(std::string_view command, const ordered_json& arguments, const char* name, bool absent) {
  const ordered_json* value = argument(arguments, name);
  if (!value) return absent;
  if (!value->is_boolean()) throw CallError(std::string(command) + ": argument " + name + " must be true or false");
  return value->get<bool>();
}

// The exclusive unit a call belongs to; empty when it belongs to none.
std::string unitArgument(std::string_view command, const ordered_json& arguments) {
  return argument(arguments, "unit") ? stringArgument(command, arguments, "unit") : std::string();
}

// The tag by which db_cancel may stop a read; empty when it has none.
std::string cancelTagArgument(std::string_view command, const ordered_json& arguments) {
  return argument(arguments, "cancel") ? stringArgument(command, arguments, "cancel") : std::string();
}

// A unit's call number: a whole number from 0; absent when the call has none.
std::optional<std::uint64_t> sequenceArgument(std::string_view command, const ordered_json& arguments) {
  const ordered_json* value = argument(arguments, "seq");
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return value->get<std::uint64_t>();
  throw CallError(std::string(command) + ": argument seq must be a whole number from 0");
}

// Taken out of the arguments rather than copied: a restore sends tens of thousands of values.
ordered_json valuesArgument(std::string_view command, ordered_json& arguments) {
  auto found = arguments.find("values");
  if (found == arguments.end() || !found->is_array()) {
    throw CallError(std::string(command) + ": argument values must be an array");
  }
  return std::move(*found);
}

// The rows, read apart from the tree (see decodeCall): the tree holds an array in their place.
RowValues rowsArgument(std::string_view command, const ordered_json& arguments, DecodedRows& rows) {
  auto found = arguments.find("rows");
  if (found == arguments.end() || !found->is_array()) {
    throw CallError(std::string(command) + ": argument rows must be an array");
  }
  if (arguments.contains("values")) throw CallError(std::string(command) + ": give values or rows, not both");
  if (rows.notAllArrays) throw CallError(std::string(command) + ": every row must be an array of values");
  return std::move(rows.values);
}

// {query, values?} objects, values taken out rather than copied.
std::vector<BatchStatement> statementsArgument(std::string_view command, ordered_json& arguments) {
  auto found = arguments.find("statements");
  if (found == arguments.end() || !found->is_array()) {
    throw CallError(std::string(command) + ": argument statements must be an array");
  }
  std::vector<BatchStatement> statements;
  statements.reserve(found->size());
  for (ordered_json& item : *found) {
    std::string at = std::string(command) + ": statement " + std::to_string(statements.size());
    if (!item.is_object()) throw CallError(at + " must be an object");
    auto query = item.find("query");
    if (query == item.end() || !query->is_string()) throw CallError(at + ": query must be a string");
    auto values = item.find("values");
    if (values != item.end() && !values->is_null() && !values->is_array()) {
      throw CallError(at + ": values must be an array");
    }
    statements.push_back({query->get<std::string>(),
                          values == item.end() || values->is_null() ? ordered_json::array() : std::move(*values)});
  }
  return statements;
}

// What the raw text of a call would become once decoded, counted before decoding: how deep
// its brackets nest (the parser keeps its own stack, but a value's copies and JSON text recurse
// once per level), and an upper bound of its values (each costs a node of some sixteen bytes,
// many times the one or two bytes of its text).
struct TextShape {
  bool tooDeep = false;
  std::size_t values = 1;
};

TextShape shapeOf(std::string_view text, std::size_t depthLimit) {
  TextShape shape;
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++shape.values;  // its first member follows without a comma
      if (++depth > depthLimit) {
        shape.tooDeep = true;
        return shape;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ',') {
      ++shape.values;
    }
  }
  return shape;
}

bool flagArgument(std::string_view command, const ordered_json& arguments, const char* name) {
  const ordered_json* value = argument(arguments, name);
  if (!value) return false;
  if (!value->is_boolean()) throw CallError(std::string(command) + ": argument " + name + " must be true or false");
  return value->get<bool>();
}

ordered_json copyJson(const SafetyCopy& copy) {
  return ordered_json{{"name", copy.name}, {"takenAt", copy.takenAt}, {"size", copy.size}};
}

// The safety copies of a loaded database. The page names a copy only by its file name, which
// the copies folder checks; no path ever comes from the page.
std::optional<DatabaseService::FileWork> safetyCopyWork(std::string_view command, const ordered_json& arguments) {
  using File = const std::filesystem::path&;
  if (command == "db_safety_copy") {
    return [](sqlite::Connection&, File file) { return copyJson(SafetyCopies(file).make()); };
  }
  if (command == "db_daily_safety_copy") {
    return [](sqlite::Connection&, File file) {
      auto made = SafetyCopies(file).makeDaily();
      return made ? copyJson(*made) : ordered_json(nullptr);
    };
  }
  if (command == "db_list_safety_copies") {
    return [](sqlite::Connection&, File file) {
      ordered_json copies = ordered_json::array();
      for (const SafetyCopy& copy : SafetyCopies(file).list()) copies.push_back(copyJson(copy));
      return copies;
    };
  }
  if (command == "db_restore_safety_copy") {
    std::string name = stringArgument(command, arguments, "name");
    bool withoutSafetyCopy = flagArgument(command, arguments, "withoutSafetyCopy");
    return [name, withoutSafetyCopy](sqlite::Connection& live, File file) {
      SafetyCopies(file).restore(live, name, withoutSafetyCopy);
      return ordered_json(true);
    };
  }
  return std::nullopt;
}

// db_tables_text: a backup's rows written by the host in the page's own text, in one answer
// instead of one read per table parsed by the page and written again.
std::optional<DatabaseService::FileWork> tablesTextWork(std::string_view command, const ordered_json& arguments) {
  if (command != "db_tables_text") return std::nullopt;
  const ordered_json* list = argument(arguments, "tables");
  if (!list || !list->is_array()) throw CallError(std::string(command) + ": argument tables must be an array");
  std::vector<std::string> tables;
  for (const ordered_json& table : *list) {
    if (!table.is_string()) throw CallError(std::string(command) + ": every table must be a string");
    tables.push_back(table.get<std::string>());
  }
  return [tables = std::move(tables)](sqlite::Connection& live, const std::filesystem::path&) {
    return ordered_json(tablesText(live, tables));
  };
}

}  // namespace

Bridge::Bridge(DatabaseService& service) : service_(service) {}

void Bridge::stage(std::string_view body, const AnswerCallback& answer) {
  BridgeAnswer result;
  std::string id;
  StageSink sink{[&](const std::string& name) {
                   staged_.open(name);
                   id = name;
                 },
                 [&](StagedCall call) { return staged_.add(id, std::move(call)); }};
  try {
    StageResult read = stageDocument(body, kMaxDepth, sink);
    if (auto* problem = std::get_if<StageProblem>(&read)) {
      if (!id.empty()) staged_.finish(id, problem->dump());
      result = BridgeAnswer::success(ordered_json{{"problem", std::move(*problem)}});
    } else {
      if (!id.empty()) staged_.finish(id, std::nullopt);
      result = BridgeAnswer::success(ordered_json{{"total", std::get<std::size_t>(read)}});
    }
  } catch (const std::exception& error) {
    if (!id.empty()) staged_.finish(id, error.what());
    result = BridgeAnswer::failure(std::string("invalid bridge call: ") + error.what());
  }
  if (answer) answer(std::move(result));
}

void Bridge::call(std::string_view body, AnswerCallback answer) {
  // A restore's file is read by its own reader: its values are not limited as a call's are.
  if (body.size() <= kMaxBody && body.starts_with(kStageDocumentPrefix)) {
    stage(body, answer);
    return;
  }
  std::string refusal;
  std::string command;
  ordered_json arguments = ordered_json::object();
  std::optional<DecodedCall> call;
  try {
    if (body.size() > kMaxBody) {
      refusal = "invalid bridge call: the body is larger than " + std::to_string(kMaxBody >> 20) + " MiB";
    } else if (TextShape shape = shapeOf(body, kMaxDepth); shape.tooDeep) {
      refusal = "invalid bridge call: nested deeper than " + std::to_string(kMaxDepth) + " levels";
    } else if (shape.values > kMaxValues) {
      refusal = "invalid bridge call: more than " + std::to_string(kMaxValues) + " values";
    } else if (call = decodeCall(body, shape.values); !call) {
      refusal = "invalid bridge call: the body is not valid JSON";
    } else if (!call->tree.is_object()) {
      refusal = "invalid bridge call: expected an object with cmd and args";
    } else if (auto cmd = call->tree.find("cmd"); cmd == call->tree.end() || !cmd->is_string()) {
      refusal = "invalid bridge call: cmd must be a string";
    } else {
      command = cmd->get<std::string>();
      auto args = call->tree.find("args");
      if (args != call->tree.end() && !args->is_null()) {
        if (args->is_object()) {
          arguments = std::move(*args);
        } else {
          refusal = "invalid bridge call: args must be an object";
        }
      }
    }
  } catch (const std::exception& error) {
    // Out of memory, mostly: still one answer, and the host goes on.
    refusal = std::string("invalid bridge call: ") + error.what();
  }
  if (!refusal.empty()) {
    if (answer) answer(BridgeAnswer::failure(std::move(refusal)));
    return;
  }
  // The text's nesting is checked already.
  dispatch(command, std::move(arguments), std::move(call->rows), std::move(answer));
}

void Bridge::dispatch(std::string_view command, ordered_json arguments, DecodedRows rows, AnswerCallback answer) {
  try {
    if (command == "db_load") {
      std::string db = stringArgument(command, arguments, "db");
      service_.load(std::move(db), std::move(answer));
    } else if (command == "db_execute" && argument(arguments, "rows")) {
      std::string db = stringArgument(command, arguments, "db");
      std::string query = stringArgument(command, arguments, "query");
      RowValues values = rowsArgument(command, arguments, rows);
      std::string unit = unitArgument(command, arguments);
      std::optional<std::uint64_t> sequence = sequenceArgument(command, arguments);
      if (sequence && unit.empty()) throw CallError(std::string(command) + ": only a unit's calls carry seq");
      service_.executeEach(std::move(db), std::move(query), std::move(values), std::move(answer), std::move(unit),
                           sequence);
    } else if (command == "db_execute_staged") {
      std::string db = stringArgument(command, arguments, "db");
      std::string id = stringArgument(command, arguments, "staged");
      const ordered_json* index = argument(arguments, "call");
      if (!index || !index->is_number_unsigned())
        throw CallError(std::string(command) + ": argument call must be a whole number");
      std::string unit = unitArgument(command, arguments);
      std::optional<std::uint64_t> sequence = sequenceArgument(command, arguments);
      if (sequence && unit.empty()) throw CallError(std::string(command) + ": only a unit's calls carry seq");
      // Waits here, on the calling thread, for a call the host is still reading.
      std::optional<StagedCall> call = staged_.take(id, index->get<std::size_t>());
      if (!call) {
        if (answer) answer(BridgeAnswer::success(nullptr));  // the file has no such call: it is all written
        return;
      }
      service_.executeEach(std::move(db), std::move(call->sql), std::move(call->rows), std::move(answer),
                           std::move(unit), sequence);
    } else if (command == "db_stage_discard") {
      staged_.discard(stringArgument(command, arguments, "staged"));
      if (answer) answer(BridgeAnswer::success(true));
    } else if (command == "db_execute" || command == "db_select") {
      std::string db = stringArgument(command, arguments, "db");
      std::string query = stringArgument(command, arguments, "query");
      ordered_json values = valuesArgument(command, arguments);
      std::string unit = unitArgument(command, arguments);
      if (command == "db_execute") {
        service_.execute(std::move(db), std::move(query), std::move(values), std::move(answer), std::move(unit));
      } else {
        std::string tag = cancelTagArgument(command, arguments);
        service_.select(std::move(db), std::move(query), std::move(values), std::move(answer), std::move(unit),
                        std::move(tag));
      }
    } else if (command == "db_batch") {
      std::string db = stringArgument(command, arguments, "db");
      std::vector<BatchStatement> statements = statementsArgument(command, arguments);
      std::string unit = unitArgument(command, arguments);
      std::string tag = cancelTagArgument(command, arguments);
      service_.batch(std::move(db), std::move(statements), std::move(answer), std::move(unit), std::move(tag));
    } else if (command == "db_cancel") {
      // Answered here at once: the worker may be busy with the very read this stops.
      service_.cancel(stringArgument(command, arguments, "tag"));
      if (answer) answer(BridgeAnswer::success(true));
    } else if (command == "db_unit_begin") {
      std::string db = stringArgument(command, arguments, "db");
      UnitOptions options{booleanArgument(command, arguments, "write", true),
                          booleanArgument(command, arguments, "foreignKeys", true)};
      service_.beginUnit(std::move(db), options, std::move(answer));
    } else if (command == "db_unit_end") {
      std::string db = stringArgument(command, arguments, "db");
      std::string unit = stringArgument(command, arguments, "unit");
      bool commit = booleanArgument(command, arguments, "commit", false);
      service_.endUnit(std::move(db), std::move(unit), commit, std::move(answer));
    } else if (command == "db_close") {
      std::optional<std::string> db;
      if (argument(arguments, "db")) db = stringArgument(command, arguments, "db");
      service_.close(std::move(db), std::move(answer));
    } else if (auto work = safetyCopyWork(command, arguments)) {
      std::string db = stringArgument(command, arguments, "db");
      service_.withDatabaseFile(std::move(db), std::move(*work), std::move(answer));
    } else if (auto work = tablesTextWork(command, arguments)) {
      std::string db = stringArgument(command, arguments, "db");
      service_.withDatabaseFile(std::move(db), std::move(*work), [answer = std::move(answer)](BridgeAnswer text) {
        text.plainText = text.ok;
        if (answer) answer(std::move(text));
      });
    } else {
      throw CallError("unknown command: " + std::string(command));
    }
  } catch (const std::exception& error) {
    if (answer) answer(BridgeAnswer::failure(error.what()));
  }
}

}  // namespace kolvanto
