// Round trips per second of "SELECT 1 x", one call after the other:
//
//   bridge_roundtrip direct N         sqlite3 prepare/step/finalize in this process
//   bridge_roundtrip service N        Bridge + DatabaseService in this process, no transport
//   bridge_roundtrip http ADDRESS N   POST /__bridge to a running kolvanto-web (keep-alive)
//
// Prints one line: "<mode> <calls> <seconds> <calls per second>". bench/bridge_roundtrip.sh
// runs every mode (and the window's transport) and prints them side by side.

#include <httplib.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <stdexcept>
#include <string>

#include "core/bridge.h"
#include "core/database_service.h"
#include "core/migrations.h"

namespace {

using Clock = std::chrono::steady_clock;

// The timed call: the database name must match the one registered and opened by kLoad, or the
// service has nothing to select from.
const char* kSelect =
    R"({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT 1 x","values":[]}})";
const char* kLoad = R"({"cmd":"db_load","args":{"db":"sqlite:budget_familial.db"}})";

// Runs calls/10 untimed warm-up calls, then times exactly `calls` more; for N = 1000 that is 100
// warm-up calls and 1000 timed ones, printed as calls divided by seconds.
template <typename Call>
void measure(const char* mode, int calls, Call call) {
  for (int i = 0; i < calls / 10; ++i) call();  // warm-up
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) call();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%s %d %.3f %.0f\n", mode, calls, seconds, calls / seconds);
}

// The file name carries the process id, so runs started side by side do not share a database.
void direct(int calls) {
  const auto file = std::filesystem::temp_directory_path() / ("bridge_roundtrip_" + std::to_string(getpid()) + ".db");
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
  long long sum = 0;
  // Prepared per call, as the service does for each statement the page sends.
  measure("direct", calls, [&] {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 x", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) sum += sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  });
  sqlite3_close(db);
  // WAL mode leaves -wal and -shm files beside the database, so all three are removed.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
  // Each step adds 1, so a zero sum means no call returned a row; it also keeps the loop's work
  // observable.
  if (sum == 0) std::abort();
}

// Turns the asynchronous Bridge::call into a blocking one; the promise lives in this frame, and
// answer.get() keeps the frame alive until the callback has set it.
std::string callAndWait(kolvanto::Bridge& bridge, const char* body) {
  std::promise<std::string> answered;
  auto answer = answered.get_future();
  bridge.call(body, [&](kolvanto::BridgeAnswer result) { answered.set_value(result.toJson()); });
  return answer.get();
}

void service(int calls) {
  const auto folder = std::filesystem::temp_directory_path() / ("bridge_roundtrip_" + std::to_string(getpid()));
  {
    kolvanto::DatabaseService database([folder] {
      std::filesystem::create_directories(folder);
      return folder;
    });
    // The name given here must be the one in kLoad and kSelect.
    database.registerMigrations("sqlite:budget_familial.db", kolvanto::bundledMigrations());
    kolvanto::Bridge bridge(database);
    // The answer's JSON starts with {"ok": on success and {"err": on failure, so finding "ok" is
    // enough.
    if (callAndWait(bridge, kLoad).find("\"ok\"") == std::string::npos) throw std::runtime_error("db_load failed");
    measure("service", calls, [&] { callAndWait(bridge, kSelect); });
  }
  // Runs only after the inner block has destroyed the bridge and the service.
  std::filesystem::remove_all(folder);
}

void http(const std::string& address, int calls) {
  // http://127.0.0.1:PORT/#key=SECRET
  const auto hostStart = address.find("//") + 2;
  const auto pathStart = address.find('/', hostStart);
  const std::string origin = address.substr(0, pathStart);
  const std::string key = address.substr(address.find("key=") + 4);
  httplib::Client client(origin);
  // Keep-alive reuses one connection, so the timing leaves out connection set-up.
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers do
  const httplib::Headers headers = {{"X-Kolvanto-Key", key}, {"Origin", origin}};
  auto post = [&](const char* body) {
    auto result = client.Post("/__bridge", headers, body, "application/json");
    // Fails on no response, a status other than 200, or an answer without "ok".
    if (!result || result->status != 200 || result->body.find("\"ok\"") == std::string::npos)
      throw std::runtime_error("bridge call failed");
  };
  post(kLoad);
  measure("http", calls, [&] { post(kSelect); });
}

}  // namespace

// Exits 2 on wrong arguments and 1 when a mode throws; std::atoi turns a non-numeric N into 0.
int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "direct" && argc == 3) {
      direct(std::atoi(argv[2]));
    } else if (mode == "service" && argc == 3) {
      service(std::atoi(argv[2]));
    } else if (mode == "http" && argc == 4) {
      http(argv[2], std::atoi(argv[3]));
    } else {
      std::cerr << "usage: bridge_roundtrip direct N | service N | http ADDRESS N\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << "bridge_roundtrip: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
