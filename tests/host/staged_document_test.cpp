/*
 * Checks how a staged backup file becomes batched SQL inserts, and how those batches are then run
 * through the bridge. The parameterised cases wrap a document in a stage call and feed it to
 * stageDocument with a sink that collects each StagedCall. They compare a text rendering of the
 * calls, or of the refusal. The service tests go further: a stage call registers a file under an
 * id, and db_execute_staged writes one call by its index. Execute calls made before the file is
 * read wait on their own threads until it is staged, refused or discarded.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "bridge.h"
#include "staged_document.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

using nlohmann::ordered_json;

// Tables the stage call declares, in the order problems are looked for: projects with an integer
// id, an unchecked name and a date, then settings, whose columns carry no check.
constexpr const char* kTables =
    R"j([{"name":"projects","columns":[{"name":"id","check":"integer"},{"name":"name","check":null},)j"
    R"j({"name":"start_date","check":"date"}]},{"name":"settings","columns":[{"name":"key"},{"name":"value"}]}])j";

// Appends the args member to kStageDocumentPrefix and closes both the args and the outer object.
// The document text is spliced in raw, so a document with extra closing braces or trailing members
// changes the shape of the whole call and is reported as notJson.
std::string stageCall(const std::string& document, const std::string& id = "f1", const std::string& tables = kTables) {
  return std::string(kStageDocumentPrefix) + R"j("args":{"id":")j" + id + R"j(","tables":)j" + tables +
         R"j(,"document":)j" + document + "}}";
}

// Wraps row data in the backup envelope with the application marker and version 3. Problem cases
// that need another marker or shape skip it and write the whole document themselves.
std::string backup(const std::string& data) {
  return R"j({"application":"Kolvanto","version":3,"data":)j" + data + "}";
}

// Each call handed over as "SQL | row | row", each row's values as JSON text (null, numbers,
// "texts"), then the total; or the problem alone.
std::string callsOf(const std::string& body) {
  // Calls are kept in the order the sink receives them; the sink returns true to accept each one.
  std::vector<StagedCall> calls;
  // The first callback takes a string and is ignored here, since only the calls matter to the
  // rendering.
  StageSink sink{[](const std::string&) {},
                 [&](StagedCall call) {
                   calls.push_back(std::move(call));
                   return true;
                 }};
  StageResult result = stageDocument(body, 16, sink);
  // Any StageProblem replaces the whole rendering, so a refused file shows no partial calls.
  if (auto* problem = std::get_if<StageProblem>(&result)) return "problem " + problem->dump();
  // A successful result holds the count of rows read. It can exceed the rows rendered, because
  // empty rows count but produce no call.
  std::string text = "total " + std::to_string(std::get<std::size_t>(result));
  for (const StagedCall& call : calls) {
    text += "\n" + call.sql;
    for (std::size_t row = 0; row < call.rows.rowCount(); ++row) {
      text += " |";
      // Values print in the column order of the call's SQL. Only the Null, Real and Text kinds are
      // rendered, and numbers go through ordered_json's double form, so an id of 1 prints as 1.0.
      for (const RowValues::Value& value : call.rows.row(row)) {
        if (value.kind == RowValues::Kind::Null) text += " null";
        if (value.kind == RowValues::Kind::Real) text += " " + ordered_json(value.real).dump();
        if (value.kind == RowValues::Kind::Text) text += " " + ordered_json(std::string(call.rows.text(value))).dump();
      }
    }
  }
  return text;
}

// One parameterised case: a test name, the document placed inside the stage call, and the
// rendering callsOf must produce.
struct StageCase {
  const char* name;
  std::string document;
  std::string expected;
};

class StagedDocument : public ::testing::TestWithParam<StageCase> {};

// Each document goes through stageCall with the default id and tables, so the expectations depend
// on kTables' column checks and table order.
TEST_P(StagedDocument, ReadsTheFileAsThePageWould) {
  EXPECT_EQ(callsOf(stageCall(GetParam().document)), GetParam().expected);
}

// Cases that stage successfully. Rows follow the file's order of tables, and consecutive rows with
// the same columns share one call, as the two settings rows of the other-values case do. A
// repeated key keeps its first position but takes the last value. Empty rows are counted but not
// written, and a null table, unlisted tables and unlisted members are ignored. Booleans and
// objects become JSON text, and integer columns accept integral reals such as 3.0 and
// -9007199254740991.
INSTANTIATE_TEST_SUITE_P(
    Rows, StagedDocument,
    ::testing::Values(
        StageCase{"RowsInTheFilesOrderOneCallPerRunOfColumns",
                  backup(R"j({"settings":[{"key":"theme","value":"clair"}],"projects":[{"id":1,"name":"Foyer"},)j"
                         R"j({"id":2,"name":"Été ’25","start_date":"2024-02-29"}]})j"),
                  "total 3\n"
                  R"j(INSERT INTO "settings" ("key","value") VALUES (?,?) | "theme" "clair")j"
                  "\n"
                  R"j(INSERT INTO "projects" ("id","name") VALUES (?,?) | 1.0 "Foyer")j"
                  "\n"
                  R"j(INSERT INTO "projects" ("id","name","start_date") VALUES (?,?,?) | 2.0 "Été ’25" "2024-02-29")j"},
        StageCase{"RepeatedNamesKeepTheirPlaceAndTakeTheLastValue",
                  backup(R"j({"projects":[{"name":"a","id":1,"name":"b"}]})j"),
                  "total 1\n"
                  R"j(INSERT INTO "projects" ("name","id") VALUES (?,?) | "b" 1.0)j"},
        StageCase{"EmptyRowsCountButAreNotWritten", backup(R"j({"projects":[{},{"id":1}],"settings":null})j"),
                  "total 2\n"
                  R"j(INSERT INTO "projects" ("id") VALUES (?) | 1.0)j"},
        StageCase{"OtherTablesAndMembersAreLeftAside",
                  R"j({"data":{"autre":[{"x":1}],"projects":[{"id":1}]},"extra":{"a":[1]},"application":"Kolvanto"})j",
                  "total 1\n"
                  R"j(INSERT INTO "projects" ("id") VALUES (?) | 1.0)j"},
        StageCase{
            "OtherValuesAsTheBridgeBindsThem",
            backup(R"j({"settings":[{"key":true,"value":{"a":[1,null]}},{"key":null,"value":-2.5e3}]})j"),
            "total 2\n"
            R"j(INSERT INTO "settings" ("key","value") VALUES (?,?) | "true" "{\"a\":[1,null]}" | null -2500.0)j"},
        StageCase{"IntegersWrittenWithAFractionOfZero",
                  backup(R"j({"projects":[{"id":3.0},{"id":-9007199254740991}]})j"),
                  "total 2\n"
                  R"j(INSERT INTO "projects" ("id") VALUES (?) | 3.0 | -9.007199254740991e+15)j"}),
    [](const auto& info) { return info.param.name; });

// Cases refused with a StageProblem rather than an exception. The kinds cover encoding, JSON
// syntax, nesting, the envelope, repeated names, and the shape of data, tables, rows, columns and
// values. A value problem carries the table, the 1-based row, the column and the offending value.
// The table reported is the first in kTables order that fails, not the first in the file, and a
// table that is no list is reported even though an earlier table holds a bad value.
INSTANTIATE_TEST_SUITE_P(
    Problems, StagedDocument,
    ::testing::Values(
        StageCase{"BytesThatAreNotUtf8", backup("{\"settings\":[{\"key\":\"\xff\"}]}"),
                  R"j(problem {"kind":"notUtf8"})j"},
        StageCase{"AnOverlongForm", backup("{\"settings\":[{\"key\":\"\xc0\xaf\"}]}"),
                  R"j(problem {"kind":"notUtf8"})j"},
        StageCase{"ALoneSurrogateWrittenInUtf8", backup("{\"settings\":[{\"key\":\"\xed\xa0\x80\"}]}"),
                  R"j(problem {"kind":"notUtf8"})j"},
        StageCase{"TextCutShort", R"j({"application":"Kolvanto","data":{"projects":[{"id":1,)j",
                  R"j(problem {"kind":"notJson"})j"},
        StageCase{"MembersAfterTheDocument", R"j({"application":"Kolvanto"},"tables":[])j",
                  R"j(problem {"kind":"notJson"})j"},
        StageCase{"ADocumentThatClosesTheCall", R"j({"application":"Kolvanto"}})j", R"j(problem {"kind":"notJson"})j"},
        StageCase{"NestingBeyondTheLimit", backup(R"j({"settings":[{"value":[[[[[[[[[[[1]]]]]]]]]]]}]})j"),
                  R"j(problem {"kind":"tooDeep"})j"},
        StageCase{"AnArray", "[1,2]", R"j(problem {"kind":"notBackup"})j"},
        StageCase{"AnotherMarker", R"j({"application":"kolvanto","data":{}})j", R"j(problem {"kind":"notBackup"})j"},
        StageCase{"AMarkerRepeatedWithAnotherValue", R"j({"application":"Kolvanto","application":["Kolvanto"]})j",
                  R"j(problem {"kind":"notBackup"})j"},
        StageCase{"ATableNamedTwice", backup(R"j({"projects":[{"id":1}],"projects":[{"id":2}]})j"),
                  R"j(problem {"kind":"repeated","name":"projects"})j"},
        StageCase{"DataNamedTwice", backup(R"j({"projects":[{"id":1}]},"data":{"settings":[]})j"),
                  R"j(problem {"kind":"repeated","name":"data"})j"},
        StageCase{"DataThatIsNoObject", backup("[1,2]"), R"j(problem {"kind":"dataNotObject"})j"},
        StageCase{"ATableThatIsNoListBeforeAnyBadRow", backup(R"j({"projects":[{"id":"x"}],"settings":{"key":"a"}})j"),
                  R"j(problem {"kind":"tableNotList","table":"settings"})j"},
        StageCase{"ARowThatIsNoObject", backup(R"j({"projects":[{"id":1},[2]]})j"),
                  R"j(problem {"kind":"rowNotObject","table":"projects"})j"},
        StageCase{"AnUnknownColumnBeforeABadValueOfTheSameRow", backup(R"j({"projects":[{"nom":1,"id":"x"}]})j"),
                  R"j(problem {"kind":"unknownColumn","table":"projects","column":"nom"})j"},
        StageCase{
            "AnIdOfTwoToTheFiftyThird", backup(R"j({"projects":[{"id":1},{"id":9007199254740992}]})j"),
            R"j(problem {"kind":"badValue","table":"projects","row":2,"column":"id","value":9.007199254740992e+15})j"},
        StageCase{"AnIntegerWithAFraction", backup(R"j({"projects":[{"id":1.5}]})j"),
                  R"j(problem {"kind":"badValue","table":"projects","row":1,"column":"id","value":1.5})j"},
        StageCase{"AnIntegerWrittenAsText", backup(R"j({"projects":[{"id":"1"}]})j"),
                  R"j(problem {"kind":"badValue","table":"projects","row":1,"column":"id","value":"1"})j"},
        StageCase{
            "ADayNoCalendarHas", backup(R"j({"projects":[{"start_date":"2025-02-29"}]})j"),
            R"j(problem {"kind":"badValue","table":"projects","row":1,"column":"start_date","value":"2025-02-29"})j"},
        StageCase{"TheFirstTableInOrderWhateverItsPlaceInTheFile",
                  backup(R"j({"settings":[{"nope":1}],"projects":[{"id":true}]})j"),
                  R"j(problem {"kind":"badValue","table":"projects","row":1,"column":"id","value":true})j"}),
    [](const auto& info) { return info.param.name; });

// A stage call whose args lack id, tables or document, or give them the wrong JSON type, is not a
// problem with the user's file: stageDocument throws std::invalid_argument instead of returning a
// StageProblem.
TEST(StagedDocumentCall, RefusesACallThatThePageDidNotWrite) {
  const std::string prefix(kStageDocumentPrefix);
  StageSink sink{[](const std::string&) {}, [](StagedCall) { return true; }};
  for (const std::string& body :
       {prefix + R"j("args":{"id":"f","document":{}}})j", prefix + R"j("args":{"tables":[],"document":{}}})j",
        prefix + R"j("args":{"id":1,"tables":[],"document":{}}})j",
        prefix + R"j("args":{"id":"f","tables":{},"document":{}}})j",
        prefix + R"j("args":{"id":"f","tables":[{"name":1}],"document":{}}})j",
        prefix + R"j("args":{"id":"f","tables":[]}})j", prefix + R"j("args":[]})j"}) {
    // The body is streamed into the failure message so the failing shape can be told apart.
    EXPECT_THROW(stageDocument(body, 16, sink), std::invalid_argument) << body;
  }
}

// Runs stage and execute calls through a Bridge bound to the fixture's service, the path the
// page's requests take.
class StagedCallsTest : public ServiceTest {
 protected:
  // Blocks until the bridge answers through its callback, by way of awaitAnswer.
  BridgeAnswer call(const std::string& body) {
    return awaitAnswer([&](AnswerCallback done) { bridge_.call(body, std::move(done)); });
  }
  // A call made on a thread of its own, as the web server's workers make them: it may wait.
  std::future<BridgeAnswer> callAside(const std::string& body) {
    // The promise is shared because the detached thread and its callback outlive this function;
    // the returned future is the only way to see the answer.
    auto answered = std::make_shared<std::promise<BridgeAnswer>>();
    std::thread([this, body, answered] {
      // The callback fulfils the promise whenever the bridge answers, which for an execute call
      // may be only after its file has been staged by another call.
      bridge_.call(body, [answered](BridgeAnswer answer) { answered->set_value(std::move(answer)); });
    }).detach();
    return answered->get_future();
  }
  // Builds a db_execute_staged body naming the staged id and the 0-based index of the call to
  // write.
  static std::string executeStaged(const std::string& id, int index) {
    return R"j({"cmd":"db_execute_staged","args":{"db":"sqlite:budget_familial.db","staged":")j" + id +
           R"j(","call":)j" + std::to_string(index) + "}}";
  }
  Bridge bridge_{service_};
};

// Walks one file through its life. Staging reports the row total, and call 0 writes both rows. A
// second request for call 0 is refused, an index past the last call answers null to say there is
// no more, and the id cannot be staged again.
TEST_F(StagedCallsTest, WritesEachCallOnceThenAnswersThatThereIsNoMore) {
  ASSERT_TRUE(load().ok);
  EXPECT_EQ(call(stageCall(backup(R"j({"projects":[{"id":7,"name":"Un"},{"id":8,"name":"Deux"}]})j"), "a")).toJson(),
            R"j({"ok":{"total":2}})j");
  // Both rows share one call because they have the same columns; the answer's numbers here equal
  // the rows written and the last id, 8.
  EXPECT_EQ(call(executeStaged("a", 0)).toJson(), R"j({"ok":[2,8]})j");
  // Reads the rows back to show the insert reached the database with its values.
  EXPECT_EQ(call(R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db",
                 "query":"SELECT id, name FROM projects WHERE id > 6","values":[]}})j")
                .toJson(),
            R"j({"ok":[{"id":7,"name":"Un"},{"id":8,"name":"Deux"}]})j");
  EXPECT_EQ(call(executeStaged("a", 0)).toJson(), R"j({"err":"staged call a/0 was taken"})j");
  // There was a single call, so index 1 is past the end: it is answered ok with null, not with an
  // error.
  EXPECT_EQ(call(executeStaged("a", 1)).toJson(), R"j({"ok":null})j");
  // Staging is refused even with a different document, because the id was already used.
  EXPECT_EQ(call(stageCall(backup("{}"), "a")).toJson(),
            R"j({"err":"invalid bridge call: staged file a exists already"})j");
}

// The execute request is made on its own thread before the file exists. It must wait rather than
// fail, and it completes once the stage call below has read the file.
TEST_F(StagedCallsTest, ACallAskedForBeforeTheFileIsReadWaitsForIt) {
  ASSERT_TRUE(load().ok);
  auto written = callAside(executeStaged("early", 0));
  EXPECT_EQ(call(stageCall(backup(R"j({"projects":[{"id":7,"name":"Un"}]})j"), "early")).toJson(),
            R"j({"ok":{"total":1}})j");
  // get() blocks until the waiting call is answered, here with one row and id 7.
  EXPECT_EQ(written.get().toJson(), R"j({"ok":[1,7]})j");
}

// Waiting execute calls are released with an error both when their file is refused and when it is
// discarded.
TEST_F(StagedCallsTest, ARefusedOrDiscardedFileFailsTheCallsThatWaitForIt) {
  ASSERT_TRUE(load().ok);
  auto refused = callAside(executeStaged("bad", 0));
  // A refused file is still an ok answer to the stage call, carrying the problem; only the waiting
  // execute call gets an error, which quotes that problem.
  EXPECT_EQ(call(stageCall(R"j([1])j", "bad")).toJson(), R"j({"ok":{"problem":{"kind":"notBackup"}}})j");
  EXPECT_EQ(refused.get().toJson(), R"j({"err":"staged file bad is refused: {\"kind\":\"notBackup\"}"})j");

  auto discarded = callAside(executeStaged("dropped", 0));
  // Discarding an id that was never staged still answers true and wakes its waiter with a "gone"
  // error.
  EXPECT_EQ(call(R"j({"cmd":"db_stage_discard","args":{"staged":"dropped"}})j").toJson(), R"j({"ok":true})j");
  EXPECT_EQ(discarded.get().toJson(), R"j({"err":"staged file dropped is gone"})j");
  // The discarded id stays taken: a later stage call with it is refused as existing already.
  EXPECT_EQ(call(stageCall(backup("{}"), "dropped")).toJson(),
            R"j({"err":"invalid bridge call: staged file dropped exists already"})j");
}

}  // namespace
}  // namespace kolvanto::testing
