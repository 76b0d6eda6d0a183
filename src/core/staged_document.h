#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "row_values.h"

namespace kolvanto {

/**
 * A restore's file read by the host rather than by the page, which would spend seconds turning
 * forty megabytes into text and back. The call is
 *   {"cmd":"db_stage_document","args":{"id":ID,"tables":[{"name":T,"columns":[{"name":C,"check":K}]}],"document":FILE}}
 * with the file's own bytes in the place of FILE, last. ID is the page's name for the file, so
 * that it can ask for the first calls while the rest is still being read. The checks are the
 * page's: `tables` lists the tables a backup holds, and K ("integer", "date" or null) says what
 * each column accepts. The host only follows them.
 */
inline constexpr std::string_view kStageDocumentPrefix = R"({"cmd":"db_stage_document",)";

/** One call's worth of rows of one table, all with the same columns. */
struct StagedCall {
  std::string sql;  // INSERT INTO "table" ("a","b") VALUES (?,?)
  RowValues rows;
  std::size_t count = 0;
};

/**
 * Why the file cannot be restored, as data for the page to word: {"kind": K, ...}, K one of
 * notUtf8, notJson, tooDeep, notBackup, dataNotObject, repeated {name} (a table or the data
 * named twice), tableNotList {table}, rowNotObject {table}, unknownColumn {table, column},
 * badValue {table, row (from 1), column, value}. Of several, the one the page's own reading
 * would meet first.
 */
using StageProblem = nlohmann::ordered_json;

/** Every element of every listed table, rows without members included; or why the file is refused. */
using StageResult = std::variant<std::size_t, StageProblem>;

struct StageSink {
  /** The page's name for the file, before any of its calls. */
  std::function<void(const std::string& id)> named;
  /**
   * Each call as soon as its rows are read, in the file's order; false stops the reading. Calls
   * handed over before a problem is found are written in vain: the restore's unit is rolled back.
   */
  std::function<bool(StagedCall call)> ready;
};

/** Thrown when the sink stopped the reading. */
struct StageStopped : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/** Reads the whole call; throws std::invalid_argument when the page's own part of it is malformed. */
StageResult stageDocument(std::string_view body, std::size_t depthLimit, const StageSink& sink);

}  // namespace kolvanto
