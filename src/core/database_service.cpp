#include "database_service.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>

#include "data_folder.h"
#include "free_memory.h"
#include "private_files.h"
#include "sqlite.h"
#include "statement_text.h"
#include "support_indexes.h"
#include "value_mapping.h"

#ifndef KOLVANTO_APP_ID
#error "KOLVANTO_APP_ID must name the application identifier"
#endif

namespace kolvanto {

using nlohmann::ordered_json;

namespace {

std::string notLoaded(const std::string& connectionString) { return "database " + connectionString + " not loaded"; }

// Delivers the answer once; a throwing callback must not take the worker down.
void deliver(const AnswerCallback& answer, BridgeAnswer value) {
  if (!answer) return;
  try {
    answer(std::move(value));
  } catch (...) {
  }
}

// Only blanks, comments and semicolons may follow the one statement of a query.
void requireNothingAfter(sqlite::Connection& connection, std::string_view tail) {
  while (!tail.empty()) {
    std::string_view rest;
    sqlite::Statement next(connection, tail, &rest);
    if (next.valid()) throw std::invalid_argument("a query must hold exactly one SQL statement");
    if (rest.size() == tail.size()) break;
    tail = rest;
  }
}

// Prepares the one statement of a query, refusing any further statement after it.
sqlite::Statement prepareOne(sqlite::Connection& connection, const std::string& query) {
  std::string_view tail;
  sqlite::Statement statement(connection, query, &tail);
  if (!statement.valid()) throw std::invalid_argument("the query holds no SQL statement");
  requireNothingAfter(connection, tail);
  return statement;
}

// Rows written by the statement just stepped. changes() keeps the count of the last
// INSERT/UPDATE/DELETE, so a statement that wrote nothing (PRAGMA, SELECT, DDL) must not
// report it again.
std::int64_t rowsWritten(const sqlite::Connection& connection, std::int64_t totalBefore) {
  return connection.totalChanges() != totalBefore ? connection.changes() : 0;
}

constexpr const char* kInsertedId = "$insertedId";

// The statement index that a value {"$insertedId": k} names; nothing for any other value.
std::optional<std::size_t> insertedIdIndex(const ordered_json& value, std::size_t statementIndex) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto found = value.find(kInsertedId);
  if (found == value.end()) return std::nullopt;
  if (!found->is_number_integer() || found->get<std::int64_t>() < 0 ||
      found->get<std::int64_t>() >= static_cast<std::int64_t>(statementIndex)) {
    throw std::invalid_argument("statement " + std::to_string(statementIndex) + ": insertedId(" + found->dump() +
                                ") must name an earlier statement of the same transaction");
  }
  return found->get<std::size_t>();
}

// A write unit may rewrite most of the file (a restore, with its indexes built again): with
// SQLite's default cache of 2 MiB its pages spill to the log again and again and index builds
// sort on disk. Kibibytes, as the negative cache_size counts them; given back when the unit ends.
constexpr std::int64_t kWriteUnitCacheKiB = 64 * 1024;

// Between units the page reads a month or a year at a time, and pages the cache no longer holds
// come back from the system's file cache in microseconds: SQLite's default 2 MiB would mostly
// keep what start-up read, for as long as the window is open.
constexpr std::int64_t kReadCacheKiB = 512;

std::int64_t cacheSize(sqlite::Connection& connection) {
  sqlite::Statement statement(connection, "PRAGMA cache_size");
  return statement.step() ? statement.columnInteger(0) : 0;
}

void setCacheSize(sqlite::Connection& connection, std::int64_t size) {
  connection.execute("PRAGMA cache_size = " + std::to_string(size));
}

// An unguessable name for a unit, so that no other page's call can join it by chance.
std::string newToken() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                static_cast<unsigned long long>(generator()));
  return text;
}

}  // namespace

std::string databaseFileName(const std::string& connectionString) {
  std::size_t colon = connectionString.find(':');
  if (colon == std::string::npos || connectionString.compare(0, colon, "sqlite") != 0) {
    throw std::invalid_argument("invalid connection url: " + connectionString);
  }
  std::string name = connectionString.substr(colon + 1);
  // The name is a file inside the data folder: a path would lead out of it.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
    throw std::invalid_argument("invalid connection url: " + connectionString);
  }
  return name;
}

DatabaseService::DatabaseService() : DatabaseService([] { return ensureDataFolder(KOLVANTO_APP_ID); }) {}

DatabaseService::DatabaseService(DataFolderResolver dataFolder)
    : dataFolder_(std::move(dataFolder)), worker_([this] { run(); }) {}

DatabaseService::~DatabaseService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  units_.clear();  // each holds a transaction on one of the connections
  open_.clear();
}

void DatabaseService::registerMigrations(const std::string& connectionString, std::vector<Migration> migrations) {
  std::lock_guard lock(mutex_);
  migrations_[connectionString] = std::move(migrations);
}

void DatabaseService::post(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void DatabaseService::cancel(const std::string& tag) {
  if (tag.empty()) return;
  std::lock_guard lock(mutex_);
  for (Job& job : queue_) {
    if (job.cancelTag == tag) job.stop->store(true);
  }
  if (runningTag_ == tag && runningStop_) runningStop_->store(true);
}

void DatabaseService::setAbandonedTransactionLimit(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mutex_);
    abandonedAfter_ = limit;
  }
  wake_.notify_one();
}

// Called with mutex_ held. The first job in arrival order that may run now: a call of an open
// unit, or any call on a connection that no unit holds. The others keep their places.
std::deque<DatabaseService::Job>::iterator DatabaseService::nextRunnable() {
  for (auto job = queue_.begin(); job != queue_.end(); ++job) {
    if (!job->unit.empty()) {
      if (waitsForEarlierCall(*job)) continue;
      return job;
    }
    bool held = job->connectionString ? units_.contains(*job->connectionString) : !units_.empty();
    if (!held) return job;
  }
  return queue_.end();
}

// Called with mutex_ held, on the worker. A unit's numbered call that came before the one numbered
// just before it keeps its place until that one has run. Any other numbered call runs, to be
// refused: a number already used, one too far ahead, or a unit that is no longer open (a call
// that never came leaves the unit without calls until it is abandoned).
bool DatabaseService::waitsForEarlierCall(const Job& job) const {
  if (!job.sequence || !job.connectionString) return false;
  auto held = units_.find(*job.connectionString);
  if (held == units_.end() || held->second.token != job.unit || held->second.numberedCallRefused) return false;
  std::uint64_t next = held->second.nextSequence;
  return *job.sequence > next && *job.sequence - next <= kCallsAhead;
}

// On the worker, for a unit's numbered call about to run: it must be the next one. Otherwise the
// page's calls are not what it sent, and the whole unit is rolled back.
void DatabaseService::takeTurn(const std::string& connectionString, std::uint64_t sequence) {
  Unit& unit = units_.at(connectionString);
  if (unit.numberedCallRefused) throw std::runtime_error("an earlier call of the exclusive unit was refused");
  if (sequence == unit.nextSequence) {
    ++unit.nextSequence;
    return;
  }
  std::string why = sequence < unit.nextSequence
                        ? "call " + std::to_string(sequence) + " of the exclusive unit came twice"
                        : "call " + std::to_string(sequence) + " of the exclusive unit came before call " +
                              std::to_string(unit.nextSequence);
  finishUnit(connectionString, false);
  throw std::runtime_error(why + "; the unit is rolled back");
}

void DatabaseService::run() {
  for (;;) {
    Job job;
    bool stopping = false;
    bool finishing = false;
    {
      std::unique_lock lock(mutex_);
      auto ready = [this] { return stopping_ || nextRunnable() != queue_.end(); };
      if (auto deadline = nextAbandonDeadline()) {
        wake_.wait_until(lock, *deadline, ready);
      } else {
        wake_.wait(lock, ready);
      }
      if (auto next = nextRunnable(); next != queue_.end()) {
        job = std::move(*next);
        queue_.erase(next);
      }
      runningTag_ = job.cancelTag;
      runningStop_ = job.stop;
      stopping = stopping_;
      finishing = stopping_ && queue_.empty() && !job.run;
    }
    if (job.run) job.run();
    // Stopping while calls wait for a unit: the unit is given up so that they are answered.
    abandonUnits(stopping && !job.run);
    resumeWaitingLoads(finishing);
    if (finishing) return;  // stopping, and every posted job has run
  }
}

// Called with mutex_ held.
std::optional<DatabaseService::Clock::time_point> DatabaseService::nextAbandonDeadline() const {
  std::optional<Clock::time_point> earliest;
  for (const auto& [db, unit] : units_) {
    Clock::time_point deadline = unit.lastUsed + abandonedAfter_;
    if (!earliest || deadline < *earliest) earliest = deadline;
  }
  for (const WaitingLoad& waiting : waitingLoads_) {
    auto found = open_.find(waiting.connectionString);
    Clock::time_point deadline = found == open_.end() ? Clock::now() : found->second.lastUsed + abandonedAfter_;
    if (!earliest || deadline < *earliest) earliest = deadline;
  }
  return earliest;
}

void DatabaseService::abandonUnits(bool all) {
  if (units_.empty()) return;
  std::chrono::milliseconds limit;
  {
    std::lock_guard lock(mutex_);
    limit = abandonedAfter_;
  }
  std::vector<std::string> expired;
  for (const auto& [db, unit] : units_) {
    if (all || Clock::now() - unit.lastUsed >= limit) expired.push_back(db);
  }
  for (const std::string& db : expired) finishUnit(db, false);
}

// Ends a unit: commits or rolls back (a failed commit rolls back too, and throws), then turns
// foreign-key enforcement on again when the unit had turned it off.
void DatabaseService::finishUnit(const std::string& connectionString, bool commit) {
  auto found = units_.find(connectionString);
  if (found == units_.end()) return;
  Unit unit = std::move(found->second);
  {
    std::lock_guard lock(mutex_);  // nextRunnable reads units_ under the lock
    units_.erase(found);
  }
  std::exception_ptr failure;
  try {
    if (commit) unit.transaction->commit();
  } catch (...) {
    failure = std::current_exception();
  }
  unit.transaction.reset();  // rolls back unless committed
  if (auto open = open_.find(connectionString); open != open_.end()) {
    try {
      if (unit.foreignKeysOff) open->second.connection->execute("PRAGMA foreign_keys = ON");
      // The smaller cache lets go of the pages the unit left in memory.
      if (unit.cacheSizeBefore) setCacheSize(*open->second.connection, *unit.cacheSizeBefore);
    } catch (const std::exception&) {
    }
  }
  if (failure) std::rethrow_exception(failure);
}

sqlite::Connection& DatabaseService::connectionFor(const std::string& connectionString, const std::string& unit) {
  auto found = open_.find(connectionString);
  // A preloaded connection waits for the page's load: until then, calls find nothing loaded.
  if (found == open_.end() || found->second.preloaded) throw std::runtime_error(notLoaded(connectionString));
  found->second.lastUsed = Clock::now();
  if (!unit.empty()) {
    auto held = units_.find(connectionString);
    if (held == units_.end() || held->second.token != unit) {
      throw std::runtime_error("the exclusive unit is no longer open: it ended or was abandoned");
    }
    held->second.lastUsed = Clock::now();
  }
  return *found->second.connection;
}

void DatabaseService::resumeWaitingLoads(bool finishing) {
  if (waitingLoads_.empty()) return;
  std::chrono::milliseconds limit;
  {
    std::lock_guard lock(mutex_);
    limit = abandonedAfter_;
  }
  std::deque<WaitingLoad> waiting;
  waiting.swap(waitingLoads_);
  for (WaitingLoad& load : waiting) {
    auto found = open_.find(load.connectionString);
    bool stillBusy = found != open_.end() && !found->second.connection->autocommit() &&
                     Clock::now() - found->second.lastUsed < limit;
    if (stillBusy && !finishing) {
      waitingLoads_.push_back(std::move(load));
    } else {
      doLoad(load.connectionString, load.answer, false);
    }
  }
}

void DatabaseService::load(std::string connectionString, AnswerCallback answer) {
  std::string key = connectionString;
  post({std::move(key), {}, [this, db = std::move(connectionString), answer = std::move(answer)] {
          doLoad(db, answer, true);
        }});
}

void DatabaseService::preload(std::string connectionString) {
  std::string key = connectionString;
  post({std::move(key), {}, [this, db = std::move(connectionString)] { doLoad(db, {}, false, true); }});
}

void DatabaseService::execute(std::string connectionString, std::string query, ordered_json values,
                              AnswerCallback answer, std::string unit) {
  std::string key = connectionString;
  std::string owner = unit;
  post({std::move(key), std::move(owner),
        [this, db = std::move(connectionString), query = std::move(query), values = std::move(values),
         answer = std::move(answer), unit = std::move(unit)] { doStatement(false, db, query, values, answer, unit); }});
}

void DatabaseService::executeEach(std::string connectionString, std::string query, RowValues rows,
                                  AnswerCallback answer, std::string unit, std::optional<std::uint64_t> sequence) {
  std::string key = connectionString;
  std::string owner = unit;
  post({std::move(key),
        std::move(owner),
        [this, db = std::move(connectionString), query = std::move(query), rows = std::move(rows),
         answer = std::move(answer), unit = std::move(unit),
         sequence] { doExecuteEach(db, query, rows, answer, unit, sequence); },
        {},
        {},
        sequence});
}

void DatabaseService::select(std::string connectionString, std::string query, ordered_json values,
                             AnswerCallback answer, std::string unit, std::string cancelTag) {
  std::string key = connectionString;
  std::string owner = unit;
  StopFlag stop = cancelTag.empty() ? nullptr : std::make_shared<std::atomic<bool>>(false);
  post({std::move(key), std::move(owner),
        [this, db = std::move(connectionString), query = std::move(query), values = std::move(values),
         answer = std::move(answer), unit = std::move(unit),
         stop] { doStatement(true, db, query, values, answer, unit, stop.get()); },
        std::move(cancelTag), stop});
}

void DatabaseService::batch(std::string connectionString, std::vector<BatchStatement> statements, AnswerCallback answer,
                            std::string unit, std::string cancelTag) {
  std::string key = connectionString;
  std::string owner = unit;
  StopFlag stop = cancelTag.empty() ? nullptr : std::make_shared<std::atomic<bool>>(false);
  post({std::move(key), std::move(owner),
        [this, db = std::move(connectionString), statements = std::move(statements), answer = std::move(answer),
         unit = std::move(unit), stop]() mutable { doBatch(db, statements, answer, unit, stop.get()); },
        std::move(cancelTag), stop});
}

void DatabaseService::beginUnit(std::string connectionString, UnitOptions options, AnswerCallback answer) {
  std::string key = connectionString;
  post({std::move(key), {}, [this, db = std::move(connectionString), options, answer = std::move(answer)] {
          doBeginUnit(db, options, answer);
        }});
}

void DatabaseService::endUnit(std::string connectionString, std::string unit, bool commit, AnswerCallback answer) {
  std::string key = connectionString;
  std::string owner = unit;
  post({std::move(key), std::move(owner),
        [this, db = std::move(connectionString), unit = std::move(unit), commit, answer = std::move(answer)] {
          doEndUnit(db, unit, commit, answer);
        }});
}

void DatabaseService::close(std::optional<std::string> connectionString, AnswerCallback answer) {
  std::optional<std::string> key = connectionString;
  post({std::move(key), {}, [this, db = std::move(connectionString), answer = std::move(answer)] {
          doClose(db, answer);
        }});
}

void DatabaseService::withDatabaseFile(std::string connectionString, FileWork work, AnswerCallback answer) {
  // Like any call from outside a unit, it waits for an open unit to end.
  std::string key = connectionString;
  post({std::move(key),
        {},
        [this, db = std::move(connectionString), work = std::move(work), answer = std::move(answer)] {
          doFileWork(db, work, answer);
        }});
}

void DatabaseService::doLoad(const std::string& connectionString, const AnswerCallback& answer, bool mayWait,
                             bool preloading) {
  if (auto found = open_.find(connectionString); found != open_.end() && found->second.preloaded) {
    if (preloading) return;
    found->second.preloaded = false;
    found->second.lastUsed = Clock::now();
    deliver(answer, BridgeAnswer::success(connectionString));
    return;
  }
  // The page has loaded it already: the host's load would only open it again.
  if (preloading && open_.contains(connectionString)) return;
  // Replacing a connection inside a transaction (a restore under way, begun by another page
  // of the browser edition) would roll it back while the rest of its statements ran on the
  // new connection one by one, leaving the tables half replaced. Such a load waits for the
  // transaction to end; the page that reloads after its own restore finds none open.
  if (auto found = open_.find(connectionString); found != open_.end() && !found->second.connection->autocommit()) {
    if (mayWait) {
      waitingLoads_.push_back({connectionString, answer});
      return;
    }
    open_.erase(found);  // abandoned: its transaction is rolled back before the file opens again
  }
  BridgeAnswer result;
  try {
    std::string name = databaseFileName(connectionString);
    std::filesystem::path file = dataFolder_() / name;

    preparePrivateDatabase(file);
    std::error_code ignored;
    bool fresh = !std::filesystem::exists(file, ignored) || std::filesystem::file_size(file, ignored) == 0;
    auto connection = std::make_unique<sqlite::Connection>(file);
    // SQLite quietly opens for reading only when the file or its folder cannot be written;
    // every save would then fail. Refusing the load shows why at once, and the page's next
    // call loads again, so writing works as soon as the permission is back.
    if (connection->readOnly()) throw sqlite::Error::ofCode(sqlite::kReadOnly);
    connection->setBusyTimeout(5000);
    setCacheSize(*connection, -kReadCacheKiB);
    if (fresh) connection->execute("PRAGMA journal_mode = WAL");
    connection->execute("PRAGMA foreign_keys = ON");

    // Checked on every load, so a database whose migrations failed earlier is never handed out.
    std::vector<Migration> migrations;
    {
      std::lock_guard lock(mutex_);
      if (auto found = migrations_.find(connectionString); found != migrations_.end()) migrations = found->second;
    }
    if (!migrations.empty()) applyMigrations(*connection, migrations);
    if (!migrations.empty()) ensureSupportIndexes(*connection);
    // The ledger rows are the runner's, not the page's: lastInsertId starts from nothing.
    connection->setLastInsertRowId(0);
    // The page's statements stay inside this file; the host's own work above is done.
    connection->confineToItsFile();

    // Closes an earlier connection of that string (rolling back what it left open).
    open_[connectionString] = OpenDatabase{std::move(connection), Clock::now(), preloading};
    result = BridgeAnswer::success(connectionString);
  } catch (const std::exception& error) {
    result = BridgeAnswer::failure(error.what());
  }
  deliver(answer, std::move(result));
}

void DatabaseService::doStatement(bool selecting, const std::string& connectionString, const std::string& query,
                                  const ordered_json& values, const AnswerCallback& answer, const std::string& unit,
                                  const std::atomic<bool>* stop) {
  BridgeAnswer result;
  bool cancellable = false;
  try {
    sqlite::Connection& connection = connectionFor(connectionString, unit);
    if (!unit.empty() && controlsTransactions(query)) {
      throw std::invalid_argument("a unit's statements may not begin or end transactions");
    }

    sqlite::Statement statement = prepareOne(connection, query);
    bindValues(statement, values);
    cancellable = stop && unit.empty() && statement.readOnly();
    if (cancellable && stop->load()) throw std::runtime_error(kReadCancelled);
    std::optional<sqlite::Interruptible> interruptible;
    if (cancellable) interruptible.emplace(connection, *stop);

    std::int64_t totalBefore = connection.totalChanges();
    ordered_json rows = ordered_json::array();
    while (statement.step()) {
      if (selecting) rows.push_back(readRow(statement));
    }
    if (selecting) {
      result = BridgeAnswer::success(std::move(rows));
    } else {
      std::int64_t changed = rowsWritten(connection, totalBefore);
      result = BridgeAnswer::success(ordered_json::array({changed, connection.lastInsertRowId()}));
    }
  } catch (const std::exception& error) {
    result = BridgeAnswer::failure(cancellable && stop->load() ? kReadCancelled : error.what());
  }
  touch(connectionString);
  deliver(answer, std::move(result));
}

void DatabaseService::doExecuteEach(const std::string& connectionString, const std::string& query,
                                    const RowValues& rows, const AnswerCallback& answer, const std::string& unit,
                                    std::optional<std::uint64_t> sequence) {
  BridgeAnswer result;
  try {
    sqlite::Connection& connection = connectionFor(connectionString, unit);
    if (sequence) takeTurn(connectionString, *sequence);
    if (controlsTransactions(query))
      throw std::invalid_argument("a statement run for each row may not begin or end transactions");
    sqlite::Statement statement = prepareOne(connection, query);
    sqlite::Savepoint all(connection);
    std::int64_t changed = 0;
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
      bindRow(statement, rows, row);
      std::int64_t totalBefore = connection.totalChanges();
      while (statement.step()) {
      }
      changed += rowsWritten(connection, totalBefore);
      statement.reset();
    }
    all.release();
    result = BridgeAnswer::success(ordered_json::array({changed, connection.lastInsertRowId()}));
  } catch (const std::exception& error) {
    // The calls numbered after it were written on the page's word that this one would be in.
    if (auto held = units_.find(connectionString); sequence && held != units_.end() && held->second.token == unit) {
      held->second.numberedCallRefused = true;
    }
    result = BridgeAnswer::failure(error.what());
  }
  touch(connectionString);
  deliver(answer, std::move(result));
}

void DatabaseService::doBatch(const std::string& connectionString, std::vector<BatchStatement>& statements,
                              const AnswerCallback& answer, const std::string& unit, const std::atomic<bool>* stop) {
  BridgeAnswer result;
  bool cancellable = false;
  try {
    sqlite::Connection& connection = connectionFor(connectionString, unit);
    if (unit.empty() && !connection.autocommit()) {
      throw std::runtime_error("a transaction cannot start while another one is open on " + connectionString);
    }

    // Everything is prepared and checked before the transaction begins: a malformed call
    // touches nothing, and the lock is taken only as strongly as the statements need.
    std::vector<sqlite::Statement> prepared;
    std::vector<std::vector<std::pair<int, std::size_t>>> placeholders(statements.size());
    prepared.reserve(statements.size());
    bool writes = false;
    for (std::size_t i = 0; i < statements.size(); ++i) {
      if (controlsTransactions(statements[i].query)) {
        throw std::invalid_argument("statement " + std::to_string(i) +
                                    ": a transaction's statements may not begin or end transactions");
      }
      sqlite::Statement& statement = prepared.emplace_back(prepareOne(connection, statements[i].query));
      writes = writes || !statement.readOnly();
      ordered_json& values = statements[i].values;
      for (std::size_t v = 0; v < values.size(); ++v) {
        if (auto k = insertedIdIndex(values[v], i)) {
          placeholders[i].emplace_back(static_cast<int>(v) + 1, *k);
          values[v] = nullptr;  // bound below, once statement k has run
        }
      }
      bindValues(statement, values);
    }

    // Only a batch of reads may be cut short: one that writes runs to its end.
    cancellable = stop && unit.empty() && !writes;
    if (cancellable && stop->load()) throw std::runtime_error(kReadCancelled);

    // Inside a unit the batch is a savepoint of the unit's transaction.
    std::optional<sqlite::Transaction> transaction;
    std::optional<sqlite::Savepoint> savepoint;
    if (unit.empty()) {
      transaction.emplace(connection,
                          writes ? sqlite::Transaction::Mode::Immediate : sqlite::Transaction::Mode::Deferred);
    } else {
      savepoint.emplace(connection);
    }
    // Declared after the transaction, so that it is gone before a rollback runs.
    std::optional<sqlite::Interruptible> interruptible;
    if (cancellable) interruptible.emplace(connection, *stop);
    ordered_json answers = ordered_json::array();
    std::vector<bool> inserted(statements.size(), false);
    for (std::size_t i = 0; i < statements.size(); ++i) {
      sqlite::Statement& statement = prepared[i];
      for (auto [parameter, k] : placeholders[i]) {
        if (!inserted[k]) {
          throw std::invalid_argument("statement " + std::to_string(i) + ": insertedId(" + std::to_string(k) +
                                      ") names a statement that inserted no row");
        }
        statement.bindInteger(parameter, answers[k]["lastInsertId"].get<std::int64_t>());
      }
      std::int64_t totalBefore = connection.totalChanges();
      ordered_json rows = ordered_json::array();
      while (statement.step()) rows.push_back(readRow(statement));
      std::int64_t changed = rowsWritten(connection, totalBefore);
      inserted[i] = changed > 0 && insertsRows(statements[i].query);
      ordered_json answer = ordered_json::object();
      answer["rows"] = std::move(rows);
      answer["rowsAffected"] = changed;
      answer["lastInsertId"] = connection.lastInsertRowId();
      answers.push_back(std::move(answer));
    }
    if (transaction) transaction->commit();
    if (savepoint) savepoint->release();
    result = BridgeAnswer::success(std::move(answers));
  } catch (const std::exception& error) {
    result = BridgeAnswer::failure(cancellable && stop->load() ? kReadCancelled : error.what());
  }
  touch(connectionString);
  deliver(answer, std::move(result));
}

void DatabaseService::doBeginUnit(const std::string& connectionString, UnitOptions options,
                                  const AnswerCallback& answer) {
  BridgeAnswer result;
  try {
    sqlite::Connection& connection = connectionFor(connectionString, {});
    if (!connection.autocommit()) {
      throw std::runtime_error("a unit cannot start while another transaction is open on " + connectionString);
    }
    Unit unit;
    unit.token = newToken();
    unit.lastUsed = Clock::now();
    // SQLite ignores this switch inside a transaction: it comes first.
    if (!options.foreignKeys) {
      connection.execute("PRAGMA foreign_keys = OFF");
      unit.foreignKeysOff = true;
    }
    try {
      if (options.write) {
        unit.cacheSizeBefore = cacheSize(connection);
        setCacheSize(connection, -kWriteUnitCacheKiB);
      }
      unit.transaction = std::make_unique<sqlite::Transaction>(
          connection, options.write ? sqlite::Transaction::Mode::Immediate : sqlite::Transaction::Mode::Deferred);
    } catch (...) {
      if (unit.foreignKeysOff) connection.execute("PRAGMA foreign_keys = ON");
      if (unit.cacheSizeBefore) setCacheSize(connection, *unit.cacheSizeBefore);
      throw;
    }
    result = BridgeAnswer::success(unit.token);
    std::lock_guard lock(mutex_);  // nextRunnable reads units_ under the lock
    units_.emplace(connectionString, std::move(unit));
  } catch (const std::exception& error) {
    result = BridgeAnswer::failure(error.what());
  }
  deliver(answer, std::move(result));
}

void DatabaseService::doEndUnit(const std::string& connectionString, const std::string& unit, bool commit,
                                const AnswerCallback& answer) {
  BridgeAnswer result;
  try {
    connectionFor(connectionString, unit);
    finishUnit(connectionString, commit);
    result = BridgeAnswer::success(true);
  } catch (const std::exception& error) {
    result = BridgeAnswer::failure(error.what());
  }
  touch(connectionString);
  deliver(answer, std::move(result));
}

// A long statement counts as activity until it ends, not from when it began.
void DatabaseService::touch(const std::string& connectionString) {
  auto now = Clock::now();
  if (auto found = open_.find(connectionString); found != open_.end()) found->second.lastUsed = now;
  if (auto held = units_.find(connectionString); held != units_.end()) held->second.lastUsed = now;
}

void DatabaseService::doFileWork(const std::string& connectionString, const FileWork& work,
                                 const AnswerCallback& answer) {
  BridgeAnswer result;
  try {
    sqlite::Connection& connection = connectionFor(connectionString, {});
    std::filesystem::path file = dataFolder_() / databaseFileName(connectionString);
    result = BridgeAnswer::success(work(connection, file));
  } catch (const std::exception& error) {
    result = BridgeAnswer::failure(error.what());
  }
  touch(connectionString);
  deliver(answer, std::move(result));
  // A copy or a backup goes through page caches of megabytes, freed by now.
  returnFreedMemory();
}

void DatabaseService::doClose(const std::optional<std::string>& connectionString, const AnswerCallback& answer) {
  if (!connectionString) {
    open_.clear();
    deliver(answer, BridgeAnswer::success(true));
    return;
  }
  if (open_.erase(*connectionString) == 0) {
    deliver(answer, BridgeAnswer::failure(notLoaded(*connectionString)));
    return;
  }
  deliver(answer, BridgeAnswer::success(true));
}

}  // namespace kolvanto
