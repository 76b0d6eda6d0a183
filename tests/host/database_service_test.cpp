/*
 * Drives DatabaseService through the ServiceTest helpers and checks what a page gets back: how
 * JSON values are bound and read, the exact database error texts, the rows-affected and
 * last-insert-id pairs, refusals of statements that reach other files or arrive before a load, and
 * how loads interact with open transactions, preloads and unwritable files. Most tests call load()
 * first and then use run(), rows(), insert(), execute() or count() one after another, reading each
 * answer before the next call. run() answers a two-element array of rows affected and last insert
 * id, and rows() answers the selected rows as JSON objects.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sqlite.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

// --- Value mapping and database error texts, through db_execute/db_select ---

struct MappingCase {
  const char* name;
  const char* column;  // declared type of the one column of table t
  // bound is the JSON value passed as the single parameter, and readBack is what rows() returns
  // for it, which can differ in type: the number 5 bound into a TEXT column reads back as the
  // string "5.0".
  ordered_json bound;
  ordered_json readBack;
  const char* storage;  // typeof() of what was stored
};

class ValueMapping : public ServiceTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(ValueMapping, BindsAndReadsBack) {
  const MappingCase& mapping = GetParam();
  ASSERT_TRUE(load().ok);
  // An empty column type yields "CREATE TABLE t (v )", a column with no declared type, so no
  // affinity converts the bound value.
  run(std::string("CREATE TABLE t (v ") + mapping.column + ")");
  run("INSERT INTO t (v) VALUES (?)", {mapping.bound});
  // typeof(v) gives the storage class SQLite kept. It separates integer 1500 from real 1500.0,
  // which compare equal as JSON numbers.
  ordered_json row = rows("SELECT v, typeof(v) AS storage FROM t")[0];
  EXPECT_EQ(row["v"], mapping.readBack);
  EXPECT_EQ(row["storage"], mapping.storage);
  // The page receives JSON: an integer must not travel as 1500.0, a fraction must survive.
  EXPECT_EQ(BridgeAnswer::success(row["v"]).toJson(), BridgeAnswer::success(mapping.readBack).toJson());
}

// The cases show that every JSON number is bound as a real. In an INTEGER column 1500 is stored as
// integer because it has no fraction, while 2.5 stays real. A TEXT column turns 5 into the text
// "5.0", and an untyped column keeps 7 as real 7.0. Booleans are stored as the words true and
// false whatever the column type, and objects and arrays as their JSON text with key order kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueMapping,
    ::testing::Values(MappingCase{"NullIsNull", "INTEGER", nullptr, nullptr, "null"},
                      MappingCase{"FractionKeptInIntegerColumn", "INTEGER", 2.5, 2.5, "real"},
                      MappingCase{"WholeNumberBecomesInteger", "INTEGER", 1500, 1500, "integer"},
                      MappingCase{"NumberIntoTextColumnIsItsRealText", "TEXT", 5, "5.0", "text"},
                      MappingCase{"NumberIntoUntypedColumnStaysReal", "", 7, 7.0, "real"},
                      MappingCase{"StringAsIs", "TEXT", "Riz « local » ’", "Riz « local » ’", "text"},
                      MappingCase{"TrueAsText", "", true, "true", "text"},
                      MappingCase{"FalseAsText", "INTEGER", false, "false", "text"},
                      MappingCase{"ObjectAsJsonText", "TEXT", ordered_json::parse(R"({"b":1,"a":[true,null]})"),
                                  R"({"b":1,"a":[true,null]})", "text"},
                      MappingCase{"ArrayAsJsonText", "", ordered_json::parse(R"([1,"x"])"), R"([1,"x"])", "text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, ReadsEachStorageClass) {
  ASSERT_TRUE(load().ok);
  // The blob x'00ff10' reads back as the array of its byte values 0, 255 and 16. 9007199254740993
  // is 2^53 + 1, which a double cannot hold, so an exact match shows integers are not passed
  // through a double; 4.0 staying 4.0 shows a real keeps its type.
  ordered_json row = rows(
      "SELECT NULL AS n, 42 AS i, 4.0 AS r, 'x' AS t, x'00ff10' AS b, "
      "9007199254740993 AS big")[0];
  EXPECT_EQ(row.dump(), R"({"n":null,"i":42,"r":4.0,"t":"x","b":[0,255,16],"big":9007199254740993})");
}

TEST_F(ServiceTest, LaterDuplicateColumnReplacesEarlierValueInItsPlace) {
  ASSERT_TRUE(load().ok);
  run("INSERT INTO projects (name) VALUES ('A')");
  // Two columns share the label id. The object keeps one key, in the place of the first, holding
  // the value of the last, 2.
  ordered_json result = rows("SELECT 1 AS id, 'x' AS name, 2 AS id");
  EXPECT_EQ(result.dump(), R"([{"id":2,"name":"x"}])");
  auto project = insert("INSERT INTO projects (name) VALUES ('B')");
  auto member = insert("INSERT INTO family_members (project_id, name) VALUES (?, 'Rabe')", {project});
  // Both selected columns are named id, so each row keeps only the later m.id, which equals
  // member.
  ordered_json joined = rows("SELECT p.id, m.id FROM projects p JOIN family_members m ON m.project_id = p.id");
  EXPECT_EQ(joined, ordered_json::parse("[{\"id\":" + std::to_string(member) + "}]"));
}

TEST_F(ServiceTest, EmptyResultAndCountOfEmptyTable) {
  ASSERT_TRUE(load().ok);
  // An empty table gives an empty JSON array, dumped as [], while COUNT(*) still answers one row
  // holding 0.
  EXPECT_EQ(rows("SELECT * FROM projects"), ordered_json::array());
  EXPECT_EQ(rows("SELECT COUNT(*) count FROM projects").dump(), R"([{"count":0}])");
  EXPECT_EQ(rows("SELECT * FROM projects").dump(), "[]");
}

// A statement that the fixture's rows make fail, and the full error text its answer must carry.
struct RefusalCase {
  const char* name;
  const char* statement;
  const char* error;
};

class DatabaseRefusal : public ServiceTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  // Project 1 and one bank row are there for the cases: ForeignKey names the absent project 9, and
  // Unique repeats the bank row.
  void SetUp() override {
    ASSERT_TRUE(load().ok);
    run("INSERT INTO projects (id, name) VALUES (1, 'Famille')");
    run("INSERT INTO banks (project_id, name) VALUES (1, 'BNI')");
  }
};

TEST_P(DatabaseRefusal, ReportsExtendedCodeAndMessage) {
  const RefusalCase& refusal = GetParam();
  BridgeAnswer answer = execute(refusal.statement);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, refusal.error);
  // The refused statement changed nothing and the connection goes on working.
  EXPECT_EQ(count("income_sources"), 0);
  EXPECT_EQ(count("banks"), 1);
  // An insert that keeps every rule (amount 1 > 0, project 1 exists) reports one row affected, so
  // the connection takes writes after the refusal.
  EXPECT_EQ(run("INSERT INTO income_sources (project_id, date, label, amount) VALUES (1, '2024-01-01', 'x', 1)")[0], 1);
}

// Each error is "error returned from database: (code: N) " followed by SQLite's message. N differs
// between constraint kinds (275, 787, 2067, 1299), while a syntax error and a missing table both
// give 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseRefusal,
    ::testing::Values(
        RefusalCase{"Check",
                    "INSERT INTO income_sources (project_id, date, label, amount) VALUES (1, '2024-01-01', 'x', 0)",
                    "error returned from database: (code: 275) CHECK constraint failed: amount > 0"},
        RefusalCase{"ForeignKey",
                    "INSERT INTO income_sources (project_id, date, label, amount) VALUES (9, '2024-01-01', 'x', 5)",
                    "error returned from database: (code: 787) FOREIGN KEY constraint failed"},
        RefusalCase{
            "Unique", "INSERT INTO banks (project_id, name) VALUES (1, 'BNI')",
            "error returned from database: (code: 2067) UNIQUE constraint failed: banks.project_id, banks.name"},
        RefusalCase{"NotNull", "INSERT INTO banks (project_id) VALUES (1)",
                    "error returned from database: (code: 1299) NOT NULL constraint failed: banks.name"},
        RefusalCase{"Syntax", "INSERT INTO", "error returned from database: (code: 1) incomplete input"},
        RefusalCase{"NoSuchTable", "DELETE FROM nowhere",
                    "error returned from database: (code: 1) no such table: nowhere"}),
    [](const auto& info) { return std::string(info.param.name); });

// sqlite::databaseErrorText and the what() of sqlite::Error build the same text, so the messages
// compared in this file match either source.
TEST(DatabaseErrorText, IsFormattedInOnePlace) {
  EXPECT_EQ(sqlite::databaseErrorText(787, "FOREIGN KEY constraint failed"),
            "error returned from database: (code: 787) FOREIGN KEY constraint failed");
  EXPECT_EQ(std::string(sqlite::Error(275, "CHECK constraint failed: x").what()),
            "error returned from database: (code: 275) CHECK constraint failed: x");
}

// --- rowsAffected and lastInsertId ---

TEST_F(ServiceTest, InsertAnswersOneRowAndItsId) {
  ASSERT_TRUE(load().ok);
  // On a fresh connection a SELECT answers [0,0]: no row written and no insert id yet.
  EXPECT_EQ(run("SELECT 1"), ordered_json::parse("[0,0]"));  // nothing inserted yet
  ordered_json first = run("INSERT INTO projects (name) VALUES (?)", {"Famille"});
  ordered_json second = run("INSERT INTO projects (name) VALUES (?)", {"Autre"});
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(second[0], 1);
  EXPECT_EQ(second[1], rows("SELECT MAX(id) AS id FROM projects")[0]["id"]);
  // The second insert gets the next id after the first, e.g. 1 then 2.
  EXPECT_EQ(second[1].get<int>(), first[1].get<int>() + 1);
  // Neither an UPDATE nor an ignored insert moves lastInsertId.
  EXPECT_EQ(run("UPDATE projects SET archived = 1"), ordered_json::array({2, second[1]}));
  run("INSERT INTO custom_budget_categories (project_id, name) VALUES (?, 'Riz')", {first[1]});
  ordered_json category = rows("SELECT id FROM custom_budget_categories")[0];
  // INSERT OR IGNORE repeats the same project and name and is skipped. It answers zero rows and
  // the id of the category inserted just before.
  EXPECT_EQ(run("INSERT OR IGNORE INTO custom_budget_categories (project_id, name) VALUES (?, 'Riz')", {first[1]}),
            ordered_json::array({0, category["id"]}));
}

TEST_F(ServiceTest, StatementsThatWriteNothingAnswerZeroAfterAWrite) {
  ASSERT_TRUE(load().ok);
  for (const char* statement :
       {"PRAGMA foreign_keys=OFF", "SELECT * FROM projects", "PRAGMA foreign_keys=ON",
        "CREATE TABLE IF NOT EXISTS scratch (x)", "UPDATE projects SET name = 'x' WHERE id = -1"}) {
    // Each pass first inserts three rows, so the last write count is 3. The statement under test
    // must answer 0, not the 3 left from that insert.
    run("INSERT INTO projects (name) VALUES ('A'), ('B'), ('C')");
    EXPECT_EQ(run(statement)[0], 0) << statement;
  }
}

TEST_F(ServiceTest, ForeignKeySwitchPersistsAcrossStatements) {
  ASSERT_TRUE(load().ok);
  const char* orphan = "INSERT INTO family_members (project_id, name) VALUES (999, 'Orphelin')";
  EXPECT_EQ(execute(orphan).error, "error returned from database: (code: 787) FOREIGN KEY constraint failed");

  EXPECT_EQ(run("PRAGMA foreign_keys=OFF"), ordered_json::parse("[0,0]"));
  for (int i = 0; i < 5; ++i) run("INSERT INTO projects (name) VALUES ('filler')");
  EXPECT_EQ(rows("PRAGMA foreign_keys")[0]["foreign_keys"], 0);
  EXPECT_TRUE(execute(orphan).ok);

  run("PRAGMA foreign_keys=ON");
  // Five selects run between switching back on and the next orphan, which must again be refused.
  for (int i = 0; i < 5; ++i) rows("SELECT * FROM projects");
  EXPECT_EQ(execute(orphan).error, "error returned from database: (code: 787) FOREIGN KEY constraint failed");
}

// --- Statements that would reach other files ---

struct OtherFileCase {
  const char* name;
  const char* statement;  // {dir} is a folder outside the data folder
  const char* refusal;    // the text after "error returned from database: "
};

class OtherFiles : public ServiceTest, public ::testing::WithParamInterface<OtherFileCase> {};

TEST_P(OtherFiles, AreRefusedAndCreateNothing) {
  ASSERT_TRUE(load().ok);
  std::filesystem::path outside = dir_.path() / "outside";
  std::filesystem::create_directories(outside);
  std::string statement = GetParam().statement;
  // Only the first {dir} is replaced; 5 is the length of "{dir}".
  if (auto at = statement.find("{dir}"); at != std::string::npos) statement.replace(at, 5, outside.string());

  BridgeAnswer answer = execute(statement);
  EXPECT_EQ(answer.error, std::string("error returned from database: ") + GetParam().refusal);
  // The outside folder stays empty, so no file was created before the refusal.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // The connection stays usable and ordinary statements still run.
  EXPECT_EQ(count("projects"), 0);
  // A plain VACUUM, which rewrites the database in place, is still accepted; only the INTO form is
  // refused.
  EXPECT_TRUE(execute("VACUUM").ok);
  EXPECT_FALSE(rows("SELECT name FROM pragma_table_info('projects')").empty());
}

// Shared by the literal, expression and URI forms of ATTACH and by both VACUUM INTO forms.
constexpr const char* kAttachRefusal =
    "(code: 23) not authorized: ATTACH and VACUUM INTO would reach a file outside the database";

INSTANTIATE_TEST_SUITE_P(
    Cases, OtherFiles,
    ::testing::Values(OtherFileCase{"Attach", "ATTACH DATABASE '{dir}/copy.db' AS copy", kAttachRefusal},
                      OtherFileCase{"AttachByExpression", "ATTACH '{dir}/' || 'copy.db' AS copy", kAttachRefusal},
                      OtherFileCase{"AttachUri", "ATTACH 'file:{dir}/copy.db?mode=rwc' AS copy", kAttachRefusal},
                      OtherFileCase{"VacuumInto", "VACUUM main INTO '{dir}/copy.db'", kAttachRefusal},
                      OtherFileCase{"VacuumIntoUnqualified", "VACUUM INTO '{dir}/copy.db'", kAttachRefusal},
                      OtherFileCase{"Detach", "DETACH DATABASE temp",
                                    "(code: 23) not authorized: DETACH is not allowed on this connection"},
                      OtherFileCase{"LoadExtension", "SELECT load_extension('{dir}/evil.so')",
                                    "(code: 1) not authorized to use function: load_extension"},
                      OtherFileCase{"TempStoreDirectory", "PRAGMA temp_store_directory = '{dir}'",
                                    "(code: 23) not authorized: the pragma would place files outside the data folder"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, AttachIsRefusedWithAParameterToo) {
  ASSERT_TRUE(load().ok);
  std::string target = (dir_.path() / "copy.db").string();
  // With the path bound as a parameter, the statement text holds no path, yet ATTACH and VACUUM
  // INTO are refused alike and the target file is never created.
  EXPECT_EQ(execute("ATTACH ? AS copy", {target}).error,
            std::string("error returned from database: ") + kAttachRefusal);
  EXPECT_EQ(execute("VACUUM INTO ?", {target}).error, std::string("error returned from database: ") + kAttachRefusal);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// --- Commands refused before they reach SQLite ---

TEST_F(ServiceTest, StatementsBeforeLoadAreRefused) {
  EXPECT_EQ(select("SELECT 1").error, "database sqlite:budget_familial.db not loaded");
  EXPECT_EQ(execute("SELECT 1").error, "database sqlite:budget_familial.db not loaded");
  ASSERT_TRUE(load().ok);
  // The error names the url the call used, and a load of the default url leaves any other url
  // unloaded.
  EXPECT_EQ(select("SELECT 1", ordered_json::array(), "sqlite:other.db").error, "database sqlite:other.db not loaded");
}

class InvalidConnection : public ServiceTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidConnection, IsRefusedWithTheUrl) {
  BridgeAnswer answer = load(GetParam());
  EXPECT_FALSE(answer.ok);
  // The whole url comes back in the error, and no database file appears in the data folder.
  EXPECT_EQ(answer.error, std::string("invalid connection url: ") + GetParam());
  EXPECT_FALSE(std::filesystem::exists(dataFolder() / "budget_familial.db"));
}

// Refused forms: no sqlite: scheme, another scheme, an upper-case scheme, an empty name, and names
// that leave the data folder by .. or an absolute path.
INSTANTIATE_TEST_SUITE_P(Urls, InvalidConnection,
                         ::testing::Values("budget_familial.db", "postgres:budget.db", "SQLITE:budget.db",
                                           "sqlite:", "sqlite:../budget.db", "sqlite:/tmp/budget.db", "sqlite:.."));

TEST_F(ServiceTest, QueryMustHoldExactlyOneStatement) {
  ASSERT_TRUE(load().ok);
  EXPECT_EQ(execute("INSERT INTO projects (name) VALUES ('A'); DELETE FROM projects").error,
            "a query must hold exactly one SQL statement");
  // The two-statement query was refused as a whole before running, so its INSERT did not happen.
  EXPECT_EQ(count("projects"), 0);
  EXPECT_EQ(execute("   -- nothing\n").error, "the query holds no SQL statement");
  // Trailing semicolons, blanks and comments are fine.
  EXPECT_EQ(run("INSERT INTO projects (name) VALUES ('A');  ; -- fin\n")[0], 1);
}

TEST_F(ServiceTest, ValuesMustMatchTheParameters) {
  ASSERT_TRUE(load().ok);
  // The values are counted against the statement's placeholders: two placeholders but one value.
  EXPECT_EQ(execute("INSERT INTO projects (name, color) VALUES (?, ?)", {"A"}).error,
            "the statement takes 2 values but 1 were given");
  EXPECT_EQ(execute("SELECT 1", {1}).error, "the statement takes 0 values but 1 were given");
  // Neither refused statement ran.
  EXPECT_EQ(count("projects"), 0);
}

TEST_F(ServiceTest, LoadReplacesTheConnectionAndCloseAnswersTrue) {
  ASSERT_TRUE(load().ok);
  run("PRAGMA foreign_keys=OFF");
  // Loading while already loaded replaces the connection.
  ASSERT_TRUE(load().ok);
  // A fresh connection: the setting of the replaced one is gone.
  EXPECT_EQ(rows("PRAGMA foreign_keys")[0]["foreign_keys"], 1);
  // A fresh connection has foreign keys on and a busy timeout of 5000 ms.
  EXPECT_EQ(rows("PRAGMA busy_timeout")[0]["timeout"], 5000);

  // close with a url closes that database and answers true. Its calls are then refused until the
  // next load.
  BridgeAnswer closed = awaitAnswer([&](AnswerCallback done) { service_.close(std::string(kConnection), done); });
  EXPECT_TRUE(closed.ok);
  EXPECT_EQ(closed.result, true);
  EXPECT_EQ(select("SELECT 1").error, "database sqlite:budget_familial.db not loaded");
  ASSERT_TRUE(load().ok);
  // close with no url (nullopt) also answers true, and the select after it is refused.
  BridgeAnswer all = awaitAnswer([&](AnswerCallback done) { service_.close(std::nullopt, done); });
  EXPECT_EQ(all.result, true);
  EXPECT_FALSE(select("SELECT 1").ok);
}

TEST_F(ServiceTest, JobsRunInArrivalOrderAndAreAnsweredOnce) {
  ASSERT_TRUE(load().ok);
  std::atomic<int> answers{0};
  std::vector<int> order;
  std::mutex orderMutex;
  const int total = 200;
  // The 200 inserts are posted without waiting for their answers, and each callback records its
  // index under the mutex.
  for (int i = 0; i < total; ++i) {
    service_.execute(kConnection, "INSERT INTO projects (name) VALUES (?)", {std::to_string(i)},
                     [&, i](BridgeAnswer answer) {
                       EXPECT_TRUE(answer.ok);
                       std::lock_guard lock(orderMutex);
                       order.push_back(i);
                       ++answers;
                     });
  }
  // rows() is posted after all of them, so by its answer every earlier job has run and been
  // answered. All 200 answers are counted and the names come back in posting order.
  ordered_json names = rows("SELECT name FROM projects ORDER BY id");
  EXPECT_EQ(answers.load(), total);
  ASSERT_EQ(names.size(), std::size_t(total));
  for (int i = 0; i < total; ++i) {
    EXPECT_EQ(names[i]["name"], std::to_string(i));
    // The callbacks also ran in posting order: order[i] == i.
    EXPECT_EQ(order[i], i);
  }
}

// --- A load from another page while a transaction is open (a restore under way) ---

/** Posts a load without waiting for it. */
std::future<BridgeAnswer> postLoad(DatabaseService& service) {
  // The callback holds the promise through a shared_ptr, keeping it alive after this function
  // returns, until the service answers.
  auto promise = std::make_shared<std::promise<BridgeAnswer>>();
  auto future = promise->get_future();
  service.load(kConnection, [promise](BridgeAnswer answer) { promise->set_value(std::move(answer)); });
  return future;
}

bool answered(std::future<BridgeAnswer>& future) {
  // A zero wait tells whether the answer has arrived, without blocking.
  return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
}

TEST_F(ServiceTest, LoadDuringATransactionWaitsForItsEndAndThenOpensAfresh) {
  ASSERT_TRUE(load().ok);
  insert("INSERT INTO projects (name) VALUES ('Avant')");
  run("PRAGMA foreign_keys=OFF");
  // The transaction begins with foreign keys off, so a later foreign_keys reading tells which
  // connection answered: 0 for this one, 1 for a freshly opened one.
  run("BEGIN");
  run("DELETE FROM projects");
  // The load is posted while the transaction is open. It must wait instead of replacing the
  // connection under it.
  auto otherPage = postLoad(service_);
  // The rest of the unit still runs inside it, on the same connection.
  insert("INSERT INTO projects (name) VALUES ('Après')");
  EXPECT_EQ(rows("PRAGMA foreign_keys")[0]["foreign_keys"], 0);
  // Still unanswered while the transaction stays open.
  EXPECT_FALSE(answered(otherPage));
  run("COMMIT");
  // The 20-second bound only keeps the test from hanging if the load never answers.
  ASSERT_EQ(otherPage.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  BridgeAnswer loaded = otherPage.get();
  EXPECT_TRUE(loaded.ok) << loaded.error;
  EXPECT_EQ(loaded.result, kConnection);
  // Only the row inserted inside the committed transaction remains, so the load rolled nothing
  // back.
  EXPECT_EQ(rows("SELECT name FROM projects").dump(), R"([{"name":"Après"}])");
  // The waiting load opened a fresh connection once the unit had ended.
  EXPECT_EQ(rows("PRAGMA foreign_keys")[0]["foreign_keys"], 1);
}

TEST_F(ServiceTest, LoadDuringAFailedUnitLeavesTheEarlierContent) {
  ASSERT_TRUE(load().ok);
  insert("INSERT INTO projects (name) VALUES ('Avant')");
  run("BEGIN");
  run("DELETE FROM projects");
  auto otherPage = postLoad(service_);
  // A statement failing inside the transaction does not end it, so the load keeps waiting until
  // ROLLBACK.
  EXPECT_FALSE(execute("INSERT INTO family_members (project_id, name) VALUES (999, 'X')").error.empty());
  run("ROLLBACK");
  ASSERT_EQ(otherPage.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(otherPage.get().ok);
  // ROLLBACK brought back the row deleted inside the transaction.
  EXPECT_EQ(rows("SELECT name FROM projects").dump(), R"([{"name":"Avant"}])");
}

TEST_F(ServiceTest, AbandonedTransactionIsRolledBackByTheWaitingLoad) {
  // With this limit, an open transaction left idle for 200 ms counts as abandoned.
  service_.setAbandonedTransactionLimit(std::chrono::milliseconds(200));
  ASSERT_TRUE(load().ok);
  insert("INSERT INTO projects (name) VALUES ('Gardé')");
  run("BEGIN");
  // The wait counts from the last statement, so the clock starts before it.
  auto started = std::chrono::steady_clock::now();
  insert("INSERT INTO projects (name) VALUES ('Jamais validé')");
  // load() waits until 200 ms have passed since the last statement, then the transaction is rolled
  // back and the load succeeds.
  BridgeAnswer loaded = load();
  EXPECT_TRUE(loaded.ok) << loaded.error;
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  // Only the row committed before BEGIN remains.
  EXPECT_EQ(rows("SELECT name FROM projects").dump(), R"([{"name":"Gardé"}])");
  run("BEGIN");  // no transaction is left open
  run("COMMIT");
}

TEST(DatabaseServiceStop, AnswersALoadStillWaitingForATransaction) {
  TempDir dir;
  std::future<BridgeAnswer> waiting;
  {
    // The service lives only in this block. Leaving the block destroys it while the load from
    // postLoad still waits on the open transaction.
    DatabaseService service([&] { return dir.path(); });
    ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); }).ok);
    ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) {
                  service.execute(kConnection, "BEGIN", ordered_json::array(), done);
                }).ok);
    waiting = postLoad(service);
  }
  // Destroying the service answered the waiting load, with success, before the block ended.
  ASSERT_TRUE(answered(waiting));
  EXPECT_TRUE(waiting.get().ok);
}

// --- A database file that cannot be written ---

/** Makes a file unwritable for this process: its mode, and for root the immutable flag. */
class UnwritableFile {
 public:
  explicit UnwritableFile(std::filesystem::path file) : file_(std::move(file)) {
    // Mode 0444 removes write permission, but root is not held back by it. For root, only the
    // immutable flag makes the file unwritable, and effective() reports whether setting that flag
    // worked.
    chmod(file_.c_str(), 0444);
    if (geteuid() == 0)
      immutable_ = setImmutable(true);
    else
      immutable_ = true;
  }
  // Undoes both changes, the flag first, leaving the file with mode 0644.
  ~UnwritableFile() {
    if (geteuid() == 0) setImmutable(false);
    chmod(file_.c_str(), 0644);
  }
  bool effective() const { return immutable_; }

 private:
  // Reads the inode flags and writes them back with FS_IMMUTABLE_FL set or cleared. Answers false
  // if the file cannot be opened or either ioctl fails, as on file systems without the flag.
  bool setImmutable(bool on) {
    int fd = open(file_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
  }
  std::filesystem::path file_;
  bool immutable_ = false;
};

TEST(DatabaseServiceReadOnly, LoadIsRefusedWhileTheFileCannotBeWrittenAndWorksOnceItCan) {
  TempDir dir;
  auto folder = [&] { return dir.path(); };
  {
    // The first service creates the file, migrates it and stores one row. It is destroyed at the
    // end of the block.
    DatabaseService service(folder);
    service.registerMigrations(kConnection, bundledMigrations());
    ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); }).ok);
    ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) {
                  service.execute(kConnection, "INSERT INTO projects (name) VALUES ('Gardé')", ordered_json::array(),
                                  done);
                }).ok);
  }
  DatabaseService service(folder);
  service.registerMigrations(kConnection, bundledMigrations());
  {
    // While this object lives, the file cannot be written.
    UnwritableFile unwritable(dir.path() / "budget_familial.db");
    if (!unwritable.effective()) GTEST_SKIP() << "this file system cannot make the file immutable";
    BridgeAnswer refused = awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "error returned from database: (code: 8) attempt to write a readonly database");
    // The refused load leaves nothing loaded, so the select gets the not-loaded error rather than
    // a read-only connection.
    EXPECT_EQ(awaitAnswer([&](AnswerCallback done) {
                service.select(kConnection, "SELECT 1", ordered_json::array(), done);
              }).error,
              "database sqlite:budget_familial.db not loaded");
  }
  // Once the guard is destroyed, the same service loads and writes, and both rows come back, the
  // earlier one intact.
  ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); }).ok);
  BridgeAnswer written = awaitAnswer([&](AnswerCallback done) {
    service.execute(kConnection, "INSERT INTO projects (name) VALUES ('Après')", ordered_json::array(), done);
  });
  EXPECT_TRUE(written.ok) << written.error;
  BridgeAnswer names = awaitAnswer([&](AnswerCallback done) {
    service.select(kConnection, "SELECT name FROM projects ORDER BY id", ordered_json::array(), done);
  });
  EXPECT_EQ(names.result.dump(), R"([{"name":"Gardé"},{"name":"Après"}])");
}

// --- A load made ahead by the host, taken over by the page's first load ---

// The data folder, counting how often the service asks for it (each open of the file asks once).
std::function<std::filesystem::path()> countingFolder(TempDir& dir, std::atomic<int>& resolved) {
  // Captures both by reference, so dir and resolved must outlive the service using the function.
  return [&dir, &resolved] {
    ++resolved;
    return dir.path();
  };
}

TEST(Preload, FirstLoadTakesOverTheOpenConnection) {
  TempDir dir;
  std::atomic<int> resolved = 0;
  DatabaseService service(countingFolder(dir, resolved));
  service.registerMigrations(kConnection, bundledMigrations());
  // preload opens the file ahead of time, one folder lookup, but does not make the database loaded
  // for the page.
  service.preload(kConnection);
  auto select = [&](const char* query) {
    return awaitAnswer([&](AnswerCallback done) { service.select(kConnection, query, ordered_json::array(), done); });
  };
  // Until the page loads, the database is not loaded for its calls.
  EXPECT_EQ(select("SELECT 1").error, "database sqlite:budget_familial.db not loaded");
  EXPECT_EQ(resolved, 1);

  BridgeAnswer first = awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); });
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.result, kConnection);
  // The first load takes over the preloaded connection without another folder lookup.
  EXPECT_EQ(resolved, 1) << "the page's first load opened the file again";
  EXPECT_TRUE(select("SELECT COUNT(*) n FROM projects").ok);

  // Later loads open the file again, as without a preload: a temporary table does not survive.
  ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) {
                // The temp table exists only on the current connection. Its loss after the next
                // load, together with the second lookup, shows that load opened a new one.
                service.execute(kConnection, "CREATE TEMP TABLE kept(x)", ordered_json::array(), done);
              }).ok);
  ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); }).ok);
  EXPECT_EQ(resolved, 2);
  EXPECT_FALSE(select("SELECT * FROM temp.kept").ok);
}

TEST(Preload, AFailedPreloadLeavesTheLoadToTellWhy) {
  TempDir dir;
  std::atomic<int> resolved = 0;
  DatabaseService service([&]() -> std::filesystem::path {
    // The first lookup, made by preload, throws. preload reports nothing, and the page's load
    // makes a second lookup that succeeds.
    if (++resolved == 1) throw std::runtime_error("dossier introuvable");
    return dir.path();
  });
  service.registerMigrations(kConnection, bundledMigrations());
  service.preload(kConnection);
  BridgeAnswer load = awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); });
  EXPECT_TRUE(load.ok) << load.error;
  EXPECT_EQ(resolved, 2);
}

TEST(Preload, AfterThePageHasLoadedItOpensNothing) {
  TempDir dir;
  std::atomic<int> resolved = 0;
  DatabaseService service(countingFolder(dir, resolved));
  service.registerMigrations(kConnection, bundledMigrations());
  ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) { service.load(kConnection, done); }).ok);
  ASSERT_TRUE(awaitAnswer([&](AnswerCallback done) {
                service.execute(kConnection, "CREATE TEMP TABLE kept(x)", ordered_json::array(), done);
              }).ok);
  // A preload after the page's load leaves things as they are: the temp table is still there and
  // the folder was looked up once.
  service.preload(kConnection);
  BridgeAnswer kept = awaitAnswer([&](AnswerCallback done) {
    service.select(kConnection, "SELECT COUNT(*) n FROM temp.kept", ordered_json::array(), done);
  });
  EXPECT_TRUE(kept.ok) << kept.error;
  EXPECT_EQ(resolved, 1);
}

}  // namespace
}  // namespace kolvanto::testing
