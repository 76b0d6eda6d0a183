#include "database_service.h"

#include <sqlite3.h>

#include <stdexcept>
#include <system_error>

#include "data_folder.h"
#include "sqlite.h"
#include "support_indexes.h"
#include "value_mapping.h"

#ifndef KOLVANTO_APP_ID
#error "KOLVANTO_APP_ID must name the application identifier"
#endif

namespace kolvanto {

using nlohmann::ordered_json;

namespace {

std::string notLoaded(const std::string& connectionString) {
  return "database " + connectionString + " not loaded";
}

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

DatabaseService::DatabaseService()
    : DatabaseService([] { return ensureDataFolder(KOLVANTO_APP_ID); }) {}

DatabaseService::DatabaseService(DataFolderResolver dataFolder)
    : dataFolder_(std::move(dataFolder)), worker_([this] { run(); }) {}

DatabaseService::~DatabaseService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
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

void DatabaseService::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and every posted job has run
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job();
  }
}

void DatabaseService::load(std::string connectionString, AnswerCallback answer) {
  post([this, db = std::move(connectionString), answer = std::move(answer)] { doLoad(db, answer); });
}

void DatabaseService::execute(std::string connectionString, std::string query, ordered_json values,
                              AnswerCallback answer) {
  post([this, db = std::move(connectionString), query = std::move(query), values = std::move(values),
        answer = std::move(answer)] { doStatement(false, db, query, values, answer); });
}

void DatabaseService::select(std::string connectionString, std::string query, ordered_json values,
                             AnswerCallback answer) {
  post([this, db = std::move(connectionString), query = std::move(query), values = std::move(values),
        answer = std::move(answer)] { doStatement(true, db, query, values, answer); });
}

void DatabaseService::close(std::optional<std::string> connectionString, AnswerCallback answer) {
  post([this, db = std::move(connectionString), answer = std::move(answer)] { doClose(db, answer); });
}

void DatabaseService::doLoad(const std::string& connectionString, const AnswerCallback& answer) {
  BridgeAnswer result;
  try {
    std::string name = databaseFileName(connectionString);
    std::filesystem::path file = dataFolder_() / name;

    std::error_code ignored;
    bool fresh = !std::filesystem::exists(file, ignored) || std::filesystem::file_size(file, ignored) == 0;
    auto connection = std::make_unique<sqlite::Connection>(file);
    sqlite3_busy_timeout(connection->handle(), 5000);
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
    sqlite3_set_last_insert_rowid(connection->handle(), 0);

    open_[connectionString] = std::move(connection);  // closes an earlier connection of that string
    result = BridgeAnswer::success(connectionString);
  } catch (const std::exception& error) {
    result = BridgeAnswer::failure(error.what());
  }
  deliver(answer, std::move(result));
}

void DatabaseService::doStatement(bool selecting, const std::string& connectionString, const std::string& query,
                                  const ordered_json& values, const AnswerCallback& answer) {
  BridgeAnswer result;
  try {
    auto found = open_.find(connectionString);
    if (found == open_.end()) throw std::runtime_error(notLoaded(connectionString));
    sqlite::Connection& connection = *found->second;

    std::string_view tail;
    sqlite::Statement statement(connection, query, &tail);
    if (!statement.valid()) throw std::invalid_argument("the query holds no SQL statement");
    requireNothingAfter(connection, tail);
    bindValues(statement, values);

    std::int64_t totalBefore = connection.totalChanges();
    ordered_json rows = ordered_json::array();
    while (statement.step()) {
      if (selecting) rows.push_back(readRow(statement));
    }
    if (selecting) {
      result = BridgeAnswer::success(std::move(rows));
    } else {
      // changes() keeps the count of the last INSERT/UPDATE/DELETE, so a statement that
      // wrote nothing (PRAGMA, SELECT, DDL) must not report it again.
      std::int64_t changed = connection.totalChanges() != totalBefore ? connection.changes() : 0;
      result = BridgeAnswer::success(ordered_json::array({changed, connection.lastInsertRowId()}));
    }
  } catch (const std::exception& error) {
    result = BridgeAnswer::failure(error.what());
  }
  deliver(answer, std::move(result));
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
