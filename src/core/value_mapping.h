#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "row_values.h"

namespace kolvanto {

namespace sqlite {
class Statement;
}

/**
 * Page value to parameter: null NULL, string TEXT, any number REAL, true/false TEXT
 * "true"/"false", array or object TEXT of its JSON.
 */
void bindValue(sqlite::Statement& statement, int index, const nlohmann::ordered_json& value);

/** Binds values[0..] to parameters 1..; throws std::invalid_argument on a count mismatch. */
void bindValues(sqlite::Statement& statement, const nlohmann::ordered_json& values);

/** Binds row `index` of `rows` as bindValues does, with the same refusal on a count mismatch. */
void bindRow(sqlite::Statement& statement, const RowValues& rows, std::size_t index);

/** Stored value to page value: NULL null, INTEGER integer, REAL number, TEXT string, BLOB byte array. */
nlohmann::ordered_json columnValue(const sqlite::Statement& statement, int index);

/** The current row: column name to value in result order; a repeated name keeps its first place. */
nlohmann::ordered_json readRow(const sqlite::Statement& statement);

}  // namespace kolvanto
