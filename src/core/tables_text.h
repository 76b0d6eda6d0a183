#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kolvanto {

namespace sqlite {
class Connection;
}

/**
 * Every row of the named tables as the page's JSON.stringify(…, null, 2) writes them as members
 * of an object two levels deep: `    "table": [ {row}, … ]`, the tables joined by ",\n", no
 * leading or trailing line break. A row's members come in its table's column order; values are
 * written as the page would write what it read over the bridge: integers and reals as JavaScript
 * numbers, texts escaped as JSON.stringify escapes them (bytes that are not UTF-8 replaced as
 * the bridge replaces them), blobs as arrays of bytes. The tables are read in one read
 * transaction (a savepoint inside one already open).
 */
std::string tablesText(sqlite::Connection& connection, const std::vector<std::string>& tables);

/** A number as JavaScript's Number.prototype.toString writes it; NaN and infinities as null. */
void appendJavaScriptNumber(std::string& out, double value);

/** A text as JSON.stringify writes it, quotes included. */
void appendJsonString(std::string& out, std::string_view text);

}  // namespace kolvanto
