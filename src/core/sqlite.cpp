/*
 * Wraps the SQLite C API in types that own its handles: Connection closes its sqlite3 handle with
 * sqlite3_close_v2, and Statement finalizes its prepared statement. Transaction, Savepoint and
 * Interruptible tie BEGIN/ROLLBACK, savepoint rollback and a progress handler to object lifetimes.
 * Failures are thrown as Error, mostly built by Connection::lastError, which swaps in the
 * authorizer's recorded reason when confineToItsFile is active and SQLite reports SQLITE_AUTH. A
 * Statement keeps a raw pointer to its Connection to report errors, so the Connection must outlive
 * it.
 */
#include "sqlite.h"

#include <sqlite3.h>

namespace kolvanto::sqlite {

// Example: code 1 with message "no such table: x" gives "error returned from database: (code: 1)
// no such table: x".
std::string databaseErrorText(int extendedCode, std::string_view message) {
  std::string text = "error returned from database: (code: ";
  text += std::to_string(extendedCode);
  text += ") ";
  text += message;
  return text;
}

// what() carries the formatted text, while code_ and message_ keep the raw parts for callers that
// need them separately.
Error::Error(int extendedCode, std::string message)
    : std::runtime_error(databaseErrorText(extendedCode, message)), code_(extendedCode), message_(std::move(message)) {}

Error Error::ofCode(int code) { return Error(code, sqlite3_errstr(code)); }

void Connection::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

// Adopts an already opened handle, so a handle that sqlite3_open_v2 allocated is closed even when
// opening failed.
Connection::Connection(sqlite3* db) : db_(db) {}

// A connection is only ever used by one thread at a time (the database service's worker), so
// SQLite's own locking around every call is left out.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

Connection::Connection(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  // SQLite takes UTF-8 names on every platform; on Windows it opens them through the wide API.
  std::u8string name = file.u8string();
  int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, kOpenFlags, nullptr);
  // Ownership is taken before rc is checked, because sqlite3_open_v2 can hand back a handle even
  // on failure. A null handle leaves only sqlite3_errstr to describe rc.
  db_.reset(db);
  if (rc != SQLITE_OK) {
    if (!db) throw Error(rc, sqlite3_errstr(rc));
    throw Error(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
  sqlite3_extended_result_codes(db, 1);
}

Connection Connection::inMemory() {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(":memory:", &db, kOpenFlags, nullptr);
  Connection connection(db);
  if (rc != SQLITE_OK) throw Error(rc, sqlite3_errstr(rc));
  sqlite3_extended_result_codes(db, 1);
  return connection;
}

Connection Connection::openReadOnly(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::u8string name = file.u8string();
  // Without SQLITE_OPEN_CREATE, a missing file fails here instead of becoming an empty database.
  int rc = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  Connection connection(db);
  if (rc != SQLITE_OK) {
    if (!db) throw Error(rc, sqlite3_errstr(rc));
    // The message is read from the failed handle; `connection` still closes that handle while the
    // exception unwinds.
    throw connection.lastError();
  }
  sqlite3_extended_result_codes(db, 1);
  return connection;
}

void copyDatabase(Connection& source, Connection& destination) {
  // Destination comes first, as the API requires. When init fails, the reason is recorded on the
  // destination handle.
  sqlite3_backup* backup = sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
  if (!backup) throw destination.lastError();
  // -1 copies every remaining page in a single call, rather than in several increments.
  int stepped = sqlite3_backup_step(backup, -1);
  // finish releases the locks and reports the step's failure on the destination connection.
  int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE) {
    // When finish succeeded, the step's own code is reported with SQLite's generic text. Otherwise
    // the destination connection holds the detailed code and message.
    int code = finished != SQLITE_OK ? sqlite3_extended_errcode(destination.handle()) : stepped;
    throw Error(code, finished != SQLITE_OK ? sqlite3_errmsg(destination.handle()) : sqlite3_errstr(stepped));
  }
  // A step that completed can still be followed by a failing finish, whose error sits on the
  // destination.
  if (finished != SQLITE_OK) throw destination.lastError();
}

// Uses each statement's tail to find the next one, and discards any rows a statement returns.
// Pieces holding only blanks or comments give invalid statements and are skipped. A failure throws
// midway, and statements that already ran stay done.
void Connection::executeScript(std::string_view script) {
  std::string_view rest = script;
  while (!rest.empty()) {
    std::string_view tail;
    Statement statement(*this, rest, &tail);
    if (statement.valid()) {
      while (statement.step()) {
      }
    }
    rest = tail;
  }
}

// No tail is asked for, so any text after the first statement is ignored.
void Connection::execute(std::string_view sql) {
  Statement statement(*this, sql);
  if (!statement.valid()) return;
  while (statement.step()) {
  }
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }
std::int64_t Connection::totalChanges() const { return sqlite3_total_changes64(db_.get()); }
std::int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_.get()); }

void Connection::setLastInsertRowId(std::int64_t id) { sqlite3_set_last_insert_rowid(db_.get(), id); }

bool Connection::autocommit() const { return sqlite3_get_autocommit(db_.get()) != 0; }

// sqlite3_db_readonly returns -1 when there is no "main" database, and comparing with 1 makes that
// false.
bool Connection::readOnly() const { return sqlite3_db_readonly(db_.get(), "main") == 1; }

void Connection::setBusyTimeout(int milliseconds) { sqlite3_busy_timeout(db_.get(), milliseconds); }

Error Connection::lastError() const {
  int code = sqlite3_extended_errcode(db_.get());
  // SQLite reports every authorizer denial with a generic message; the recorded refusal names the
  // specific reason.
  if (code == SQLITE_AUTH && confinement_ && !confinement_->refusal.empty()) {
    return Error(code, confinement_->refusal);
  }
  return Error(code, sqlite3_errmsg(db_.get()));
}

namespace {

// A null argument never matches. `name` must be NUL-terminated, which the literals passed here
// are.
bool named(const char* text, std::string_view name) { return text && sqlite3_stricmp(text, name.data()) == 0; }

// The authorizer sees every statement as it is prepared, including the ATTACH that VACUUM
// runs for itself: a plain VACUUM attaches "" (a private temporary file), VACUUM INTO its target.
int refuseOtherFiles(void* context, int action, const char* first, const char* second, const char*, const char*) {
  auto* confinement = static_cast<std::string*>(context);
  const char* refusal = nullptr;
  // For ATTACH, `first` is the file name. Example: VACUUM INTO 'x.db' attaches "x.db" and is
  // refused, while a plain VACUUM attaches "" and passes.
  if (action == SQLITE_ATTACH && !(first && *first == '\0')) {
    refusal = "not authorized: ATTACH and VACUUM INTO would reach a file outside the database";
  } else if (action == SQLITE_DETACH) {
    refusal = "not authorized: DETACH is not allowed on this connection";
  } else if (action == SQLITE_FUNCTION && named(second, "load_extension")) {
    refusal = "not authorized to use function: load_extension";  // SQLite reports it in these words
  } else if (action == SQLITE_PRAGMA &&
             (named(first, "temp_store_directory") || named(first, "data_store_directory"))) {
    refusal = "not authorized: the pragma would place files outside the data folder";
  }
  if (!refusal) return SQLITE_OK;
  *confinement = refusal;
  return SQLITE_DENY;
}

}  // namespace

void Connection::confineToItsFile() {
  // The authorizer keeps a pointer into this heap object, so that pointer stays valid when the
  // Connection is moved; it is allocated once and reused on later calls.
  if (!confinement_) confinement_ = std::make_unique<Confinement>();
  // Switches off extension loading for this connection at the C level; the authorizer separately
  // refuses the load_extension SQL function.
  sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  int rc = sqlite3_set_authorizer(db_.get(), refuseOtherFiles, &confinement_->refusal);
  if (rc != SQLITE_OK) throw lastError();
}

void Statement::Finalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

Statement::Statement(Connection& connection, std::string_view sql, std::string_view* tail) : connection_(&connection) {
  sqlite3_stmt* stmt = nullptr;
  const char* end = nullptr;
  // Passing the size means sql need not be NUL-terminated. Text holding only blanks or comments
  // gives SQLITE_OK with a null stmt, which makes valid() false.
  int rc = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, &end);
  stmt_.reset(stmt);
  if (rc != SQLITE_OK) throw connection.lastError();
  // `end` points into sql's own buffer, so the tail is a view of the same text and lives only as
  // long as it does.
  if (tail) *tail = sql.substr(static_cast<std::size_t>(end - sql.data()));
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throw connection_->lastError();
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(stmt_.get()); }

void Statement::bindNull(int index) { check(sqlite3_bind_null(stmt_.get(), index)); }

void Statement::bindText(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away right after
  // binding.
  check(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bindReal(int index, double value) { check(sqlite3_bind_double(stmt_.get(), index, value)); }

void Statement::bindInteger(int index, std::int64_t value) { check(sqlite3_bind_int64(stmt_.get(), index, value)); }

void Statement::bindBlob(int index, const void* data, std::size_t size) {
  check(sqlite3_bind_blob64(stmt_.get(), index, data, size, SQLITE_TRANSIENT));
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Every other code, SQLITE_BUSY and SQLITE_INTERRUPT included, is thrown as the connection's
  // last error.
  throw connection_->lastError();
}

void Statement::reset() {
  // Reset's result only repeats the last step's error, which step already threw. Clearing the
  // bindings sets every parameter back to NULL before the next use.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_.get()); }

std::string Statement::columnName(int index) const {
  const char* name = sqlite3_column_name(stmt_.get(), index);
  return name ? name : "";
}

int Statement::columnType(int index) const { return sqlite3_column_type(stmt_.get(), index); }

std::int64_t Statement::columnInteger(int index) const { return sqlite3_column_int64(stmt_.get(), index); }

double Statement::columnReal(int index) const { return sqlite3_column_double(stmt_.get(), index); }

std::string Statement::columnText(int index) const {
  // Text is fetched before its size, so the byte count matches the converted UTF-8 value. A NULL
  // column gives an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), index));
  int size = sqlite3_column_bytes(stmt_.get(), index);
  return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::string Statement::columnBlob(int index) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_.get(), index));
  int size = sqlite3_column_bytes(stmt_.get(), index);
  return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

bool Statement::readOnly() const { return sqlite3_stmt_readonly(stmt_.get()) != 0; }

Transaction::Transaction(Connection& connection, Mode mode) : connection_(connection) {
  connection_.execute(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

namespace {
constexpr int kStepsBetweenLooks = 4000;

// A nonzero return makes SQLite abandon the running statement with SQLITE_INTERRUPT.
int stopRequested(void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0; }
}  // namespace

Interruptible::Interruptible(Connection& connection, const std::atomic<bool>& stop) : connection_(connection) {
  // SQLite only reads through the pointer; the flag outlives this guard.
  sqlite3_progress_handler(connection_.handle(), kStepsBetweenLooks, stopRequested,
                           const_cast<std::atomic<bool>*>(&stop));
}

// Removing the handler keeps the flag from stopping statements run after this guard is gone.
Interruptible::~Interruptible() { sqlite3_progress_handler(connection_.handle(), 0, nullptr, nullptr); }

Transaction::~Transaction() {
  // Some failures (a full disk, memory) end the transaction by themselves.
  if (committed_ || connection_.autocommit()) return;
  try {
    connection_.execute("ROLLBACK");
  } catch (const Error&) {
  }
}

void Transaction::commit() {
  connection_.execute("COMMIT");
  // Set only after COMMIT succeeded; if COMMIT throws, the destructor rolls back.
  committed_ = true;
}

// Every savepoint uses the name "part", so ROLLBACK TO and RELEASE act on the innermost one,
// matching nested Savepoint objects.
Savepoint::Savepoint(Connection& connection) : connection_(connection) { connection_.execute("SAVEPOINT part"); }

Savepoint::~Savepoint() {
  // autocommit true means the enclosing transaction has already ended, taking the savepoint with
  // it.
  if (released_ || connection_.autocommit()) return;
  try {
    // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it so the
    // enclosing transaction goes on.
    connection_.execute("ROLLBACK TO part");
    connection_.execute("RELEASE part");
  } catch (const Error&) {
  }
}

void Savepoint::release() {
  connection_.execute("RELEASE part");
  released_ = true;
}

}  // namespace kolvanto::sqlite
