/*
 * Tests the bridge that turns the page's JSON call bodies into database commands, working over the
 * shared test fixture's service. Each call goes in as a body string and comes back as one
 * BridgeAnswer, whose toJson text is either {"ok": result} or {"err": text}. The suites cover the
 * four commands, and how malformed or oversized bodies are refused while later calls still work.
 * They also cover how JSON numbers and other values are bound to statements, and which rows member
 * counts when it is read apart from the rest of the call. Tests that need tables call load()
 * first; DatabaseFailuresTravelAsText does not, so its select meets an unloaded database.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "bridge.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

// Adds a bridge over the fixture's service_, and a call() that waits for the answer.
class BridgeTest : public ServiceTest {
 protected:
  BridgeAnswer call(const std::string& body) {
    // awaitAnswer receives the posting step as a lambda and returns the single answer handed to
    // the callback.
    return awaitAnswer([&](AnswerCallback done) { bridge_.call(body, std::move(done)); });
  }
  // Base classes are built before members, so the fixture's service_ exists when the bridge is
  // built from it, and the bridge is destroyed first.
  Bridge bridge_{service_};
};

TEST_F(BridgeTest, RunsTheFourCommands) {
  // db_load answers with the connection string it opened.
  EXPECT_EQ(call(R"j({"cmd":"db_load","args":{"db":"sqlite:budget_familial.db"}})j").toJson(),
            R"j({"ok":"sqlite:budget_familial.db"})j");
  // The values bind to the ? placeholders in order: name, then color.
  EXPECT_EQ(call(R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db",
                 "query":"INSERT INTO projects (name, color) VALUES (?, ?)","values":["Famille","#123456"]}})j")
                .toJson(),
            R"j({"ok":[1,1]})j");
  // Rows come back as objects keyed by column name; archived comes back as 0 although the insert
  // did not set it.
  EXPECT_EQ(call(R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db",
                 "query":"SELECT id, name, color, archived FROM projects WHERE id = ?","values":[1]}})j")
                .toJson(),
            R"j({"ok":[{"id":1,"name":"Famille","color":"#123456","archived":0}]})j");
  // db_close needs no db argument and answers true.
  EXPECT_EQ(call(R"j({"cmd":"db_close","args":{}})j").toJson(), R"j({"ok":true})j");
}

TEST_F(BridgeTest, RunsOneStatementForEachRow) {
  ASSERT_TRUE(load().ok);
  // rows runs the statement once for each inner array; after these two inserts into an empty table
  // the answer is [2,2], where a single insert gave [1,1].
  EXPECT_EQ(call(R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db",
                 "query":"INSERT INTO projects (name, description) VALUES (?, ?)","rows":[["Un","a"],["Deux","b"]]}})j")
                .toJson(),
            R"j({"ok":[2,2]})j");
  // Both rows were written, in the order they were given.
  EXPECT_EQ(call(R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db",
                 "query":"SELECT name, description FROM projects ORDER BY id","values":[]}})j")
                .toJson(),
            R"j({"ok":[{"name":"Un","description":"a"},{"name":"Deux","description":"b"}]})j");
}

TEST_F(BridgeTest, DatabaseFailuresTravelAsText) {
  // A select before any db_load is refused, and the refusal names the connection.
  EXPECT_EQ(call(R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT 1","values":[]}})j")
                .toJson(),
            R"j({"err":"database sqlite:budget_familial.db not loaded"})j");
  // A connection string that is not sqlite: is refused, with the whole string echoed back.
  EXPECT_EQ(call(R"j({"cmd":"db_load","args":{"db":"mysql:x"}})j").toJson(),
            R"j({"err":"invalid connection url: mysql:x"})j");
}

// One malformed call: its test name, its body and the exact refusal text.
struct DecodingCase {
  const char* name;
  const char* body;
  const char* error;
};

// The bridge fixture with a DecodingCase parameter; each case's name becomes its test name.
class BridgeDecoding : public BridgeTest, public ::testing::WithParamInterface<DecodingCase> {};

TEST_P(BridgeDecoding, AnswersOnceWithText) {
  ASSERT_TRUE(load().ok);
  std::atomic<int> answers{0};
  BridgeAnswer last;
  // bridge_.call is used directly, not call(), so every answer is counted, not just the first; the
  // counter is atomic because the answer may come from the worker thread.
  bridge_.call(GetParam().body, [&](BridgeAnswer answer) {
    last = std::move(answer);
    ++answers;
  });
  // A count of 0 also shows that no case wrote a project, including the cases whose first rows
  // were valid.
  EXPECT_EQ(count("projects"), 0);  // waits for the worker, so every answer is in
  EXPECT_EQ(answers.load(), 1);
  EXPECT_FALSE(last.ok);
  // The whole refusal text is fixed for these cases, not just its start.
  EXPECT_EQ(last.error, GetParam().error);
}

// The cases fix the order of checks: the body must parse as JSON before its shape is read, and cmd
// and args are checked before any argument, each command naming the argument it rejects. rows
// together with values is refused before the bad row "B" is looked at, and a repeated rows member
// counts by its last value. Rows read apart still fail on a broken body, a lone surrogate or a
// number beyond double range, and db_load ignores rows. seq must be a whole number from 0, given
// only with unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeDecoding,
    ::testing::Values(
        DecodingCase{"NotJson", "{\"cmd\":", "invalid bridge call: the body is not valid JSON"},
        DecodingCase{"InvalidUtf8", "{\"cmd\":\"db_load\",\"args\":{\"db\":\"\xFF\"}}",
                     "invalid bridge call: the body is not valid JSON"},
        DecodingCase{"NotAnObject", "[1,2]", "invalid bridge call: expected an object with cmd and args"},
        DecodingCase{"NoCommand", R"j({"args":{}})j", "invalid bridge call: cmd must be a string"},
        DecodingCase{"CommandNotAString", R"j({"cmd":7,"args":{}})j", "invalid bridge call: cmd must be a string"},
        DecodingCase{"ArgsNotAnObject", R"j({"cmd":"db_load","args":"x"})j",
                     "invalid bridge call: args must be an object"},
        DecodingCase{"UnknownCommand", R"j({"cmd":"fs_read","args":{}})j", "unknown command: fs_read"},
        DecodingCase{"LoadWithoutDb", R"j({"cmd":"db_load","args":{}})j", "db_load: argument db must be a string"},
        DecodingCase{"DbNotAString", R"j({"cmd":"db_select","args":{"db":1,"query":"SELECT 1","values":[]}})j",
                     "db_select: argument db must be a string"},
        DecodingCase{"QueryNotAString",
                     R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":["x"],"values":[]}})j",
                     "db_execute: argument query must be a string"},
        DecodingCase{
            "ValuesNotAnArray",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","values":"A"}})j",
            "db_execute: argument values must be an array"},
        DecodingCase{"ValuesMissing",
                     R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT 1"}})j",
                     "db_select: argument values must be an array"},
        DecodingCase{
            "RowNotAnArray",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"],"B"]}})j",
            "db_execute: every row must be an array of values"},
        DecodingCase{
            "RowsAndValues",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]],"values":[]}})j",
            "db_execute: give values or rows, not both"},
        // The first row is undone with the refused one.
        DecodingCase{
            "RowRefusedAfterAnother",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"],[]]}})j",
            "the statement takes 1 values but 0 were given"},
        DecodingCase{
            "SequenceBelowZero",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]],"unit":"u","seq":-1}})j",
            "db_execute: argument seq must be a whole number from 0"},
        DecodingCase{
            "SequenceNotWhole",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]],"unit":"u","seq":1.5}})j",
            "db_execute: argument seq must be a whole number from 0"},
        DecodingCase{
            "SequenceOutsideAUnit",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]],"seq":0}})j",
            "db_execute: only a unit's calls carry seq"},
        DecodingCase{
            "RowAnObject",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"],{"r":[["B"]]}]}})j",
            "db_execute: every row must be an array of values"},
        DecodingCase{
            "RowsANumber",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":5}})j",
            "db_execute: argument rows must be an array"},
        DecodingCase{
            "RowsRepeatedAsAnObject",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]],"rows":{}}})j",
            "db_execute: argument rows must be an array"},
        DecodingCase{
            "RowsAndValuesAfterThem",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"],"B"],"values":[]}})j",
            "db_execute: give values or rows, not both"},
        DecodingCase{
            "RowsThenBrokenJson",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]]})j",
            "invalid bridge call: the body is not valid JSON"},
        DecodingCase{
            "RowWithLoneSurrogate",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["\udc00"]]}})j",
            "invalid bridge call: the body is not valid JSON"},
        DecodingCase{
            "RowWithNumberBeyondDouble",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[[-1e309]]}})j",
            "invalid bridge call: the body is not valid JSON"},
        DecodingCase{"RowsOfACommandWithoutRows", R"j({"cmd":"db_load","args":{"rows":[["A"]]}})j",
                     "db_load: argument db must be a string"},
        DecodingCase{"RowsThatEndTheTransaction",
                     R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"COMMIT","rows":[[]]}})j",
                     "a statement run for each row may not begin or end transactions"},
        DecodingCase{"CloseWithNumber", R"j({"cmd":"db_close","args":{"db":5}})j",
                     "db_close: argument db must be a string"}),
    [](const auto& info) { return std::string(info.param.name); });

// Column order follows the SELECT, z before a, and text that is not valid UTF-8 still travels:
// x'ff41' cast to text is byte 0xFF then 'A', and the answer carries U+FFFD followed by A.
TEST_F(BridgeTest, RowsKeepTheirColumnOrderAndInvalidTextStillTravels) {
  ASSERT_TRUE(load().ok);
  BridgeAnswer answer = call(callBody("db_select", {{"db", kConnection},
                                                    {"query", "SELECT 1 AS z, CAST(x'ff41' AS TEXT) AS a"},
                                                    {"values", ordered_json::array()}}));
  ASSERT_TRUE(answer.ok) << answer.error;
  // The expected text is split after the escapes so that the 'A' is not read as a further hex
  // digit of \xBD.
  EXPECT_EQ(answer.toJson(),
            "{\"ok\":[{\"z\":1,\"a\":\"\xEF\xBF\xBD"
            "A\"}]}");
}

// Bad input from the page: each call is refused with a text, and the service keeps answering.
struct BadInputCase {
  const char* name;
  // Called inside the test, so the largest bodies are built only when their own case runs.
  std::string (*body)();
  // Compared as a prefix, because several refusals go on past the part the test fixes.
  const char* errorStart;
};

// nested(2) gives "[[1]]"; inner takes the place of the 1.
std::string nested(std::size_t depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}
// query is pasted into the JSON without escaping, so it must hold no double quote or backslash;
// values must already be JSON text.
std::string executeBody(const std::string& query, const std::string& values) {
  return R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":")j" + query + R"j(","values":)j" +
         values + "}}";
}

// The bridge fixture with a BadInputCase parameter.
class BridgeBadInput : public BridgeTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BridgeBadInput, IsRefusedWithTextAndTheNextCallAnswers) {
  ASSERT_TRUE(load().ok);
  BridgeAnswer refused = call(GetParam().body());
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.error.empty());
  // rfind from position 0 can only match at the very start, so this checks that the refusal begins
  // with errorStart.
  EXPECT_EQ(refused.error.rfind(GetParam().errorStart, 0), 0u) << refused.error;
  // The answer itself is JSON the page can read.
  EXPECT_FALSE(ordered_json::parse(refused.toJson(), nullptr, false).is_discarded());

  // This insert must succeed and be the only project, so the refused call changed nothing,
  // TwoStatements' DELETE and DROP included.
  BridgeAnswer next = call(executeBody("INSERT INTO projects (name) VALUES (?)", R"(["Après"])"));
  ASSERT_TRUE(next.ok) << next.error;
  EXPECT_EQ(count("projects"), 1);
}

// Empty text, trailing text, single quotes, NaN, 1e309 and a lone high surrogate all fail as JSON,
// while values given as an object fails on the argument's type. TooFewValues and TwoStatements are
// refused on the statement's parameter count and on the one-statement rule. DeepButUnclosed is
// refused for its depth, not as broken JSON, because the depth limit is reached before the missing
// closers. OversizedBody's string alone is kMaxBody long, so the whole body is over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeBadInput,
    ::testing::Values(
        BadInputCase{"Empty", [] { return std::string(); }, "invalid bridge call: the body is not valid JSON"},
        BadInputCase{"TrailingGarbage", [] { return std::string(R"j({"cmd":"db_close","args":{}} x)j"); },
                     "invalid bridge call: the body is not valid JSON"},
        BadInputCase{"SingleQuotes", [] { return std::string("{'cmd':'db_close'}"); },
                     "invalid bridge call: the body is not valid JSON"},
        BadInputCase{"NaNLiteral", [] { return executeBody("SELECT ?", "[NaN]"); },
                     "invalid bridge call: the body is not valid JSON"},
        BadInputCase{"NumberBeyondDouble", [] { return executeBody("SELECT ?", "[1e309]"); },
                     "invalid bridge call: the body is not valid JSON"},
        BadInputCase{"LoneSurrogateEscape", [] { return executeBody("SELECT ?", R"(["\ud800"])"); },
                     "invalid bridge call: the body is not valid JSON"},
        BadInputCase{"CommandAnArray", [] { return std::string(R"j({"cmd":["db_load"],"args":{}})j"); },
                     "invalid bridge call: cmd must be a string"},
        BadInputCase{"ValuesAnObject", [] { return executeBody("SELECT ?", R"({"0":1})"); },
                     "db_execute: argument values must be an array"},
        BadInputCase{"TooFewValues", [] { return executeBody("SELECT ?, ?", "[1]"); },
                     "the statement takes 2 values but 1 were given"},
        BadInputCase{"TwoStatements", [] { return executeBody("DELETE FROM projects; DROP TABLE projects", "[]"); },
                     "a query must hold exactly one SQL statement"},
        BadInputCase{"UnknownCommandWithArguments",
                     [] { return std::string(R"j({"cmd":"shell_exec","args":{"program":"rm"}})j"); },
                     "unknown command: shell_exec"},
        BadInputCase{"SumBeyondSixtyFourBits",
                     [] {
                       // CAST turns the bound number into an integer, so SUM adds integers:
                       // 9223372036854775807 + 1 is past the 64-bit range, and SQLite reports
                       // integer overflow.
                       return executeBody(
                           "SELECT SUM(v) FROM (SELECT 9223372036854775807 AS v UNION ALL SELECT CAST(? AS INTEGER))",
                           "[1]");
                     },
                     "error returned from database: (code: 1) integer overflow"},
        BadInputCase{"DeepArraysAsTheBody", [] { return nested(100000); }, "invalid bridge call: nested deeper than"},
        BadInputCase{"DeepArraysAsAValue", [] { return executeBody("SELECT ?", "[" + nested(100000) + "]"); },
                     "invalid bridge call: nested deeper than"},
        BadInputCase{"DeepObjectsAsAValue",
                     [] {
                       // Builds 100000 objects nested through the key "a", around a 1, closed by
                       // as many braces.
                       std::string value;
                       for (int i = 0; i < 100000; ++i) value += R"({"a":)";
                       value += "1" + std::string(100000, '}');
                       return executeBody("SELECT ?", "[" + value + "]");
                     },
                     "invalid bridge call: nested deeper than"},
        BadInputCase{"DeepButUnclosed", [] { return std::string(200000, '['); },
                     "invalid bridge call: nested deeper than"},
        BadInputCase{"MoreValuesThanDecodingMayHold",
                     [] {
                       // kMaxValues copies of "0," plus a last 0 make kMaxValues + 1 values, one
                       // past the limit; the reserve allows two characters for each copy.
                       std::string many;
                       many.reserve(Bridge::kMaxValues * 2);
                       for (std::size_t i = 0; i < Bridge::kMaxValues; ++i) many += "0,";
                       return executeBody("SELECT ?", "[" + many + "0]");
                     },
                     "invalid bridge call: more than"},
        BadInputCase{"OversizedBody",
                     [] { return executeBody("SELECT ?", "[\"" + std::string(Bridge::kMaxBody, 'x') + "\"]"); },
                     "invalid bridge call: the body is larger than"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first value is bound as its JSON text, the second as plain text.
TEST_F(BridgeTest, NestingWithinTheLimitIsBoundAsItsJsonText) {
  ASSERT_TRUE(load().ok);
  // Brackets inside strings are text, not nesting.
  std::string brackets(Bridge::kMaxDepth * 2, '[');
  // Depth counts the body object, args and the values array, so nested(kMaxDepth - 4) reaches
  // kMaxDepth - 1 levels in all.
  BridgeAnswer answer = call(
      R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT ? AS v, ? AS s","values":[)j" +
      nested(Bridge::kMaxDepth - 4) + ",\"" + brackets + "\"]}}");
  ASSERT_TRUE(answer.ok) << answer.error;
  // A nested array comes back as its compact JSON text, the same string nested() built.
  EXPECT_EQ(answer.result[0]["v"], nested(Bridge::kMaxDepth - 4));
  EXPECT_EQ(answer.result[0]["s"], brackets);
}

TEST_F(BridgeTest, ABodyJustUnderTheLimitIsServed) {
  ASSERT_TRUE(load().ok);
  // 8u << 20 is 8,388,608 characters; with the call wrapped around it, the body must still fit
  // under kMaxBody.
  std::string text(8u << 20, 'x');
  BridgeAnswer answer = call(executeBody("INSERT INTO settings (key, value) VALUES ('note', ?)", "[\"" + text + "\"]"));
  ASSERT_TRUE(answer.ok) << answer.error;
  // length counts the characters stored, so this shows the whole text arrived.
  EXPECT_EQ(rows("SELECT length(value) AS n FROM settings")[0]["n"], 8 << 20);
}

// Numbers at the edges of what JSON and doubles hold are bound as REAL, never wrapped or clipped.
struct NumberCase {
  const char* name;
  const char* json;
  // What typeof reports for the bound parameter.
  const char* type;
  // The value as the answer's JSON prints it.
  const char* answered;
};

// The bridge fixture with a NumberCase parameter.
class BridgeNumbers : public BridgeTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(BridgeNumbers, AreBoundAsRealAndComeBackAsNumbers) {
  ASSERT_TRUE(load().ok);
  // ?1 used twice binds one value to both columns, so the type and the value come from the same
  // binding.
  BridgeAnswer answer = call(
      R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT typeof(?1) AS t, ?1 AS v","values":[)j" +
      std::string(GetParam().json) + "]}}");
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.result[0]["t"], GetParam().type);
  EXPECT_EQ(answer.result[0]["v"].dump(), GetParam().answered);
}

// -0 comes back as 0.0 while -0.0 keeps its sign. 2^63 and 2^64 lie past the 64-bit range and come
// back rounded to the nearest double, and 5e-324 is the smallest positive double, kept exact.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeNumbers,
    ::testing::Values(NumberCase{"Largest", "1e308", "real", "1e+308"}, NumberCase{"NegativeZero", "-0", "real", "0.0"},
                      NumberCase{"NegativeZeroReal", "-0.0", "real", "-0.0"},
                      NumberCase{"TwoToThe63", "9223372036854775808", "real", "9.223372036854776e+18"},
                      NumberCase{"TwoToThe64", "18446744073709551616", "real", "1.8446744073709552e+19"},
                      NumberCase{"MinusTwoToThe63", "-9223372036854775808", "real", "-9.223372036854776e+18"},
                      NumberCase{"Tiny", "5e-324", "real", "5e-324"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, HugeAmountsStayRealInIntegerColumns) {
  ASSERT_TRUE(load().ok);
  // Project 1, for the rows' project_id.
  insert("INSERT INTO projects (name) VALUES ('P')");
  // Each amount is beyond the 64-bit integer range (1e308, 2^63, 2^64), so the integer column
  // cannot turn the bound REAL into an integer without loss, and the value stays real.
  for (const char* amount : {"1e308", "9223372036854775808", "18446744073709551616"}) {
    BridgeAnswer answer = call(
        executeBody("INSERT INTO income_sources (project_id, date, label, amount) VALUES (1, '2025-01-01', 'x', ?)",
                    std::string("[") + amount + "]"));
    ASSERT_TRUE(answer.ok) << amount << ": " << answer.error;
  }
  // DISTINCT folds the three rows into one, so a single row reading real means all three stayed
  // real.
  EXPECT_EQ(rows("SELECT DISTINCT typeof(amount) AS t FROM income_sources"), ordered_json::parse(R"([{"t":"real"}])"));
}

// A value sent in a row is stored as the same value sent alone: the rows are read apart from
// the rest of the call, the single values as a tree.
struct RowValueCase {
  const char* name;
  const char* json;
};

// The bridge fixture with a RowValueCase parameter.
class BridgeRowValues : public BridgeTest, public ::testing::WithParamInterface<RowValueCase> {};

TEST_P(BridgeRowValues, AreStoredAsTheSameValueSentAlone) {
  ASSERT_TRUE(load().ok);
  // Columns with no declared type keep each value as it was bound, so typeof and quote show the
  // binding itself.
  run("CREATE TABLE kept (n INTEGER PRIMARY KEY, v, w)");
  std::string value = GetParam().json;
  // The value goes first in row 1 and second in row 2, so both positions in a row are read.
  BridgeAnswer written = call(
      R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO kept (v, w) VALUES (?, ?)","rows":[[)j" +
      value + ",0],[\"x\"," + value + "]]}}");
  ASSERT_TRUE(written.ok) << written.error;
  EXPECT_EQ(written.result, ordered_json::parse("[2,2]"));

  // The same value sent alone in values gives the reference typeof and quote.
  BridgeAnswer alone = call(
      R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT typeof(?1) AS t, quote(?1) AS q","values":[)j" +
      value + "]}}");
  ASSERT_TRUE(alone.ok) << alone.error;
  EXPECT_EQ(rows("SELECT typeof(v) AS t, quote(v) AS q FROM kept WHERE n = 1"), alone.result);
  EXPECT_EQ(rows("SELECT typeof(w) AS t, quote(w) AS q FROM kept WHERE n = 2"), alone.result);
}

// Integers past 2^53, 2^63 and 2^64 check that a row gets the same type and rounding as a single
// value. The text cases cover escapes, surrogate pairs, raw UTF-8 and an escaped NUL. Arrays and
// objects, one with a repeated key, must be stored as the same JSON text either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeRowValues,
    ::testing::Values(RowValueCase{"Null", "null"}, RowValueCase{"True", "true"}, RowValueCase{"False", "false"},
                      RowValueCase{"Integer", "250000"}, RowValueCase{"NegativeInteger", "-42"},
                      RowValueCase{"BeyondTwoToThe53", "9007199254740993"},
                      RowValueCase{"TwoToThe63", "9223372036854775808"},
                      RowValueCase{"MinusTwoToThe63", "-9223372036854775808"},
                      RowValueCase{"BeyondTwoToThe64", "184467440737095516160"}, RowValueCase{"NotWhole", "1234.5"},
                      RowValueCase{"Exponent", "2.5e-3"}, RowValueCase{"NegativeZero", "-0.0"},
                      RowValueCase{"Tiny", "5e-324"}, RowValueCase{"Largest", "1.7976931348623157e308"},
                      RowValueCase{"Text", R"("Riz")"}, RowValueCase{"EmptyText", R"("")"},
                      RowValueCase{"Escapes", R"("l\u2019\u00e9t\u00e9 \"chaud\"\\\n\t\/")"},
                      RowValueCase{"SurrogatePair", R"("\ud83c\udf3e \uD83D\uDE00")"},
                      RowValueCase{"RawUtf8", "\"Fianarantsoa \xE2\x82\xAC \xF0\x9F\x8C\xBE\""},
                      RowValueCase{"NulEscape", R"("a\u0000b")"}, RowValueCase{"EmptyArray", "[]"},
                      RowValueCase{"EmptyObject", "{}"}, RowValueCase{"NestedArray", R"([1,[2.5,"x",null],true])"},
                      RowValueCase{"Object", R"({"z":1,"a":[false,{"k":"\u00e9"}]})"},
                      RowValueCase{"ObjectWithARepeatedKey", R"({"a":1,"b":2,"a":3})"},
                      RowValueCase{"ArrayOfObjects", R"([{"rows":[[1]]},{"args":{}}])"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the top-level args' rows are read apart, and like any member, the last one given wins.
struct RowsPlacementCase {
  const char* name;
  const char* body;
  const char* names;  // the projects' names afterwards, in order
};

// The bridge fixture with a RowsPlacementCase parameter.
class BridgeRowsPlacement : public BridgeTest, public ::testing::WithParamInterface<RowsPlacementCase> {};

// The project names, joined in id order, show which rows member, if any, was run.
TEST_P(BridgeRowsPlacement, WritesWhatTheLastMembersSay) {
  ASSERT_TRUE(load().ok);
  BridgeAnswer answer = call(GetParam().body);
  ASSERT_TRUE(answer.ok) << answer.error;
  std::string names;
  for (const ordered_json& row : rows("SELECT name FROM projects ORDER BY id")) {
    // Joins with commas, so "A,B" means A was written before B, and an empty string means nothing
    // was written.
    names += (names.empty() ? "" : ",") + row["name"].get<std::string>();
  }
  EXPECT_EQ(names, GetParam().names);
}

// Only a rows member directly inside the last args counts. Repeated rows or args take the last
// one, and a null rows gives way to values. rows nested deeper in args, or placed beside args at
// the top, is ignored. Member order does not matter, and an empty rows succeeds without writing
// anything.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeRowsPlacement,
    ::testing::Values(
        RowsPlacementCase{
            "RowsRepeated",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]],"rows":[["B"],["C"]]}})j",
            "B,C"},
        RowsPlacementCase{
            "RowsThenNullAndValues",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]],"rows":null,"values":["V"]}})j",
            "V"},
        RowsPlacementCase{
            "ArgsRepeated",
            R"j({"cmd":"db_execute","args":{"rows":[["A"]]},"args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","values":["V"]}})j",
            "V"},
        RowsPlacementCase{
            "RowsDeeperInArgs",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","values":["V"],"more":{"rows":[["A"]]}}})j",
            "V"},
        RowsPlacementCase{
            "RowsInsideALaterArgument",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]],"more":{"rows":[["B"]]}}})j",
            "A"},
        RowsPlacementCase{
            "RowsInALaterMemberBesideArgs",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[["A"]]},"more":{"rows":[["B"]]}})j",
            "A"},
        RowsPlacementCase{
            "RowsBesideArgs",
            R"j({"rows":[["A"]],"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","values":["V"]}})j",
            "V"},
        RowsPlacementCase{
            "RowsBeforeTheOtherArguments",
            R"j({"args":{"rows":[["A"],["B"]],"query":"INSERT INTO projects (name) VALUES (?)","db":"sqlite:budget_familial.db"},"cmd":"db_execute"})j",
            "A,B"},
        RowsPlacementCase{
            "NoRows",
            R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","rows":[]}})j",
            ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolvanto::testing
