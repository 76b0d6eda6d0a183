// The floor of the backup benchmark: the same work done directly on SQLite in this one process,
// no bridge, no page. Prints one line of JSON: {"backup": ms, "restore": ms}.
//
//   backup_floor DATABASE BACKUP_FILE
//
// backup   every row of every table of the file's "data", read in one read transaction, each
//          value read as the host reads it
// restore  in one transaction, foreign keys off, with the host's page cache for a write unit
//          (64 MiB): the schema's declared indexes dropped, every table emptied, then every row of
//          the file inserted through one prepared statement per table and column list, values
//          bound as SQLite takes them (numbers as numbers, texts as texts), the indexes made again
//          from their own text, then the foreign key check
// The file is parsed before the clock starts.
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::cerr << sql.substr(0, 80) << ": " << (error ? error : "?") << "\n";
    sqlite3_free(error);
  }
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::size_t readAll(sqlite3* db, const std::vector<std::string>& tables) {
  std::size_t sink = 0;
  for (const std::string& table : tables) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) {
        if (sqlite3_column_type(statement, i) == SQLITE_TEXT) sqlite3_column_text(statement, i);
        sink += static_cast<std::size_t>(sqlite3_column_bytes(statement, i));
      }
    }
    sqlite3_finalize(statement);
  }
  return sink;
}

void bind(sqlite3_stmt* statement, int index, const ordered_json& value) {
  if (value.is_number_integer()) {
    sqlite3_bind_int64(statement, index, value.get<sqlite3_int64>());
  } else if (value.is_number()) {
    sqlite3_bind_double(statement, index, value.get<double>());
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  } else {
    sqlite3_bind_null(statement, index);
  }
}

void insertAll(sqlite3* db, const std::vector<std::string>& tables, const ordered_json& data) {
  exec(db, "PRAGMA foreign_keys = OFF");
  exec(db, "PRAGMA cache_size = -65536");
  exec(db, "BEGIN IMMEDIATE");
  std::vector<std::pair<std::string, std::string>> indexes;  // name, CREATE INDEX text
  sqlite3_stmt* declared = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY rowid",
                     -1, &declared, nullptr);
  while (sqlite3_step(declared) == SQLITE_ROW) {
    indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(declared, 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(declared, 1)));
  }
  sqlite3_finalize(declared);
  for (const auto& [name, sql] : indexes) exec(db, "DROP INDEX \"" + name + "\"");
  for (auto table = tables.rbegin(); table != tables.rend(); ++table) exec(db, "DELETE FROM " + *table);
  for (const std::string& table : tables) {
    sqlite3_stmt* statement = nullptr;
    std::string columns;
    for (const ordered_json& row : data[table]) {
      std::string names;
      for (auto& [name, value] : row.items()) names += (names.empty() ? "" : ",") + name;
      if (names != columns) {
        sqlite3_finalize(statement);
        std::string marks;
        for (std::size_t i = 0; i < row.size(); ++i) marks += i ? ",?" : "?";
        sqlite3_prepare_v2(db, ("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")").c_str(), -1,
                           &statement, nullptr);
        columns = names;
      }
      int index = 1;
      for (auto& [name, value] : row.items()) bind(statement, index++, value);
      if (sqlite3_step(statement) != SQLITE_DONE) std::cerr << table << ": " << sqlite3_errmsg(db) << "\n";
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
  }
  for (const auto& [name, sql] : indexes) exec(db, sql);
  exec(db, "PRAGMA foreign_key_check");
  exec(db, "COMMIT");
  exec(db, "PRAGMA foreign_keys = ON");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: backup_floor DATABASE BACKUP_FILE\n";
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  ordered_json document = ordered_json::parse(text.str());
  std::vector<std::string> tables;
  for (auto& [table, rows] : document["data"].items()) tables.push_back(table);

  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
  sqlite3_busy_timeout(db, 5000);

  auto started = std::chrono::steady_clock::now();
  exec(db, "BEGIN");
  std::size_t sink = readAll(db, tables);
  exec(db, "COMMIT");
  double backup = msSince(started);

  started = std::chrono::steady_clock::now();
  insertAll(db, tables, document["data"]);
  double restore = msSince(started);

  std::cout << ordered_json{{"backup", backup}, {"restore", restore}}.dump() << "\n";
  sqlite3_close(db);
  return sink == static_cast<std::size_t>(-1) ? 1 : 0;
}
