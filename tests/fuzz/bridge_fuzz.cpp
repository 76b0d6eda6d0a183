// Feeds the bridge arbitrary bodies, as the page's transports hand them over, through a real
// database service on a temporary data folder. Every call must be answered exactly once with
// JSON the page can read, a refusal must carry a text, and a plain call must still work after.
// An input that parses as an array is also bound, element by element, to a SELECT of as many
// parameters, and what comes back must follow the value mapping.
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "bridge.h"
#include "database_service.h"
#include "migrations.h"

namespace {

using kolvanto::AnswerCallback;
using kolvanto::Bridge;
using kolvanto::BridgeAnswer;
using kolvanto::DatabaseService;
using nlohmann::ordered_json;

constexpr const char* kConnection = "sqlite:budget_familial.db";

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bridge fuzz: %s\n", why.c_str());
  std::abort();
}

// Statements may be anything; a budget of virtual-machine steps keeps an endless query
// (a recursive CTE, say) from passing for a hang of the bridge.
std::atomic<int> stepBudget{0};

int spendSteps(void*) { return --stepBudget < 0 ? 1 : 0; }

int limitConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 4 << 20);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);  // no files outside the data folder
  sqlite3_progress_handler(db, 1000, spendSteps, nullptr);
  return SQLITE_OK;
}

struct Harness {
  Harness() : folder(makeFolder()), service([this] { return folder; }), bridge(service) {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(limitConnection));
    sqlite3_hard_heap_limit64(256 << 20);
    service.registerMigrations(kConnection, kolvanto::bundledMigrations());
    // An input may open an exclusive unit and never end it: the next inputs wait for it to be
    // abandoned, which must not take the fuzzer's time.
    service.setAbandonedTransactionLimit(std::chrono::milliseconds(20));
    // Likewise a call for a restore's file that no input will send.
    bridge.setStagedFileWait(std::chrono::milliseconds(20));
    BridgeAnswer loaded = call(R"({"cmd":"db_load","args":{"db":"sqlite:budget_familial.db"}})");
    if (!loaded.ok) fail("cannot load the database: " + loaded.error);
  }
  ~Harness() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  static std::filesystem::path makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kolvanto-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail("mkdtemp failed");
    return pattern;
  }

  // One call, answered exactly once and in time; the answer's text must be JSON the page reads.
  template <class Post>
  BridgeAnswer await(Post post) {
    stepBudget = 2000;
    auto answers = std::make_shared<std::atomic<int>>(0);
    auto promise = std::make_shared<std::promise<BridgeAnswer>>();
    auto future = promise->get_future();
    post([answers, promise](BridgeAnswer answer) {
      if (answers->fetch_add(1) == 0) {
        promise->set_value(std::move(answer));
      } else {
        fail("a call was answered twice");
      }
    });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) fail("a call was never answered");
    BridgeAnswer answer = future.get();
    ordered_json sent = ordered_json::parse(answer.toJson(), nullptr, false);
    if (sent.is_discarded() || !sent.is_object() || sent.size() != 1) fail("an answer is not JSON: " + answer.toJson());
    if (answer.ok != sent.contains("ok")) fail("an answer's shape does not match its outcome");
    if (!answer.ok && answer.error.empty()) fail("a refusal without text");
    return answer;
  }

  BridgeAnswer call(std::string_view body) {
    return await([&](AnswerCallback done) { bridge.call(body, std::move(done)); });
  }

  // The page's next plain call works, loading again when the input closed the database.
  void stillServing() {
    const char* probe =
        R"({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT 1 AS one","values":[]}})";
    BridgeAnswer answer = call(probe);
    if (!answer.ok) {
      call(R"({"cmd":"db_load","args":{"db":"sqlite:budget_familial.db"}})");
      answer = call(probe);
    }
    if (!answer.ok || answer.result != ordered_json::parse(R"([{"one":1}])")) {
      fail("the service stopped answering: " + (answer.ok ? answer.result.dump() : answer.error));
    }
  }

  // Each page value comes back as the mapping says: strings as they are, numbers as the same
  // double, true/false as text, arrays and objects as their JSON text, null as null.
  // `valuesText` is the JSON text of `values`, sent as it is: writing a deeply nested value out
  // again would recurse here, before the bridge.
  void checkBinding(std::string_view valuesText, const ordered_json& values) {
    std::string query = "SELECT ";
    for (std::size_t i = 0; i < values.size(); ++i)
      query += (i ? ", ?" : "?") + std::string(" AS c") + std::to_string(i);
    if (valuesText.starts_with("\xEF\xBB\xBF"))
      valuesText.remove_prefix(3);  // a byte order mark, allowed at the start only
    // The harness's own parse stops at a NUL byte, where the bridge rightly refuses the text:
    // the values it read are the text before it.
    valuesText = valuesText.substr(0, valuesText.find('\0'));
    std::string body = R"({"cmd":"db_select","args":{"db":")" + std::string(kConnection) + R"(","query":")" + query +
                       R"(","values":)" + std::string(valuesText) + "}}";
    BridgeAnswer answer = call(body);
    if (!answer.ok) {
      if (answer.error.rfind("invalid bridge call: nested deeper than", 0) == 0) return;
      if (answer.error.rfind("error returned from database: ", 0) == 0) return;  // a limit of the fuzz build
      fail("binding refused: " + answer.error);
    }
    const ordered_json& row = answer.result.at(0);
    for (std::size_t i = 0; i < values.size(); ++i) {
      const ordered_json& sent = values[i];
      const ordered_json& back = row.at("c" + std::to_string(i));
      bool same = false;
      if (sent.is_null()) {
        same = back.is_null();
      } else if (sent.is_string()) {
        same = back == sent;
      } else if (sent.is_boolean()) {
        same = back == (sent.get<bool>() ? "true" : "false");
      } else if (sent.is_number()) {
        double expected = sent.get<double>();
        same = back.is_number_float() && back.get<double>() == expected;
      } else {
        same = back == sent.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
      }
      if (!same) fail("value " + sent.dump() + " came back as " + back.dump());
    }
  }

  void startAfresh() {
    call(R"({"cmd":"db_close","args":{}})");
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
    BridgeAnswer loaded = call(R"({"cmd":"db_load","args":{"db":"sqlite:budget_familial.db"}})");
    if (!loaded.ok) fail("cannot load the database again: " + loaded.error);
  }

  std::filesystem::path folder;
  std::size_t inputs = 0;
  DatabaseService service;
  Bridge bridge;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness* harness = new Harness();  // lives for the whole run; its files go with the run's folder
  std::string_view body(reinterpret_cast<const char*>(data), size);

  harness->call(body);
  // What an input may leave behind must not slow the next ones: an open transaction would
  // hold up a load, and rows piling up would slow every read.
  harness->call(R"({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"ROLLBACK","values":[]}})");
  harness->call(
      R"({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"PRAGMA foreign_keys=ON","values":[]}})");
  harness->stillServing();
  if (++harness->inputs % 2000 == 0) harness->startAfresh();

  ordered_json values = ordered_json::parse(body, nullptr, false);
  if (!values.is_discarded() && values.is_array() && !values.empty() && values.size() <= 64) {
    harness->checkBinding(body, values);
    harness->stillServing();
  }
  return 0;
}
