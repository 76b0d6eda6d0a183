/*
 * Checks the helpers that write table contents in the page's JSON form: numbers as the page writes
 * them, strings escaped as JSON.stringify escapes them, and whole tables as indented members of
 * name and rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "sqlite.h"
#include "tables_text.h"

namespace kolvanto::testing {
namespace {

struct NumberCase {
  double value;
  const char* written;  // what JavaScript's String(value) gives
};

class JavaScriptNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(JavaScriptNumberTest, IsWrittenAsThePageWritesIt) {
  std::string out;
  appendJavaScriptNumber(out, GetParam().value);
  EXPECT_EQ(out, GetParam().written);
}

// Integers drop their fraction and -0 prints as 0. Plain digits last up to 1e20, and exponent form
// starts at 1e21; small numbers keep plain digits down to 0.000001 and switch at 1e-7. Infinity is
// written as null. The literal 9007199254740993.0 is already 2^53 as a double, so it prints ending
// in 992, and 0.1 + 0.2 shows the shortest digits that round-trip.
INSTANTIATE_TEST_SUITE_P(Numbers, JavaScriptNumberTest,
                         ::testing::Values(NumberCase{0.1, "0.1"}, NumberCase{123.456, "123.456"},
                                           NumberCase{-2.5, "-2.5"}, NumberCase{-0.0, "0"}, NumberCase{3.0, "3"},
                                           NumberCase{1e20, "100000000000000000000"}, NumberCase{1e21, "1e+21"},
                                           NumberCase{1.25e22, "1.25e+22"}, NumberCase{0.000001, "0.000001"},
                                           NumberCase{1.5e-7, "1.5e-7"}, NumberCase{1e-7, "1e-7"},
                                           NumberCase{5e-324, "5e-324"},
                                           NumberCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                                           NumberCase{9007199254740993.0, "9007199254740992"},
                                           NumberCase{std::numeric_limits<double>::infinity(), "null"},
                                           NumberCase{0.1 + 0.2, "0.30000000000000004"}));

struct TextCase {
  std::string value;
  std::string written;
};

class JsonStringTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonStringTest, EscapesOnlyWhatJsonStringifyEscapes) {
  std::string out;
  appendJsonString(out, GetParam().value);
  EXPECT_EQ(out, GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonStringTest,
                         ::testing::Values(TextCase{"a\"b\\c", R"("a\"b\\c")"},
                                           TextCase{"a\nb\tc\r\b\f", R"("a\nb\tc\r\b\f")"},
                                           TextCase{std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
                                           TextCase{"Élan’s … € 🌾 /", "\"Élan’s … € 🌾 /\""},
                                           // Bytes that are not UTF-8 became U+FFFD on the way to the page.
                                           TextCase{"a\xff"
                                                    "b",
                                                    "\"a\xEF\xBF\xBD"
                                                    "b\""},
                                           TextCase{"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}));

// Columns come in declared order, numbers as the page writes them, NULL as null and blobs as lists
// of byte values. The largest 64-bit integer comes out as its nearest double, 9223372036854776000.
// Tables are joined by a comma and newline with no trailing newline, and an empty table gives [].
TEST(TablesText, WritesRowsInColumnOrderAndEmptyTablesAsEmptyLists) {
  sqlite::Connection db = sqlite::Connection::inMemory();
  db.executeScript(
      "CREATE TABLE a(id INTEGER PRIMARY KEY, name TEXT, amount, data BLOB);"
      "CREATE TABLE b(x);"
      "INSERT INTO a VALUES(1,'Vary',2.5,X'00FF');"
      "INSERT INTO a VALUES(9223372036854775807,NULL,-7,X'');");
  EXPECT_EQ(tablesText(db, {"a", "b"}),
            "    \"a\": [\n"
            "      {\n"
            "        \"id\": 1,\n"
            "        \"name\": \"Vary\",\n"
            "        \"amount\": 2.5,\n"
            "        \"data\": [\n"
            "          0,\n"
            "          255\n"
            "        ]\n"
            "      },\n"
            "      {\n"
            "        \"id\": 9223372036854776000,\n"
            "        \"name\": null,\n"
            "        \"amount\": -7,\n"
            "        \"data\": []\n"
            "      }\n"
            "    ],\n"
            "    \"b\": []");
  // The connection is back in autocommit, so the read leaves no transaction open.
  EXPECT_TRUE(db.autocommit());
}

TEST(TablesText, RefusesATableThatDoesNotExist) {
  sqlite::Connection db = sqlite::Connection::inMemory();
  EXPECT_THROW(tablesText(db, {"absent"}), std::exception);
  // Even when it throws, tablesText leaves no transaction open.
  EXPECT_TRUE(db.autocommit());
}

}  // namespace
}  // namespace kolvanto::testing
