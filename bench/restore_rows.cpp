// The host's part of a restore's calls, without a page or a transport: db_execute calls with
// `rows`, each as large as a restore sends, through Bridge + DatabaseService in this process.
//
//   restore_rows [CALLS] [ROWS_PER_CALL]     defaults 15 and 40000 (about 4 MiB of text each)
//
// Prints the median per call of: the decoding on the calling thread (Bridge::call returning),
// the whole call (until its answer), and the next call's wait for the worker (what the
// previous call's leftovers cost it), then the body's size.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bridge.h"
#include "core/database_service.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

const char* kDb = "sqlite:restore_rows.db";

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Rows shaped like a household's expenses: numbers, dates, French labels, now and then a null.
std::string restoreBody(int rows, int first) {
  std::string list;
  list.reserve(static_cast<std::size_t>(rows) * 110);
  for (int i = 0; i < rows; ++i) {
    int id = first + i;
    list += i ? ",[" : "[";
    list += std::to_string(id) + ",3,\"20" + std::to_string(10 + id % 15) + "-0" + std::to_string(1 + id % 9) + "-1" +
            std::to_string(id % 10) + "\",\"Riz et huile \\u2014 march\\u00e9 d\\u2019Analakely n\\u00b0" +
            std::to_string(id % 97) + "\"," + std::to_string(1000 + (id * 37) % 250000) + ",\"Alimentation\"," +
            (id % 5 ? "null" : "\"pay\\u00e9 en esp\\u00e8ces\"") + "," + std::to_string(id % 2) + "]";
  }
  // The members in the page's order: db, query, rows.
  return std::string(R"j({"cmd":"db_execute","args":{"db":")j") + kDb +
         R"j(","query":"INSERT INTO expenses (id, project_id, date, label, amount, category, note, paid) )j"
         R"j(VALUES (?, ?, ?, ?, ?, ?, ?, ?)","rows":[)j" +
         list + "]}}";
}

struct Answered {
  std::promise<kolvanto::BridgeAnswer> promise;
  std::future<kolvanto::BridgeAnswer> future = promise.get_future();
};

kolvanto::BridgeAnswer await(kolvanto::Bridge& bridge, const std::string& body) {
  Answered answered;
  bridge.call(body, [&](kolvanto::BridgeAnswer answer) { answered.promise.set_value(std::move(answer)); });
  return answered.future.get();
}

void mustSucceed(const kolvanto::BridgeAnswer& answer, const char* what) {
  if (!answer.ok) throw std::runtime_error(std::string(what) + ": " + answer.error);
}

std::string statement(const std::string& query) {
  return std::string(R"({"cmd":"db_execute","args":{"db":")") + kDb + R"(","query":")" + query + R"(","values":[]}})";
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 15;
  int rowsPerCall = argc > 2 ? std::atoi(argv[2]) : 40000;
  auto folder = std::filesystem::temp_directory_path() / ("restore_rows_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  {
    kolvanto::DatabaseService service([&] { return folder; });
    kolvanto::Bridge bridge(service);
    mustSucceed(await(bridge, std::string(R"({"cmd":"db_load","args":{"db":")") + kDb + R"("}})"), "load");
    mustSucceed(await(bridge, statement("CREATE TABLE expenses (id INTEGER PRIMARY KEY, project_id INTEGER, date "
                                        "TEXT, label TEXT, amount INTEGER, category TEXT, note TEXT, paid INTEGER)")),
                "create");
    const std::string probe = statement("SELECT 1");
    std::vector<double> decoding, whole, leftovers;
    std::size_t bytes = 0;
    for (int call = 0; call < calls; ++call) {
      std::string body = restoreBody(rowsPerCall, 1);
      bytes = body.size();
      Answered answered;
      auto start = Clock::now();
      bridge.call(body, [&](kolvanto::BridgeAnswer answer) { answered.promise.set_value(std::move(answer)); });
      double decoded = msSince(start);
      mustSucceed(answered.future.get(), "rows");
      double answeredAfter = msSince(start);
      auto next = Clock::now();
      mustSucceed(await(bridge, probe), "probe");
      if (call > 0) {  // the first one warms the allocator and SQLite's cache
        decoding.push_back(decoded);
        whole.push_back(answeredAfter);
        leftovers.push_back(msSince(next));
      }
      mustSucceed(await(bridge, statement("DELETE FROM expenses")), "delete");
    }
    std::printf("decoding %.1f ms  call %.1f ms  next call %.1f ms  (%d rows, %.1f MiB a call, median of %zu)\n",
                median(decoding), median(whole), median(leftovers), rowsPerCall, bytes / 1048576.0, whole.size());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
