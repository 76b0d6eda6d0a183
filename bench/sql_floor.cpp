// The floor of the page benchmark: replays the statements that the page sent, in the order it
// sent them, directly on SQLite in this one process (no bridge, no JSON answer), and prints the
// time of each recorded group and run as a line of JSON: {"group":…,"run":…,"ms":…}.
//
//   sql_floor DATABASE LOG [--without-support-indexes MIGRATIONS_FOLDER]
//   (the second form first drops every index that the migrations in that folder do not make:
//   those that the host adds after them; a restore's statements that drop and make those again
//   are left out)
//
// LOG holds one JSON object a line: {"group","run","cmd","query","values"}; for a statement run
// once for each of many rows (a restore's inserts) {"cmd":"db_execute","query","rows":[[values]]};
// for a transaction {"cmd":"db_batch","statements":[{query,values}]}; and for a unit's ends
// db_unit_begin {write, foreignKeys} / db_unit_end {commit}. Values are bound as the host binds
// them: numbers as REAL, strings as TEXT, booleans as "true"/"false", arrays and objects as their
// JSON text, and {"$insertedId": k} as the row id that statement k of the same transaction
// inserted. Every result value is read, as the host reads it; a transaction costs its BEGIN and
// COMMIT too. As on the host, a statement with rows is prepared once and run in a savepoint, and
// a write unit has a page cache of 64 MiB while it lasts.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

void check(sqlite3* db, int rc, const std::string& what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    std::cerr << what << ": " << sqlite3_errmsg(db) << "\n";
  }
}

void bind(sqlite3_stmt* statement, int index, const json& value) {
  if (value.is_null()) {
    sqlite3_bind_null(statement, index);
  } else if (value.is_number()) {
    sqlite3_bind_double(statement, index, value.get<double>());
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  } else if (value.is_boolean()) {
    sqlite3_bind_text(statement, index, value.get<bool>() ? "true" : "false", -1, SQLITE_STATIC);
  } else {
    std::string text = value.dump();
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
}

// Reads every column of the current row, so the floor pays for the values like the host does.
std::size_t readRow(sqlite3_stmt* statement) {
  std::size_t bytes = 0;
  int columns = sqlite3_column_count(statement);
  for (int i = 0; i < columns; ++i) {
    switch (sqlite3_column_type(statement, i)) {
      case SQLITE_INTEGER:
        bytes += sizeof(sqlite3_column_int64(statement, i));
        break;
      case SQLITE_FLOAT:
        bytes += sizeof(sqlite3_column_double(statement, i));
        break;
      case SQLITE_TEXT:
        sqlite3_column_text(statement, i);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
        break;
      case SQLITE_BLOB:
        sqlite3_column_blob(statement, i);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
        break;
      default:
        break;
    }
    sqlite3_column_name(statement, i);
  }
  return bytes;
}

// One statement, stepped to its end; answers its last insert row id.
sqlite3_int64 runOne(sqlite3* db, const std::string& query, const json& values, const std::vector<sqlite3_int64>& ids,
                     std::size_t& sink) {
  sqlite3_stmt* statement = nullptr;
  check(db, sqlite3_prepare_v2(db, query.data(), static_cast<int>(query.size()), &statement, nullptr),
        query.substr(0, 80));
  if (!statement) return 0;
  int index = 1;
  for (const json& value : values) {
    if (value.is_object() && value.contains("$insertedId")) {
      sqlite3_bind_int64(statement, index++, ids.at(value["$insertedId"].get<std::size_t>()));
    } else {
      bind(statement, index++, value);
    }
  }
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) sink += readRow(statement);
  check(db, rc, query.substr(0, 80));
  sqlite3_changes64(db);
  sqlite3_finalize(statement);
  return sqlite3_last_insert_rowid(db);
}

void exec(sqlite3* db, const char* sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql); }

// One statement prepared once and stepped for each row, all of them in one savepoint.
void runEach(sqlite3* db, const std::string& query, const json& rows) {
  sqlite3_stmt* statement = nullptr;
  check(db, sqlite3_prepare_v2(db, query.data(), static_cast<int>(query.size()), &statement, nullptr),
        query.substr(0, 80));
  if (!statement) return;
  exec(db, "SAVEPOINT every_row");
  for (const json& row : rows) {
    int index = 1;
    for (const json& value : row) bind(statement, index++, value);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    check(db, rc, query.substr(0, 80));
    sqlite3_changes64(db);
    sqlite3_reset(statement);
  }
  exec(db, "RELEASE every_row");
  sqlite3_finalize(statement);
}

sqlite3_int64 pragmaValue(sqlite3* db, const char* pragma) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, pragma, -1, &statement, nullptr);
  sqlite3_int64 value = statement && sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_finalize(statement);
  return value;
}

// The index that a CREATE INDEX or DROP INDEX makes or drops; "" for any other statement.
std::string indexOf(std::string_view query) {
  std::istringstream words{std::string(query)};
  std::string word, name;
  words >> word;
  if (word != "CREATE" && word != "DROP") return "";
  words >> word;
  if (word == "UNIQUE") words >> word;
  if (word != "INDEX") return "";
  while (words >> name && (name == "IF" || name == "NOT" || name == "EXISTS")) {
  }
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '`' || name.front() == '[')) {
    name = name.substr(1, name.size() - 2);
  }
  return name;
}

std::set<std::string> indexNames(sqlite3* db) {
  std::set<std::string> names;
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", -1, &statement,
                     nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW)
    names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
  sqlite3_finalize(statement);
  return names;
}

// The indexes of a database made by the migration scripts alone, run in the order of their names.
std::set<std::string> migrationIndexes(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".sql") scripts.insert(entry.path());
  }
  sqlite3* fresh = nullptr;
  sqlite3_open(":memory:", &fresh);
  for (const auto& script : scripts) {
    std::ostringstream text;
    text << std::ifstream(script).rdbuf();
    check(fresh, sqlite3_exec(fresh, text.str().c_str(), nullptr, nullptr, nullptr), script.string());
  }
  std::set<std::string> names = indexNames(fresh);
  sqlite3_close(fresh);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: sql_floor DATABASE LOG [--without-support-indexes MIGRATIONS_FOLDER]\n";
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 1;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  // A restore drops and makes again the indexes the database had when the page asked.
  std::set<std::string> dropped;
  if (argc > 4 && std::string(argv[3]) == "--without-support-indexes") {
    std::set<std::string> kept = migrationIndexes(argv[4]);
    if (kept.empty()) {
      std::cerr << "no index made by the migrations in " << argv[4] << "\n";
      return 2;
    }
    for (const std::string& name : indexNames(db)) {
      if (kept.count(name)) continue;
      exec(db, ("DROP INDEX \"" + name + "\"").c_str());
      dropped.insert(name);
    }
  }

  std::ifstream log(argv[2]);
  std::string line;
  // (group, run) in first-seen order, with the time spent in their statements.
  std::map<std::pair<std::string, int>, double> spent;
  std::vector<std::pair<std::string, int>> order;
  std::size_t sink = 0;
  // The page cache before the open write unit, given back when it ends.
  sqlite3_int64 cacheBefore = 0;  // 0: no write unit open
  while (std::getline(log, line)) {
    if (line.empty()) continue;
    json entry = json::parse(line);
    std::string cmd = entry.value("cmd", "");
    auto started = std::chrono::steady_clock::now();
    if (cmd == "db_execute" && entry.contains("rows") && !entry["rows"].is_null()) {
      runEach(db, entry["query"].get_ref<const std::string&>(), entry["rows"]);
    } else if (cmd == "db_select" || cmd == "db_execute") {
      runOne(db, entry["query"].get_ref<const std::string&>(), entry["values"], {}, sink);
    } else if (cmd == "db_batch") {
      // Inside a unit, the host makes it a savepoint.
      bool nested = !sqlite3_get_autocommit(db);
      bool reads = true;  // the host takes the write lock at once only when a statement writes
      for (const json& statement : entry["statements"]) {
        std::string_view query = statement["query"].get_ref<const std::string&>();
        reads = reads && (query.starts_with("SELECT") || query.starts_with("WITH"));
      }
      exec(db, nested ? "SAVEPOINT part" : reads ? "BEGIN" : "BEGIN IMMEDIATE");
      std::vector<sqlite3_int64> ids;
      for (const json& statement : entry["statements"]) {
        if (!dropped.empty() && dropped.count(indexOf(statement["query"].get_ref<const std::string&>()))) {
          ids.push_back(0);
          continue;
        }
        ids.push_back(runOne(db, statement["query"].get_ref<const std::string&>(),
                             statement.value("values", json::array()), ids, sink));
      }
      exec(db, nested ? "RELEASE part" : "COMMIT");
    } else if (cmd == "db_unit_begin") {
      if (!entry.value("foreignKeys", true)) exec(db, "PRAGMA foreign_keys = OFF");
      if (entry.value("write", true)) {
        cacheBefore = pragmaValue(db, "PRAGMA cache_size");
        exec(db, "PRAGMA cache_size = -65536");
      }
      exec(db, entry.value("write", true) ? "BEGIN IMMEDIATE" : "BEGIN");
    } else if (cmd == "db_unit_end") {
      exec(db, entry.value("commit", false) ? "COMMIT" : "ROLLBACK");
      exec(db, "PRAGMA foreign_keys = ON");
      if (cacheBefore) exec(db, ("PRAGMA cache_size = " + std::to_string(cacheBefore)).c_str());
      cacheBefore = 0;
    } else {
      continue;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    if (!entry.contains("group") || entry["group"].is_null()) continue;
    std::pair<std::string, int> key{entry["group"].get<std::string>(), entry.value("run", 0)};
    if (!spent.count(key)) order.push_back(key);
    spent[key] += ms;
  }
  for (const auto& key : order) {
    std::cout << json{{"group", key.first}, {"run", key.second}, {"ms", spent[key]}}.dump() << "\n";
  }
  sqlite3_close(db);
  return sink == static_cast<std::size_t>(-1) ? 1 : 0;
}
