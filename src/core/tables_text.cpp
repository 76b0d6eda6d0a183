/*
 * Writes the rows of named tables as JSON text, laid out as the page's JSON.stringify would lay
 * them out. tablesText opens a savepoint, then appendTable runs SELECT * for each table and writes
 * each row's members with appendValue. appendValue chooses by stored type: integers and reals go
 * through appendJavaScriptNumber, text through appendJsonString, and blobs become byte arrays.
 * appendJsonString copies well-formed UTF-8 as is, checking each multi-byte sequence with
 * sequenceLength. On the first bad sequence it drops its partial output and lets nlohmann::json
 * write the whole text with replacement.
 */
#include "tables_text.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "sqlite.h"

namespace kolvanto {

namespace {

// The longest well-formed UTF-8 sequence starting at text[at], or 0 when the bytes there are
// not one (Unicode's table of well-formed byte sequences: no overlong forms, no surrogates).
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  // Reads past the end give 0, which no range below accepts, so a sequence cut short at the end of
  // the text is rejected.
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  auto within = [&](std::size_t i, unsigned low, unsigned high) { return byte(i) >= low && byte(i) <= high; };
  unsigned lead = byte(at);
  if (lead >= 0xC2 && lead <= 0xDF) return within(at + 1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // E0 needs A0..BF next, ruling out overlong forms, and ED needs 80..9F, ruling out surrogates;
    // every other lead takes 80..BF.
    unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return within(at + 1, low, high) && within(at + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // F0 needs 90..BF, ruling out overlong forms, and F4 needs 80..8F, so nothing past U+10FFFF
    // passes.
    unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return within(at + 1, low, high) && within(at + 2, 0x80, 0xBF) && within(at + 3, 0x80, 0xBF) ? 4 : 0;
  }
  // A stray continuation byte, or a lead of C0, C1 or F5..FF, is never well formed.
  return 0;
}

void appendInteger(std::string& out, std::int64_t value) {
  // The page's numbers hold integers exactly up to 2^53; beyond, it wrote the nearest double.
  constexpr std::int64_t exact = std::int64_t{1} << 53;
  // Example: 2^53 + 1 goes through the double, which rounds to 2^53, and is written as
  // 9007199254740992.
  if (value > exact || value < -exact) {
    appendJavaScriptNumber(out, static_cast<double>(value));
    return;
  }
  // Values in the range above need at most 17 characters: a sign and 16 digits.
  char buffer[24];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

void appendIndent(std::string& out, int spaces) { out.append(static_cast<std::size_t>(spaces), ' '); }

// A blob reached the page as an array of its bytes.
void appendBytes(std::string& out, const unsigned char* bytes, int size, int indent) {
  // An empty blob is written "[]" on one line, as JSON.stringify writes an empty array.
  if (size <= 0) {
    out += "[]";
    return;
  }
  out += '[';
  for (int i = 0; i < size; ++i) {
    // Each byte goes on its own line, two spaces deeper than the bracket, as the layout with
    // indent 2 requires.
    out += i ? ",\n" : "\n";
    appendIndent(out, indent + 2);
    appendInteger(out, bytes[i]);
  }
  out += '\n';
  appendIndent(out, indent);
  out += ']';
}

void appendValue(std::string& out, sqlite3_stmt* statement, int column, int indent) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      appendInteger(out, sqlite3_column_int64(statement, column));
      break;
    case SQLITE_FLOAT:
      appendJavaScriptNumber(out, sqlite3_column_double(statement, column));
      break;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      appendJsonString(out, std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
      break;
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      appendBytes(out, bytes, sqlite3_column_bytes(statement, column), indent);
      break;
    }
    // NULL, and any type code not listed, is written as null.
    default:
      out += "null";
  }
}

std::string quotedName(const std::string& table) {
  std::string quoted = "\"";
  // Doubling each quote keeps a name containing one as a single identifier: a"b becomes "a""b".
  for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + '"';
}

void appendTable(std::string& out, sqlite::Connection& connection, const std::string& table) {
  sqlite::Statement statement(connection, "SELECT * FROM " + quotedName(table));
  sqlite3_stmt* raw = statement.handle();
  int columns = statement.columnCount();
  // Column names are escaped once here rather than once for every row.
  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) {
    std::string name;
    appendJsonString(name, statement.columnName(i));
    names.push_back(std::move(name));
  }
  // The table name sits at indent 4, rows at 6 and members at 8, since the tables are members two
  // levels deep in the page's object.
  appendIndent(out, 4);
  appendJsonString(out, table);
  out += ": [";
  bool first = true;
  while (statement.step()) {
    out += first ? "\n      {" : ",\n      {";
    first = false;
    for (int i = 0; i < columns; ++i) {
      out += i ? ",\n        " : "\n        ";
      out += names[static_cast<std::size_t>(i)];
      out += ": ";
      appendValue(out, raw, i, 8);
    }
    // A table with no columns writes each of its rows as "{}".
    out += columns ? "\n      }" : "}";
  }
  // No rows gives ": []"; otherwise the closing bracket goes on its own line at indent 4.
  out += first ? "]" : "\n    ]";
}

}  // namespace

void appendJavaScriptNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";  // what the bridge sent for them, and what JSON.stringify writes
    return;
  }
  if (value == 0) {
    out += '0';  // -0 too
    return;
  }
  if (value < 0) {
    out += '-';
    value = -value;
  }
  // The shortest digits that read back as the same double, then JavaScript's layout of them.
  char buffer[40];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // For 1234.5, to_chars gives "1.2345e+03": the digits are 12345, the exponent is 3, k = 5 and n
  // = 4.
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  int k = static_cast<int>(digits.size());
  int n = exponent + 1;
  // n is where the decimal point falls after the first n digits. For example, 1e21 has n = 22 and
  // falls to exponent form "1e+21", and 1e-7 has n = -6 and is written "1e-7".
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // With digits 12345 and n = 4 this writes 1234.5.
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Example: 0.00125 gives digits 125 and n = -2, written as "0." then two zeros then 125.
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += n - 1 < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(n - 1));
  }
}

void appendJsonString(std::string& out, std::string_view text) {
  // start marks the opening quote, so the fallback can drop everything this call has written.
  std::size_t start = out.size();
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t length = sequenceLength(text, i);
      if (!length) {
        // Not UTF-8: the bridge replaced such bytes on the way to the page; do exactly as it did.
        out.resize(start);
        // Compact output that keeps non-ASCII characters as they are and writes each invalid byte
        // as U+FFFD.
        out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
      }
      // A valid sequence is copied unescaped, as JSON.stringify leaves non-ASCII characters.
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          static const char hex[] = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string tablesText(sqlite::Connection& connection, const std::vector<std::string>& tables) {
  // One picture of every table: a write cannot land between two of them.
  sqlite::Savepoint reading(connection);
  std::string out;
  // Reserving 1 MiB up front spares repeated growth of the string on large tables.
  out.reserve(1 << 20);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (i) out += ",\n";
    appendTable(out, connection, tables[i]);
  }
  // Reached only when every table was written; an exception from appendTable leaves this call
  // unmade.
  reading.release();
  return out;
}

}  // namespace kolvanto
