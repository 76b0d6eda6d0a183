#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kolvanto::sqlite {

/** SQLITE_READONLY, for a refusal made before any statement runs. */
inline constexpr int kReadOnly = 8;

/** "error returned from database: (code: N) message": the page's text for a database refusal. */
std::string databaseErrorText(int extendedCode, std::string_view message);

/** A refusal by SQLite, with its extended result code and English message. */
class Error : public std::runtime_error {
 public:
  Error(int extendedCode, std::string message);
  /** SQLite's own English text for a result code, as when no connection could report it. */
  static Error ofCode(int code);
  int code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int code_;
  std::string message_;
};

class Statement;

/** An open database connection. */
class Connection {
 public:
  /** Opens (creating when missing) with extended result codes on. Throws Error. */
  explicit Connection(const std::filesystem::path& file);
  /** A private in-memory database. */
  static Connection inMemory();
  /** Opens an existing file for reading only; creates nothing. Throws Error. */
  static Connection openReadOnly(const std::filesystem::path& file);

  sqlite3* handle() const { return db_.get(); }

  /** Runs every statement of a script in order, stepping each to completion. */
  void executeScript(std::string_view script);
  /** Runs one statement without parameters. */
  void execute(std::string_view sql);

  std::int64_t changes() const;
  std::int64_t totalChanges() const;
  std::int64_t lastInsertRowId() const;
  void setLastInsertRowId(std::int64_t id);

  /** False while a transaction is open (SQLite's autocommit mode is off). */
  bool autocommit() const;
  /** True when SQLite opened the main database for reading only. */
  bool readOnly() const;
  void setBusyTimeout(int milliseconds);

  /** The connection's current error as an Error (with the confinement's reason when it refused). */
  Error lastError() const;

  /**
   * From now on, statements that would reach another file are refused: ATTACH and DETACH
   * (VACUUM INTO attaches its target), loading extensions, and the pragmas that move temporary
   * files elsewhere. Everything else, plain VACUUM included, still runs.
   */
  void confineToItsFile();

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  /** Why the authorizer last refused; read back when SQLite reports SQLITE_AUTH. */
  struct Confinement {
    std::string refusal;
  };
  explicit Connection(sqlite3* db);
  std::unique_ptr<sqlite3, Closer> db_;
  std::unique_ptr<Confinement> confinement_;
};

/**
 * Copies every page of `source`'s main database into `destination`'s with SQLite's online
 * backup, in one step: the destination takes the whole copy in a single write transaction, or
 * keeps its earlier content when the copy fails. Throws Error.
 */
void copyDatabase(Connection& source, Connection& destination);

/** One prepared statement; binds by position (from 1), reads columns by index (from 0). */
class Statement {
 public:
  /**
   * Prepares the first statement of sql. `tail` receives what follows it. A text with no
   * statement at all (only blanks or comments) gives an empty Statement (valid() false).
   */
  Statement(Connection& connection, std::string_view sql, std::string_view* tail = nullptr);

  bool valid() const { return stmt_ != nullptr; }
  sqlite3_stmt* handle() const { return stmt_.get(); }

  int parameterCount() const;
  void bindNull(int index);
  void bindText(int index, std::string_view text);
  void bindReal(int index, double value);
  void bindInteger(int index, std::int64_t value);
  void bindBlob(int index, const void* data, std::size_t size);

  /** true when a row is ready, false when done. Throws Error. */
  bool step();
  void reset();

  int columnCount() const;
  std::string columnName(int index) const;
  int columnType(int index) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
  std::int64_t columnInteger(int index) const;
  double columnReal(int index) const;
  std::string columnText(int index) const;
  std::string columnBlob(int index) const;

  bool readOnly() const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  void check(int rc) const;
  Connection* connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

/**
 * One transaction: BEGIN on construction, ROLLBACK on destruction unless commit() ran, so no
 * exception path leaves it open. Immediate takes the write lock at once, so a transaction that
 * writes never fails half-way because another connection wrote first.
 */
class Transaction {
 public:
  enum class Mode { Deferred, Immediate };
  explicit Transaction(Connection& connection, Mode mode = Mode::Deferred);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  /** COMMIT; throws Error, and the destructor then rolls back whatever is still open. */
  void commit();

 private:
  Connection& connection_;
  bool committed_ = false;
};

/**
 * While it lives, a statement of the connection stops with SQLITE_INTERRUPT soon after `stop`
 * turns true, however long it would still run (SQLite's progress handler, looked at every few
 * thousand virtual-machine steps). Another thread may turn `stop` true; nothing else is shared.
 */
class Interruptible {
 public:
  Interruptible(Connection& connection, const std::atomic<bool>& stop);
  ~Interruptible();
  Interruptible(const Interruptible&) = delete;
  Interruptible& operator=(const Interruptible&) = delete;

 private:
  Connection& connection_;
};

/**
 * A savepoint inside an open transaction: its statements are undone on destruction unless
 * release() ran, leaving the enclosing transaction's earlier work in place.
 */
class Savepoint {
 public:
  explicit Savepoint(Connection& connection);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  void release();

 private:
  Connection& connection_;
  bool released_ = false;
};

}  // namespace kolvanto::sqlite
