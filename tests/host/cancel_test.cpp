/*
 * Drives the database service through a Bridge to check cancellation by tag: a tagged read that is
 * running or still queued is expected to end with kReadCancelled, while a tagged write, a read
 * inside a unit, a read under another tag and a cancel with no tag behave otherwise. Each test
 * posts calls with send, which turns the bridge's callback into a future, and collects them with
 * within, so a missing answer fails the test rather than hanging it. Several tests rely on calls
 * running in order: a long read posted first holds the worker, and letItStart gives it time to
 * begin.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "bridge.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

// Counts for tens of seconds at least: only a cancel ends it within the test's patience.
constexpr const char* kLongRead =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000000000) SELECT count(*) AS c FROM n";

// Each test starts with a loaded connection and an empty marks table; bridge_ is built on the base
// fixture's service_, which the language constructs before this member.
class CancelTest : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(load().ok);
    run("CREATE TABLE marks (v INTEGER)");
  }

  /** Sends one call through the bridge; its answer comes later. */
  std::future<BridgeAnswer> send(const std::string& command, ordered_json arguments) {
    // The promise is shared with the callback so it stays alive after send returns, until the
    // bridge answers; a second answer for one call would make set_value throw.
    auto promise = std::make_shared<std::promise<BridgeAnswer>>();
    auto future = promise->get_future();
    // Every call names kConnection, overwriting any db the caller passed.
    arguments["db"] = kConnection;
    bridge_.call(callBody(command, arguments),
                 [promise](BridgeAnswer answer) { promise->set_value(std::move(answer)); });
    return future;
  }
  static BridgeAnswer within(std::future<BridgeAnswer>& future, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // A timeout becomes a failure answer instead of blocking the test; get is reached only when
    // ready and empties the future, so each future can be read only once.
    if (future.wait_for(limit) != std::future_status::ready) return BridgeAnswer::failure("no answer in time");
    return future.get();
  }
  static ordered_json statement(const std::string& query) {
    return {{"query", query}, {"values", ordered_json::array()}};
  }

  /** Waits until the worker is inside the long read (a read posted behind it is still waiting). */
  static void letItStart() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

  Bridge bridge_{service_};
};

TEST_F(CancelTest, ARunningReadStopsAndTheNextReadRuns) {
  auto longRead = send("db_select", {{"query", kLongRead}, {"values", ordered_json::array()}, {"cancel", "month-1"}});
  letItStart();
  auto started = std::chrono::steady_clock::now();
  auto cancelled = send("db_cancel", {{"tag", "month-1"}});
  BridgeAnswer cancelAnswer = within(cancelled, std::chrono::seconds(1));
  EXPECT_TRUE(cancelAnswer.ok) << cancelAnswer.error;  // answered without waiting for the worker

  BridgeAnswer answer = within(longRead);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, kReadCancelled);
  // kLongRead would take tens of seconds, so ending within five shows the cancel stopped it
  // mid-run.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // Reusing month-1 checks that a cancel applies only to calls already posted, not to later ones
  // with the same tag.
  auto next =
      send("db_select", {{"query", "SELECT 41 + 1 AS n"}, {"values", ordered_json::array()}, {"cancel", "month-1"}});
  BridgeAnswer nextAnswer = within(next);
  ASSERT_TRUE(nextAnswer.ok) << nextAnswer.error;
  EXPECT_EQ(nextAnswer.result, ordered_json::parse(R"([{"n":42}])"));
}

TEST_F(CancelTest, AWaitingBatchOfReadsIsAnsweredWithoutRunning) {
  auto blocker = send("db_select", {{"query", kLongRead}, {"values", ordered_json::array()}, {"cancel", "blocker"}});
  letItStart();
  // The blocker holds the worker, so this batch is still queued when search is cancelled; it
  // should be answered as cancelled without its long first statement running.
  auto waiting = send("db_batch", {{"statements", ordered_json::array({statement(kLongRead), statement("SELECT 1")})},
                                   {"cancel", "search"}});
  send("db_cancel", {{"tag", "search"}});
  // Cancelling the blocker afterwards frees the worker, so the test does not wait out the long
  // read.
  send("db_cancel", {{"tag", "blocker"}});
  BridgeAnswer answer = within(waiting);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, kReadCancelled);
  EXPECT_EQ(within(blocker).error, kReadCancelled);
}

TEST_F(CancelTest, ATaggedWriteRunsToItsEnd) {
  auto blocker = send("db_select", {{"query", kLongRead}, {"values", ordered_json::array()}, {"cancel", "page"}});
  letItStart();
  // The batch writes under the same tag as the blocker; the test expects the cancel to stop only
  // the blocker, leaving the insert committed and marks holding one row.
  auto write = send("db_batch", {{"statements", ordered_json::array({statement("INSERT INTO marks VALUES (1)"),
                                                                     statement("SELECT count(*) AS c FROM marks")})},
                                 {"cancel", "page"}});
  send("db_cancel", {{"tag", "page"}});
  EXPECT_EQ(within(blocker).error, kReadCancelled);
  BridgeAnswer answer = within(write);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(count("marks"), 1);
}

TEST_F(CancelTest, AUnitsReadRunsToItsEnd) {
  // Begins a read-only unit; its result is the handle passed as unit to the later calls.
  auto begun = send("db_unit_begin", {{"write", false}});
  BridgeAnswer unit = within(begun);
  ASSERT_TRUE(unit.ok) << unit.error;
  auto read = send("db_select", {{"query",
                                  "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                                  "300000) SELECT count(*) AS c FROM n"},
                                 {"values", ordered_json::array()},
                                 {"unit", unit.result},
                                 {"cancel", "restore"}});
  // The read carries a tag and runs inside the unit, yet the cancel must not stop it: the full
  // count of 300000 is expected.
  send("db_cancel", {{"tag", "restore"}});
  BridgeAnswer answer = within(read);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.result, ordered_json::parse(R"([{"c":300000}])"));
  auto ended = send("db_unit_end", {{"unit", unit.result}, {"commit", true}});
  EXPECT_TRUE(within(ended).ok);
}

TEST_F(CancelTest, AnotherTagLeavesTheReadAlone) {
  auto read = send("db_select", {{"query",
                                  "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                                  "300000) SELECT count(*) AS c FROM n"},
                                 {"values", ordered_json::array()},
                                 {"cancel", "dashboard"}});
  // Only the tag bank is cancelled, so the read tagged dashboard counts to 300000 untouched.
  send("db_cancel", {{"tag", "bank"}});
  BridgeAnswer answer = within(read);
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.result, ordered_json::parse(R"([{"c":300000}])"));
}

TEST_F(CancelTest, ACancelWithoutItsTagIsRefused) {
  // send still adds db, so the arguments lack only the tag.
  auto refused = send("db_cancel", ordered_json::object());
  BridgeAnswer answer = within(refused);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "db_cancel: argument tag must be a string");
}

}  // namespace
}  // namespace kolvanto::testing
