#pragma once

#include <string>
#include <string_view>

namespace kolvanto {

/** The first word of a statement, upper-cased, after blanks and comments. */
std::string leadingKeyword(std::string_view sql);

/** A statement that begins, ends or splits a transaction (BEGIN, COMMIT, SAVEPOINT, …). */
bool controlsTransactions(std::string_view sql);

/** An INSERT or REPLACE: its lastInsertId names the row it added. */
bool insertsRows(std::string_view sql);

}  // namespace kolvanto
