/*
 * Checks how the database layer keeps transactions whole, from the sqlite wrapper's scoped
 * Transaction up to the bridge. db_batch runs a list of statements in one transaction. There a
 * {"$insertedId": i} value is replaced by the row id that statement i inserted, and any refusal
 * undoes the whole list. Exclusive units hold one caller's transaction across several calls while
 * other callers' writes queue behind them; numbered calls in a unit run in seq order, and a
 * misnumbered or abandoned unit is rolled back. The fixtures stack: ServiceTest gives the service,
 * BatchTest adds a Bridge and a table snapshot, UnitTest adds unit helpers, and NumberedCallsTest
 * opens a unit in SetUp.
 */
#include <gtest/gtest.h>

#include "bridge.h"
#include "sqlite.h"
#include "statement_text.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

// --- The wrapper's transaction type ---

TEST(SqliteTransaction, RollsBackUnlessCommitted) {
  sqlite::Connection connection = sqlite::Connection::inMemory();
  connection.execute("CREATE TABLE t (v INTEGER)");
  {
    // Leaving the scope without commit must roll back; autocommit being true afterwards shows no
    // transaction stayed open.
    sqlite::Transaction transaction(connection);
    connection.execute("INSERT INTO t VALUES (1)");
  }
  EXPECT_TRUE(connection.autocommit());
  try {
    // Unwinding through a thrown exception is the second way out without commit, this time with a
    // transaction opened in Immediate mode.
    sqlite::Transaction transaction(connection, sqlite::Transaction::Mode::Immediate);
    connection.execute("INSERT INTO t VALUES (2)");
    throw std::runtime_error("anything at all");
  } catch (const std::runtime_error&) {
  }
  {
    sqlite::Transaction transaction(connection);
    connection.execute("INSERT INTO t VALUES (3)");
    transaction.commit();
  }
  // Only the committed row survives. If either earlier insert had leaked, group_concat would
  // answer "1,3", "2,3" or "1,2,3" instead of "3".
  sqlite::Statement count(connection, "SELECT group_concat(v) FROM t");
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.columnText(0), "3");
  EXPECT_TRUE(connection.autocommit());
}

// --- db_batch through the bridge ---

class BatchTest : public ServiceTest {
 protected:
  // Goes through the bridge's JSON body rather than the service, so the decoding of db_batch
  // arguments is exercised as well.
  BridgeAnswer batch(const ordered_json& statements) {
    ordered_json args = {{"db", kConnection}, {"statements", statements}};
    return awaitAnswer([&](AnswerCallback done) { bridge_.call(callBody("db_batch", args), std::move(done)); });
  }
  static ordered_json statement(const std::string& query, ordered_json values = ordered_json::array()) {
    return {{"query", query}, {"values", std::move(values)}};
  }
  // A value the batch replaces with the row id inserted by statement index of the same list,
  // counted from zero.
  static ordered_json insertedId(int index) { return {{"$insertedId", index}}; }

  /** Every row of the tables a saving touches, to compare a database before and after. */
  std::string contents() {
    // Dumps every row of seven tables into one string. Equal strings before and after a refused
    // batch show that nothing it ran stayed.
    std::string text;
    for (const char* table : {"projects", "family_members", "banks", "bank_accounts", "actual_expenses",
                              "expense_details", "bank_transactions"}) {
      text += table + rows(std::string("SELECT * FROM ") + table).dump() + "\n";
    }
    return text;
  }

  // Initialised after the base class's service_, which it is built on.
  Bridge bridge_{service_};
};

TEST_F(BatchTest, RunsInOrderAndLaterStatementsUseEarlierIds) {
  ASSERT_TRUE(load().ok);
  auto project = insert("INSERT INTO projects (name) VALUES ('Maison')");
  // Statement 1 takes statement 0's new bank id and statement 2 uses it in its WHERE, so both the
  // running order and the id substitution are checked.
  BridgeAnswer answer = batch(ordered_json::array({
      statement("INSERT INTO banks (project_id, name) VALUES (?, 'BNI')", {project}),
      statement("INSERT INTO bank_accounts (bank_id, account_number, opening_balance) VALUES (?, 'Épargne', 100)",
                {insertedId(0)}),
      statement("UPDATE bank_accounts SET opening_balance = opening_balance + 1 WHERE bank_id = ?", {insertedId(0)}),
      statement(
          "SELECT b.name, a.account_number, a.opening_balance FROM bank_accounts a JOIN banks b ON b.id = a.bank_id"),
  }));
  ASSERT_TRUE(answer.ok) << answer.error;
  ASSERT_EQ(answer.result.size(), 4u);
  auto bank = answer.result[0]["lastInsertId"].get<std::int64_t>();
  auto account = answer.result[1]["lastInsertId"].get<std::int64_t>();
  EXPECT_EQ(answer.result[0]["rowsAffected"], 1);
  EXPECT_EQ(answer.result[0]["rows"], ordered_json::array());
  EXPECT_EQ(rows("SELECT bank_id FROM bank_accounts WHERE id = ?", {account})[0]["bank_id"], bank);
  EXPECT_EQ(answer.result[2]["rowsAffected"], 1);
  EXPECT_EQ(answer.result[2]["lastInsertId"], account);  // as db_execute: the connection's last insert
  // 101 is the opening balance of 100 plus the UPDATE's 1, so the SELECT saw the batch's earlier
  // writes.
  EXPECT_EQ(answer.result[3]["rows"].dump(), R"([{"name":"BNI","account_number":"Épargne","opening_balance":101}])");
  EXPECT_EQ(answer.result[3]["rowsAffected"], 0);
}

TEST_F(BatchTest, ARefusedMiddleStatementLeavesTheDatabaseExactlyAsBefore) {
  ASSERT_TRUE(load().ok);
  auto project = insert("INSERT INTO projects (name) VALUES ('Maison')");
  auto bank = insert("INSERT INTO banks (project_id, name) VALUES (?, 'BNI')", {project});
  auto account = insert("INSERT INTO bank_accounts (bank_id, account_number) VALUES (?, 'Épargne')", {bank});
  auto member = insert("INSERT INTO family_members (project_id, name) VALUES (?, 'Rabe')", {project});
  auto expense = insert(
      "INSERT INTO actual_expenses (project_id, date, label, amount, nature, bank_account_id, member_id) "
      "VALUES (?, '2025-03-01', 'Épargne', 80000, 'saving', ?, ?)",
      {project, account, member});
  insert(
      "INSERT INTO bank_transactions (bank_account_id, date, type, amount, linked_expense_id) "
      "VALUES (?, '2025-03-01', 'deposit', 80000, ?)",
      {account, expense});
  insert("INSERT INTO expense_details (expense_id, label, amount, position) VALUES (?, 'Riz', 50000, 0)", {expense});
  insert("INSERT INTO expense_details (expense_id, label, amount, position) VALUES (?, 'Huile', 30000, 1)", {expense});

  // Changing the saving while another page deleted the chosen member: the UPDATE is refused.
  run("DELETE FROM family_members WHERE id = ?", {member});
  // The snapshot is taken after the member's deletion, so only the batch itself is compared.
  std::string before = contents();
  // Both DELETEs succeed before the UPDATE names the deleted member and fails its foreign key
  // check. The equal snapshot below shows they were undone along with it.
  BridgeAnswer answer = batch(ordered_json::array({
      statement("DELETE FROM bank_transactions WHERE linked_expense_id = ?", {expense}),
      statement("DELETE FROM expense_details WHERE expense_id = ?", {expense}),
      statement("UPDATE actual_expenses SET amount = 90000, member_id = ? WHERE id = ?", {member, expense}),
      statement("INSERT INTO expense_details (expense_id, label, amount, position) VALUES (?, 'Riz', 90000, 0)",
                {expense}),
  }));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(contents(), before);
  // No transaction is left open: the next one works.
  EXPECT_TRUE(batch(ordered_json::array({statement("DELETE FROM expense_details WHERE amount = 30000")})).ok);
}

// Statements are raw JSON text, so a case can carry values the statement helper would not build,
// such as a string index.
struct RefusedBatch {
  const char* name;
  const char* statements;  // JSON
  const char* error;
};

class BatchRefusal : public BatchTest, public ::testing::WithParamInterface<RefusedBatch> {};

TEST_P(BatchRefusal, WritesNothing) {
  ASSERT_TRUE(load().ok);
  insert("INSERT INTO projects (name) VALUES ('Maison')");
  std::string before = contents();
  BridgeAnswer answer = batch(ordered_json::parse(GetParam().statements));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, GetParam().error);
  EXPECT_EQ(contents(), before);
  // A later batch still succeeds, so the refused one left no transaction open.
  EXPECT_TRUE(batch(ordered_json::array({statement("SELECT 1")})).ok);
}

// Statement indexes in the texts count from zero. In the "inserted no row" case the UPDATE would
// still report the earlier insert's id, as in the ordering test, yet naming it is refused, so the
// check is made per statement. The commit case hides its keyword behind blanks and a comment. The
// last two cases fail inside SQLite after the first insert ran, and still write nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRefusal,
    ::testing::Values(
        RefusedBatch{"PlaceholderNamingItsOwnStatement",
                     R"j([{"query":"INSERT INTO projects (name) VALUES ('B')"},
                         {"query":"INSERT INTO family_members (project_id, name) VALUES (?, 'Rabe')","values":[{"$insertedId":1}]}])j",
                     "statement 1: insertedId(1) must name an earlier statement of the same transaction"},
        RefusedBatch{
            "PlaceholderNamingALaterStatement",
            R"j([{"query":"INSERT INTO family_members (project_id, name) VALUES (?, 'Rabe')","values":[{"$insertedId":1}]},
                         {"query":"INSERT INTO projects (name) VALUES ('B')"}])j",
            "statement 0: insertedId(1) must name an earlier statement of the same transaction"},
        RefusedBatch{"PlaceholderThatIsNotAnIndex",
                     R"j([{"query":"INSERT INTO projects (name) VALUES ('B')"},
                         {"query":"INSERT INTO family_members (project_id, name) VALUES (?, 'Rabe')","values":[{"$insertedId":"0"}]}])j",
                     "statement 1: insertedId(\"0\") must name an earlier statement of the same transaction"},
        RefusedBatch{"PlaceholderNamingAStatementThatInsertedNothing",
                     R"j([{"query":"INSERT INTO projects (name) VALUES ('B')"},
                         {"query":"UPDATE projects SET name = 'C' WHERE name = 'B'"},
                         {"query":"INSERT INTO family_members (project_id, name) VALUES (?, 'Rabe')","values":[{"$insertedId":1}]}])j",
                     "statement 2: insertedId(1) names a statement that inserted no row"},
        RefusedBatch{"StatementThatEndsTheTransaction",
                     R"j([{"query":"INSERT INTO projects (name) VALUES ('B')"}, {"query":" /* x */ commit"}])j",
                     "statement 1: a transaction's statements may not begin or end transactions"},
        RefusedBatch{"TwoStatementsInOneQuery",
                     R"j([{"query":"INSERT INTO projects (name) VALUES ('B'); DELETE FROM projects"}])j",
                     "a query must hold exactly one SQL statement"},
        RefusedBatch{"WrongValueCount", R"j([{"query":"INSERT INTO projects (name) VALUES (?)","values":[]}])j",
                     "the statement takes 1 values but 0 were given"},
        RefusedBatch{"SyntaxErrorInTheLastStatement",
                     R"j([{"query":"INSERT INTO projects (name) VALUES ('B')"}, {"query":"SELEC 1"}])j",
                     "error returned from database: (code: 1) near \"SELEC\": syntax error"},
        RefusedBatch{"CheckRefusalInTheLastStatement",
                     R"j([{"query":"INSERT INTO projects (name) VALUES ('B')"},
                         {"query":"INSERT INTO income_sources (project_id, label, amount, date) VALUES (?, 'Salaire', 0, '2025-01-01')",
                          "values":[{"$insertedId":0}]}])j",
                     "error returned from database: (code: 275) CHECK constraint failed: amount > 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole bridge body is given, so these cases fail while the arguments are decoded, before any
// statement runs. Their texts carry a db_batch: prefix.
struct MalformedBatch {
  const char* name;
  const char* body;
  const char* error;
};

class BatchDecoding : public BatchTest, public ::testing::WithParamInterface<MalformedBatch> {};

TEST_P(BatchDecoding, IsRefusedWithText) {
  ASSERT_TRUE(load().ok);
  BridgeAnswer answer = awaitAnswer([&](AnswerCallback done) { bridge_.call(GetParam().body, std::move(done)); });
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchDecoding,
    ::testing::Values(
        MalformedBatch{"NoStatements", R"j({"cmd":"db_batch","args":{"db":"sqlite:budget_familial.db"}})j",
                       "db_batch: argument statements must be an array"},
        MalformedBatch{"StatementNotAnObject",
                       R"j({"cmd":"db_batch","args":{"db":"sqlite:budget_familial.db","statements":["SELECT 1"]}})j",
                       "db_batch: statement 0 must be an object"},
        MalformedBatch{"QueryNotAString",
                       R"j({"cmd":"db_batch","args":{"db":"sqlite:budget_familial.db","statements":[{"query":1}]}})j",
                       "db_batch: statement 0: query must be a string"},
        MalformedBatch{
            "ValuesNotAnArray",
            R"j({"cmd":"db_batch","args":{"db":"sqlite:budget_familial.db","statements":[{"query":"SELECT 1","values":{}}]}})j",
            "db_batch: statement 0: values must be an array"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty list is accepted and answered with an empty array, not refused.
TEST_F(BatchTest, AnEmptyListAnswersAnEmptyList) {
  ASSERT_TRUE(load().ok);
  BridgeAnswer answer = batch(ordered_json::array());
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.result, ordered_json::array());
}

// --- Exclusive units: one caller's transaction over several calls ---

class UnitTest : public BatchTest {
 protected:
  // Answers the unit's id, or an empty string after a recorded failure. With default options the
  // unit gets the larger write cache, as the cache test shows.
  std::string begin(UnitOptions options = {}) {
    BridgeAnswer answer = awaitAnswer([&](AnswerCallback done) { service_.beginUnit(kConnection, options, done); });
    EXPECT_TRUE(answer.ok) << answer.error;
    return answer.ok ? answer.result.get<std::string>() : std::string();
  }
  BridgeAnswer end(const std::string& unit, bool commit) {
    return awaitAnswer([&](AnswerCallback done) { service_.endUnit(kConnection, unit, commit, done); });
  }
  // Passing the unit id as the last argument runs the statement inside the unit; calls without it
  // wait like another page's.
  BridgeAnswer inUnit(const std::string& unit, const std::string& query, ordered_json values = ordered_json::array()) {
    return awaitAnswer([&](AnswerCallback done) { service_.execute(kConnection, query, values, done, unit); });
  }
  ordered_json rowsInUnit(const std::string& unit, const std::string& query) {
    BridgeAnswer answer = awaitAnswer(
        [&](AnswerCallback done) { service_.select(kConnection, query, ordered_json::array(), done, unit); });
    EXPECT_TRUE(answer.ok) << answer.error;
    return answer.result;
  }
  /** Another page's write, posted without waiting for it. */
  std::future<BridgeAnswer> otherPageWrites(const std::string& name) {
    // Posted without waiting, so the test can watch it stay unanswered while a unit is open.
    auto promise = std::make_shared<std::promise<BridgeAnswer>>();
    auto future = promise->get_future();
    service_.execute(kConnection, "INSERT INTO projects (name) VALUES (?)", {name},
                     [promise](BridgeAnswer answer) { promise->set_value(std::move(answer)); });
    return future;
  }
  static bool answeredWithin(std::future<BridgeAnswer>& future, std::chrono::milliseconds wait) {
    // A short wait such as 50 ms shows a call is still queued; 20 s is allowed for a call expected
    // to finish.
    return future.wait_for(wait) == std::future_status::ready;
  }
  // Names in id order, dumped as JSON, so the expected texts keep their quotes.
  std::string names() {
    return rows("SELECT group_concat(name, ',') AS names FROM (SELECT name FROM projects ORDER BY id)")[0]["names"]
        .dump();
  }
};

TEST_F(UnitTest, AnotherPagesWriteWaitsForTheUnitAndIsKeptWhetherItCommitsOrNot) {
  ASSERT_TRUE(load().ok);
  insert("INSERT INTO projects (name) VALUES ('Avant')");
  // Pass one rolls back, so 'Avant' comes back and 'Autre-1' is added after it. Pass two commits:
  // its DELETE removes 'Avant' and 'Autre-1', 'Restauré' is kept, and 'Autre-2' runs after, giving
  // "Restauré,Autre-2".
  for (bool commit : {false, true}) {
    std::string unit = begin();
    ASSERT_TRUE(inUnit(unit, "DELETE FROM projects").ok);
    auto other = otherPageWrites(commit ? "Autre-2" : "Autre-1");
    ASSERT_TRUE(inUnit(unit, "INSERT INTO projects (name) VALUES ('Restauré')").ok);
    // Inside the unit, its own uncommitted DELETE and INSERT are visible.
    EXPECT_EQ(rowsInUnit(unit, "SELECT name FROM projects").dump(), R"([{"name":"Restauré"}])");
    // The other page's INSERT is held until the unit ends, whichever way it ends.
    EXPECT_FALSE(answeredWithin(other, std::chrono::milliseconds(50)));
    EXPECT_TRUE(end(unit, commit).ok);
    ASSERT_TRUE(answeredWithin(other, std::chrono::seconds(20)));
    EXPECT_TRUE(other.get().ok);
  }
  EXPECT_EQ(names(), R"("Restauré,Autre-2")");
}

TEST_F(UnitTest, AnAbandonedUnitIsRolledBackAndTheWaitingCallsGoOn) {
  // With a 200 ms limit the idle unit is rolled back and the queued write then runs. The deleted
  // 'Gardé' returns, and foreign keys are back on although the unit switched them off.
  service_.setAbandonedTransactionLimit(std::chrono::milliseconds(200));
  ASSERT_TRUE(load().ok);
  insert("INSERT INTO projects (name) VALUES ('Gardé')");
  std::string unit = begin({.write = true, .foreignKeys = false});
  ASSERT_TRUE(inUnit(unit, "DELETE FROM projects").ok);
  auto other = otherPageWrites("Autre");
  ASSERT_TRUE(answeredWithin(other, std::chrono::seconds(20)));
  EXPECT_TRUE(other.get().ok);
  EXPECT_EQ(inUnit(unit, "INSERT INTO projects (name) VALUES ('Trop tard')").error,
            "the exclusive unit is no longer open: it ended or was abandoned");
  // Ending an abandoned unit is refused too.
  EXPECT_FALSE(end(unit, true).ok);
  EXPECT_EQ(names(), R"("Gardé,Autre")");
  EXPECT_EQ(rows("PRAGMA foreign_keys")[0]["foreign_keys"], 1);
}

// Inside the unit foreign keys are off, so an orphan pointing at project 999 is accepted. It is
// deleted before the commit, and the setting is back to 1 once the unit ends.
TEST_F(UnitTest, SwitchesForeignKeysOffInsideAndOnAfter) {
  ASSERT_TRUE(load().ok);
  std::string unit = begin({.write = true, .foreignKeys = false});
  EXPECT_EQ(rowsInUnit(unit, "PRAGMA foreign_keys")[0]["foreign_keys"], 0);
  ASSERT_TRUE(inUnit(unit, "INSERT INTO family_members (project_id, name) VALUES (999, 'Orphelin')").ok);
  ASSERT_TRUE(inUnit(unit, "DELETE FROM family_members").ok);
  EXPECT_TRUE(end(unit, true).ok);
  EXPECT_EQ(rows("PRAGMA foreign_keys")[0]["foreign_keys"], 1);
}

TEST_F(UnitTest, ALoadedDatabaseReadsThroughASmallCache) {
  ASSERT_TRUE(load().ok);
  // A negative cache_size is SQLite's count in KiB; the loaded database is expected to use at most
  // 1 MiB.
  const auto kib = rows("PRAGMA cache_size")[0]["cache_size"].get<std::int64_t>();
  EXPECT_LT(kib, 0) << "counted in KiB, whatever the page size";
  EXPECT_GE(kib, -1024);
}

TEST_F(UnitTest, AWriteUnitHasALargerCacheAndGivesItBackWhenItEnds) {
  ASSERT_TRUE(load().ok);
  auto cacheSize = [&] { return rows("PRAGMA cache_size")[0]["cache_size"].get<std::int64_t>(); };
  std::int64_t before = cacheSize();
  for (bool commit : {false, true}) {
    std::string unit = begin();
    // Below -16384 means more than 16 MiB for the write unit. After both rollback and commit the
    // loaded value is back.
    EXPECT_LT(rowsInUnit(unit, "PRAGMA cache_size")[0]["cache_size"].get<std::int64_t>(), -16 * 1024);
    EXPECT_TRUE(end(unit, commit).ok);
    EXPECT_EQ(cacheSize(), before);
  }
  // A reading unit (write false) keeps the ordinary cache.
  std::string reading = begin({.write = false});
  EXPECT_EQ(rowsInUnit(reading, "PRAGMA cache_size")[0]["cache_size"], before);
  EXPECT_TRUE(end(reading, true).ok);
}

TEST_F(UnitTest, ARefusedBatchInsideAUnitUndoesOnlyItself) {
  ASSERT_TRUE(load().ok);
  std::string unit = begin();
  ASSERT_TRUE(inUnit(unit, "INSERT INTO projects (name) VALUES ('Un')").ok);
  // The batch carries the unit's id, so it runs inside the open unit.
  ordered_json args = {{"db", kConnection},
                       {"unit", unit},
                       {"statements", ordered_json::array({statement("INSERT INTO projects (name) VALUES ('Deux')"),
                                                           statement("INSERT INTO projects (name) VALUES (NULL)")})}};
  BridgeAnswer refused =
      awaitAnswer([&](AnswerCallback done) { bridge_.call(callBody("db_batch", args), std::move(done)); });
  // The NULL name fails the second statement. Only 'Deux' is undone, 'Un' from the unit stays, and
  // the unit remains open for the COMMIT check and its end.
  EXPECT_EQ(refused.error, "error returned from database: (code: 1299) NOT NULL constraint failed: projects.name");
  // A unit refuses transaction-control statements with its own text, without a batch's
  // statement-index prefix.
  EXPECT_EQ(inUnit(unit, "COMMIT").error, "a unit's statements may not begin or end transactions");
  EXPECT_TRUE(end(unit, true).ok);
  EXPECT_EQ(names(), R"("Un")");
}

// A second beginUnit queues like any other caller: it answers only after the first unit ends, and
// with a different id.
TEST_F(UnitTest, ASecondUnitWaitsForTheFirst) {
  ASSERT_TRUE(load().ok);
  std::string first = begin();
  auto promise = std::make_shared<std::promise<BridgeAnswer>>();
  auto second = promise->get_future();
  service_.beginUnit(kConnection, {}, [promise](BridgeAnswer answer) { promise->set_value(std::move(answer)); });
  EXPECT_FALSE(answeredWithin(second, std::chrono::milliseconds(50)));
  EXPECT_TRUE(end(first, true).ok);
  ASSERT_TRUE(answeredWithin(second, std::chrono::seconds(20)));
  BridgeAnswer answer = second.get();
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_NE(answer.result.get<std::string>(), first);
  EXPECT_TRUE(end(answer.result.get<std::string>(), false).ok);
}

// --- A unit's numbered calls: several in flight, run in the page's order ---

class NumberedCallsTest : public UnitTest {
 protected:
  // Each test starts inside a write unit with foreign keys off, whose DELETE has already removed
  // 'Avant'. 'Avant' reappearing in names() is how these tests see a rollback.
  void SetUp() override {
    ASSERT_TRUE(load().ok);
    insert("INSERT INTO projects (name) VALUES ('Avant')");
    unit_ = begin({.write = true, .foreignKeys = false});
    ASSERT_TRUE(inUnit(unit_, "DELETE FROM projects").ok);
  }
  /** One INSERT run for each name, posted through the bridge as call `seq`, without waiting. */
  std::future<BridgeAnswer> numbered(std::uint64_t seq, const std::vector<ordered_json>& names) {
    // Each name becomes one row of values for the same INSERT, and seq numbers the unit's calls
    // from 0.
    ordered_json rows = ordered_json::array();
    for (const ordered_json& name : names) rows.push_back(ordered_json::array({name}));
    ordered_json args = {{"db", kConnection},
                         {"query", "INSERT INTO projects (name) VALUES (?)"},
                         {"rows", rows},
                         {"unit", unit_},
                         {"seq", seq}};
    auto promise = std::make_shared<std::promise<BridgeAnswer>>();
    auto future = promise->get_future();
    bridge_.call(callBody("db_execute", args),
                 [promise](BridgeAnswer answer) { promise->set_value(std::move(answer)); });
    return future;
  }
  static BridgeAnswer answerOf(std::future<BridgeAnswer>& future) {
    EXPECT_TRUE(answeredWithin(future, std::chrono::seconds(20)));
    return future.get();
  }
  std::string unit_;
};

TEST_F(NumberedCallsTest, RunInTheirOrderWhateverOrderTheyArriveIn) {
  // Calls arrive as 2, 1, 0. The first two stay unanswered until call 0 comes, then all three run
  // in seq order, which gives Un, Deux, Deux bis, Trois.
  auto third = numbered(2, {"Trois"});
  auto second = numbered(1, {"Deux", "Deux bis"});
  EXPECT_FALSE(answeredWithin(third, std::chrono::milliseconds(50)));
  EXPECT_FALSE(answeredWithin(second, std::chrono::milliseconds(0)));
  auto first = numbered(0, {"Un"});
  for (auto* call : {&first, &second, &third}) {
    BridgeAnswer answer = answerOf(*call);
    EXPECT_TRUE(answer.ok) << answer.error;
  }
  EXPECT_TRUE(end(unit_, true).ok);
  EXPECT_EQ(names(), R"("Un,Deux,Deux bis,Trois")");
}

// acceptedFirst lists seqs sent and awaited one by one; the refused seq is sent after them.
struct MisnumberedCase {
  const char* name;
  std::vector<std::uint64_t> acceptedFirst;
  std::uint64_t refused;
  const char* error;
};

class MisnumberedCall : public NumberedCallsTest, public ::testing::WithParamInterface<MisnumberedCase> {};

// The page's calls are not what it sent: the unit is rolled back at once, and what was before stays.
TEST_P(MisnumberedCall, RollsTheUnitBack) {
  for (std::uint64_t seq : GetParam().acceptedFirst) {
    auto accepted = numbered(seq, {"Restauré"});
    ASSERT_TRUE(answerOf(accepted).ok);
  }
  // A misnumbered call is answered with the error and the unit is rolled back at once. Later
  // statements and end are refused, 'Avant' is back and foreign keys are on.
  auto refused = numbered(GetParam().refused, {"Jamais"});
  EXPECT_EQ(answerOf(refused).error, GetParam().error);
  EXPECT_EQ(inUnit(unit_, "INSERT INTO projects (name) VALUES ('Trop tard')").error,
            "the exclusive unit is no longer open: it ended or was abandoned");
  EXPECT_FALSE(end(unit_, true).ok);
  EXPECT_EQ(names(), R"("Avant")");
  EXPECT_EQ(rows("PRAGMA foreign_keys")[0]["foreign_keys"], 1);
}

// Repeated sends 1 again after 0 and 1, and RepeatedFirst repeats 0. TooFarAhead sends 2 +
// kCallsAhead while call 1 is next; the text names it call 10, so this case expects kCallsAhead to
// be 8.
INSTANTIATE_TEST_SUITE_P(
    Calls, MisnumberedCall,
    ::testing::Values(
        MisnumberedCase{"Repeated", {0, 1}, 1, "call 1 of the exclusive unit came twice; the unit is rolled back"},
        MisnumberedCase{"RepeatedFirst", {0}, 0, "call 0 of the exclusive unit came twice; the unit is rolled back"},
        MisnumberedCase{"TooFarAhead",
                        {0},
                        2 + DatabaseService::kCallsAhead,
                        "call 10 of the exclusive unit came before call 1; the unit is rolled back"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NumberedCallsTest, AGapNeverFilledEndsWithTheAbandonedUnit) {
  // Call 1 waits for a call 0 that never comes. Once the 200 ms limit abandons the unit, the
  // waiting call is answered with the abandoned-unit text and 'Avant' is back.
  service_.setAbandonedTransactionLimit(std::chrono::milliseconds(200));
  auto waiting = numbered(1, {"Jamais"});
  EXPECT_EQ(answerOf(waiting).error, "the exclusive unit is no longer open: it ended or was abandoned");
  EXPECT_EQ(names(), R"("Avant")");
}

TEST_F(NumberedCallsTest, AfterARefusedOneTheLaterOnesAreRefusedAndNothingStays) {
  // Calls arrive as 2, 1, 0. Call 1's second row has a null name and fails, and its first row
  // 'Deux' does not stay either; call 2 is then refused without running. Unlike a misnumbered
  // call, this leaves the unit open: it still reads 'Un' and ends with a rollback.
  auto later = numbered(2, {"Trois"});
  auto refused = numbered(1, {"Deux", nullptr});
  auto first = numbered(0, {"Un"});
  EXPECT_TRUE(answerOf(first).ok);
  EXPECT_EQ(answerOf(refused).error,
            "error returned from database: (code: 1299) NOT NULL constraint failed: projects.name");
  EXPECT_EQ(answerOf(later).error, "an earlier call of the exclusive unit was refused");
  EXPECT_EQ(rowsInUnit(unit_, "SELECT group_concat(name) AS names FROM projects")[0]["names"], "Un");
  EXPECT_TRUE(end(unit_, false).ok);
  EXPECT_EQ(names(), R"("Avant")");
}

TEST(DatabaseServiceStop, AnswersCallsStillWaitingForAUnit) {
  // The service is destroyed while a SELECT waits behind its open unit. By the time the destructor
  // returns, that call has been answered, and successfully. Here the data folder is the temporary
  // folder itself.
  TempDir dir;
  std::future<BridgeAnswer> waiting;
  {
    DatabaseService service([&] { return dir.path(); });
    ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); }).ok);
    ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.beginUnit(kConnection, {}, done); }).ok);
    auto promise = std::make_shared<std::promise<BridgeAnswer>>();
    waiting = promise->get_future();
    service.execute(kConnection, "SELECT 1", ordered_json::array(),
                    [promise](BridgeAnswer answer) { promise->set_value(std::move(answer)); });
  }
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_TRUE(waiting.get().ok);
}

}  // namespace
}  // namespace kolvanto::testing

namespace kolvanto::testing {
namespace {

// A SQL text, the first keyword expected from it, and whether that keyword counts as transaction
// control.
struct KeywordCase {
  const char* sql;
  const char* keyword;
  bool controls;
};

class LeadingKeyword : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(LeadingKeyword, SkipsBlanksAndComments) {
  EXPECT_EQ(leadingKeyword(GetParam().sql), GetParam().keyword);
  EXPECT_EQ(controlsTransactions(GetParam().sql), GetParam().controls);
}

// BEGIN, END, COMMIT, ROLLBACK, SAVEPOINT and RELEASE are the keywords these cases count as
// controlling transactions.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingKeyword,
    ::testing::Values(KeywordCase{"  commit", "COMMIT", true}, KeywordCase{"-- note\n\tBegin immediate", "BEGIN", true},
                      KeywordCase{"/* a */ /* b */end", "END", true}, KeywordCase{"savepoint x", "SAVEPOINT", true},
                      KeywordCase{"RELEASE x", "RELEASE", true}, KeywordCase{"rollback to x", "ROLLBACK", true},
                      KeywordCase{"insert into t values (1)", "INSERT", false},
                      KeywordCase{"SELECT 'BEGIN'", "SELECT", false}, KeywordCase{"/* never closed", "", false},
                      KeywordCase{"-- only a comment", "", false}));

}  // namespace
}  // namespace kolvanto::testing
