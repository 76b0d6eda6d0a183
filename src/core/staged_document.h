#pragma once

#include <cstddef>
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
 *   {"cmd":"db_stage_document","args":{"tables":[{"name":T,"columns":[{"name":C,"check":K}]}],"document":FILE}}
 * with the file's own bytes in the place of FILE, last. The checks are the page's: `tables` lists
 * the tables in the order their rows are written, and K ("integer", "date" or null) says what
 * each column accepts. The host only follows them.
 */
inline constexpr std::string_view kStageDocumentPrefix = R"({"cmd":"db_stage_document",)";

/** One call's worth of rows of one table, all with the same columns. */
struct StagedCall {
  std::string sql;  // INSERT INTO "table" ("a","b") VALUES (?,?)
  RowValues rows;
  std::size_t count = 0;
};

struct StagedRows {
  std::vector<StagedCall> calls;
  std::size_t total = 0;  // every element of every listed table, rows without members included
};

/**
 * Why the file cannot be restored, as data for the page to word: {"kind": K, ...}, K one of
 * notUtf8, notJson, tooDeep, notBackup, dataNotObject, tableNotList {table}, rowNotObject {table},
 * unknownColumn {table, column}, badValue {table, row (from 1), column, value}. Of several, the one
 * the page's own reading would meet first.
 */
using StageProblem = nlohmann::ordered_json;

using StageResult = std::variant<StagedRows, StageProblem>;

/** Reads the whole call; throws std::invalid_argument when the page's own part of it is malformed. */
StageResult stageDocument(std::string_view body, std::size_t depthLimit);

}  // namespace kolvanto
