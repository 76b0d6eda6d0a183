#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "answer.h"
#include "migrations.h"
#include "row_values.h"

namespace kolvanto {

namespace sqlite {
class Connection;
class Transaction;
}  // namespace sqlite

/**
 * One statement of a batch. A value {"$insertedId": k} stands for the row id that the INSERT of
 * statement k (0-based, earlier in the same batch) added.
 */
struct BatchStatement {
  std::string query;
  nlohmann::ordered_json values;  // an array
};

/** How an exclusive unit opens its transaction. */
struct UnitOptions {
  bool write = true;        // BEGIN IMMEDIATE, else a read transaction (one consistent picture)
  bool foreignKeys = true;  // false: enforcement off for the unit, on again once it ends
};

/** The answer to a read cancelled by its tag before it ended: the page takes it as superseded. */
inline constexpr const char* kReadCancelled = "read cancelled: a newer read took its place";

/** Names the folder that holds the database files; throws DataFolderError. */
using DataFolderResolver = std::function<std::filesystem::path()>;

/**
 * Opens the database files and runs the page's statements. One worker thread owns every
 * connection and runs the jobs one at a time in the order they were posted; the posting
 * methods return at once and each job is answered exactly once through its callback, on
 * the worker thread.
 */
class DatabaseService {
 public:
  /** Data folder: $XDG_CONFIG_HOME (else ~/.config) joined with KOLVANTO_APP_ID, created on load. */
  DatabaseService();
  /** A resolver of one's own (tests); it runs on the worker thread and should create the folder. */
  explicit DatabaseService(DataFolderResolver dataFolder);
  /** Finishes the jobs already posted, then closes every connection. */
  ~DatabaseService();

  DatabaseService(const DatabaseService&) = delete;
  DatabaseService& operator=(const DatabaseService&) = delete;

  /** Migrations that every load of this connection string checks and applies when pending. */
  void registerMigrations(const std::string& connectionString, std::vector<Migration> migrations);

  /** Answers the connection string once the file is open and migrated. */
  void load(std::string connectionString, AnswerCallback answer);
  /**
   * A load of the host's own, made while the window starts: the page's first load then takes
   * over the open, migrated connection at once. Until that load, other calls find the database
   * not loaded, as before; a failure is not kept: the page's load tries again and tells why.
   */
  void preload(std::string connectionString);
  // `unit` names the exclusive unit a call belongs to (empty: none); see beginUnit.

  /** Answers [rowsAffected, lastInsertId]. */
  void execute(std::string connectionString, std::string query, nlohmann::ordered_json values, AnswerCallback answer,
               std::string unit = {});
  /**
   * Runs one statement once for each row of `rows`, prepared
   * once: all of them or, when one is refused, none (a savepoint, inside a transaction or not).
   * Answers [rowsAffected of them all, lastInsertId]. A restore's rows go this way.
   *
   * With a `sequence` (a unit's calls only: 0, 1, 2… in the page's order), several of them may be
   * in flight at once and arrive in any order: each runs once the one numbered before it has run.
   * A number already used, or one too far ahead of the next, is refused and rolls the unit back;
   * once one of them is refused, the later ones are refused without running.
   */
  void executeEach(std::string connectionString, std::string query, RowValues rows, AnswerCallback answer,
                   std::string unit = {}, std::optional<std::uint64_t> sequence = std::nullopt);

  /** How far ahead of the unit's next numbered call a numbered call may arrive and wait. */
  static constexpr std::uint64_t kCallsAhead = 8;
  // `cancelTag` (empty: none) lets cancel() stop a read; see there.

  /** Answers an array of rows, each an object from column name to value in result order. */
  void select(std::string connectionString, std::string query, nlohmann::ordered_json values, AnswerCallback answer,
              std::string unit = {}, std::string cancelTag = {});
  /**
   * Runs the statements in order as one transaction (BEGIN IMMEDIATE when any of them writes)
   * and answers one {rows, rowsAffected, lastInsertId} per statement; or, when any of them is
   * refused, the refusal's text and nothing written at all. Inside a unit it is a savepoint.
   */
  void batch(std::string connectionString, std::vector<BatchStatement> statements, AnswerCallback answer,
             std::string unit = {}, std::string cancelTag = {});

  /**
   * Stops the reads posted with this tag: one still waiting is answered kReadCancelled without
   * running, one running stops within a few thousand SQLite steps and is answered the same.
   * Only reads outside a unit stop: a statement that writes, a batch holding one, and a unit's
   * calls run to their end whatever their tag. Returns at once, on the calling thread.
   */
  void cancel(const std::string& tag);

  /**
   * Opens an exclusive unit on a connection: one transaction that spans several calls, each
   * carrying the answered token. Until the unit ends, every other call on that connection
   * (another page's) waits in arrival order instead of running inside it; a unit without a call
   * for the abandoned-transaction limit is rolled back and the waiting calls go on.
   */
  void beginUnit(std::string connectionString, UnitOptions options, AnswerCallback answer);
  /** Commits (or rolls back) the unit and answers true; a failed commit rolls back and answers why. */
  void endUnit(std::string connectionString, std::string unit, bool commit, AnswerCallback answer);

  /**
   * Work of the host's own on a loaded database (its safety copies): runs on the worker thread
   * in turn with the page's statements, given the open connection and the database file's
   * path; answers what it returns, or the text of what it throws.
   */
  using FileWork = std::function<nlohmann::ordered_json(sqlite::Connection& live, const std::filesystem::path& file)>;
  void withDatabaseFile(std::string connectionString, FileWork work, AnswerCallback answer);
  /** Closes one database (or all when absent) and answers true. */
  void close(std::optional<std::string> connectionString, AnswerCallback answer);

  /**
   * A load that finds its connection inside a transaction waits for the transaction to end;
   * once no statement has come for this long, the transaction counts as abandoned and the
   * load replaces the connection, which rolls it back.
   */
  void setAbandonedTransactionLimit(std::chrono::milliseconds limit);

 private:
  using Clock = std::chrono::steady_clock;
  using StopFlag = std::shared_ptr<std::atomic<bool>>;
  struct Job {
    std::optional<std::string> connectionString;  // none: every connection (closing them all)
    std::string unit;
    std::function<void()> run;
    std::string cancelTag{};                  // empty: cannot be cancelled
    StopFlag stop{};                          // set with cancelTag, shared with run
    std::optional<std::uint64_t> sequence{};  // a unit's numbered call; see executeEach
  };
  struct Unit {
    std::string token;
    bool foreignKeysOff = false;
    std::optional<std::int64_t> cacheSizeBefore;  // set when the unit enlarged the page cache
    Clock::time_point lastUsed;
    std::unique_ptr<sqlite::Transaction> transaction;
    std::uint64_t nextSequence = 0;  // the number the next numbered call must carry
    bool numberedCallRefused = false;
  };
  struct OpenDatabase {
    std::unique_ptr<sqlite::Connection> connection;
    Clock::time_point lastUsed;
    bool preloaded = false;  // by preload(), not yet taken over by a load
  };
  struct WaitingLoad {
    std::string connectionString;
    AnswerCallback answer;
  };
  void post(Job job);
  void run();

  // Touched only on the worker thread.
  void doLoad(const std::string& connectionString, const AnswerCallback& answer, bool mayWait, bool preloading = false);
  void resumeWaitingLoads(bool finishing);
  std::optional<Clock::time_point> nextAbandonDeadline() const;
  std::deque<Job>::iterator nextRunnable();
  void abandonUnits(bool all);
  void finishUnit(const std::string& connectionString, bool commit);
  sqlite::Connection& connectionFor(const std::string& connectionString, const std::string& unit);
  void doStatement(bool selecting, const std::string& connectionString, const std::string& query,
                   const nlohmann::ordered_json& values, const AnswerCallback& answer, const std::string& unit,
                   const std::atomic<bool>* stop = nullptr);
  void doExecuteEach(const std::string& connectionString, const std::string& query, const RowValues& rows,
                     const AnswerCallback& answer, const std::string& unit, std::optional<std::uint64_t> sequence);
  bool waitsForEarlierCall(const Job& job) const;
  void takeTurn(const std::string& connectionString, std::uint64_t sequence);
  void doFileWork(const std::string& connectionString, const FileWork& work, const AnswerCallback& answer);
  void doBatch(const std::string& connectionString, std::vector<BatchStatement>& statements,
               const AnswerCallback& answer, const std::string& unit, const std::atomic<bool>* stop);
  void touch(const std::string& connectionString);
  void doBeginUnit(const std::string& connectionString, UnitOptions options, const AnswerCallback& answer);
  void doEndUnit(const std::string& connectionString, const std::string& unit, bool commit,
                 const AnswerCallback& answer);
  void doClose(const std::optional<std::string>& connectionString, const AnswerCallback& answer);

  DataFolderResolver dataFolder_;
  std::map<std::string, std::vector<Migration>> migrations_;
  std::map<std::string, OpenDatabase> open_;
  std::deque<WaitingLoad> waitingLoads_;
  std::map<std::string, Unit> units_;                // by connection string; read under mutex_ by the worker only
  std::chrono::milliseconds abandonedAfter_{10000};  // guarded by mutex_

  std::mutex mutex_;  // guards queue_, running*, stopping_, migrations_ and abandonedAfter_
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::string runningTag_;  // the running job's cancel tag and flag
  StopFlag runningStop_;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once everything above exists
};

/** Splits "sqlite:name"; throws std::invalid_argument("invalid connection url: ...") otherwise. */
std::string databaseFileName(const std::string& connectionString);

}  // namespace kolvanto
