/*
 * Classifies a SQL statement by its first word: leadingKeyword skips blanks, line comments and
 * block comments, then reads the run of letters that follows, upper-cased. The two predicates
 * compare that word with fixed lists.
 */
#include "statement_text.h"

#include <array>
#include <cctype>

namespace kolvanto {

std::string leadingKeyword(std::string_view sql) {
  std::size_t at = 0;
  while (at < sql.size()) {
    if (std::isspace(static_cast<unsigned char>(sql[at]))) {
      ++at;
    } else if (sql.compare(at, 2, "--") == 0) {
      // A line comment with no line break after it means no statement follows, so the word is
      // empty.
      at = sql.find('\n', at);
      if (at == std::string_view::npos) return "";
    } else if (sql.compare(at, 2, "/*") == 0) {
      at = sql.find("*/", at + 2);
      if (at == std::string_view::npos) return "";
      at += 2;
    } else {
      break;
    }
  }
  std::string word;
  // Only letters count, so "BEGIN;" gives BEGIN and a leading digit or quote gives an empty word.
  while (at < sql.size() && std::isalpha(static_cast<unsigned char>(sql[at]))) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[at++])));
  }
  return word;
}

bool controlsTransactions(std::string_view sql) {
  static constexpr std::array<std::string_view, 6> kControl{"BEGIN",    "COMMIT",    "END",
                                                            "ROLLBACK", "SAVEPOINT", "RELEASE"};
  std::string keyword = leadingKeyword(sql);
  for (std::string_view control : kControl) {
    if (keyword == control) return true;
  }
  return false;
}

bool insertsRows(std::string_view sql) {
  std::string keyword = leadingKeyword(sql);
  return keyword == "INSERT" || keyword == "REPLACE";
}

}  // namespace kolvanto
