/*
 * Converts between the page's JSON values and SQLite parameters and result columns. bindValue,
 * bindValues and bindRow bind values to a sqlite::Statement's parameters, numbering from 1, and
 * the last two first check the count with checkCount. columnValue and readRow turn the current
 * result row back into JSON, and readRow builds an ordered object keyed by column name.
 */
#include "value_mapping.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "sqlite.h"

namespace kolvanto {

using nlohmann::ordered_json;

void bindValue(sqlite::Statement& statement, int index, const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::null:
    // A discarded value binds as NULL, like null.
    case ordered_json::value_t::discarded:
      statement.bindNull(index);
      break;
    case ordered_json::value_t::string:
      statement.bindText(index, value.get_ref<const std::string&>());
      break;
    case ordered_json::value_t::boolean:
      statement.bindText(index, value.get<bool>() ? "true" : "false");
      break;
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    // So 3 and 3.0 both bind as the real 3.0, and a column with INTEGER affinity stores either as
    // the integer 3.
    case ordered_json::value_t::number_float:
      // The page has one number type; the column's affinity decides what is stored.
      statement.bindReal(index, value.get<double>());
      break;
    case ordered_json::value_t::array:
    case ordered_json::value_t::object:
      // Compact JSON, with invalid UTF-8 replaced rather than thrown on: [1, 2] binds as the text
      // "[1,2]".
      statement.bindText(index, value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
      break;
    case ordered_json::value_t::binary:
      // The bytes bind as a blob, unlike the byte arrays columnValue returns for a blob column.
      statement.bindBlob(index, value.get_binary().data(), value.get_binary().size());
      break;
  }
}

namespace {

void checkCount(const sqlite::Statement& statement, std::size_t given) {
  int expected = statement.parameterCount();
  // The count must match exactly: two values for a statement with three parameters throws before
  // anything is bound.
  if (given != static_cast<std::size_t>(expected)) {
    throw std::invalid_argument("the statement takes " + std::to_string(expected) + " values but " +
                                std::to_string(given) + " were given");
  }
}

}  // namespace

void bindValues(sqlite::Statement& statement, const ordered_json& values) {
  // Only an array is accepted; an object of named values is refused.
  if (!values.is_array()) throw std::invalid_argument("values must be an array");
  checkCount(statement, values.size());
  int index = 1;
  for (const auto& value : values) bindValue(statement, index++, value);
}

void bindRow(sqlite::Statement& statement, const RowValues& rows, std::size_t index) {
  std::span<const RowValues::Value> values = rows.row(index);
  checkCount(statement, values.size());
  int parameter = 1;
  for (const RowValues::Value& value : values) {
    // Each kind binds as bindValue binds null, a number and a string.
    switch (value.kind) {
      case RowValues::Kind::Null:
        statement.bindNull(parameter);
        break;
      case RowValues::Kind::Real:
        statement.bindReal(parameter, value.real);
        break;
      case RowValues::Kind::Text:
        statement.bindText(parameter, rows.text(value));
        break;
    }
    ++parameter;
  }
}

ordered_json columnValue(const sqlite::Statement& statement, int index) {
  switch (statement.columnType(index)) {
    case SQLITE_INTEGER:
      return statement.columnInteger(index);
    case SQLITE_FLOAT:
      return statement.columnReal(index);
    case SQLITE_TEXT:
      return statement.columnText(index);
    case SQLITE_BLOB: {
      ordered_json bytes = ordered_json::array();
      // Each byte becomes an integer 0..255, matching how tablesText writes a blob.
      for (unsigned char byte : statement.columnBlob(index)) bytes.push_back(static_cast<int>(byte));
      return bytes;
    }
    default:
      return nullptr;
  }
}

ordered_json readRow(const sqlite::Statement& statement) {
  ordered_json row = ordered_json::object();
  int count = statement.columnCount();
  // Reserving room for every column spares regrowth; repeated names leave the object with fewer
  // members than reserved.
  row.get_ref<ordered_json::object_t&>().reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    // operator[] on an existing key replaces the value where the key first appeared.
    row[statement.columnName(index)] = columnValue(statement, index);
  }
  return row;
}

}  // namespace kolvanto
