/*
 * Shared test scaffolding: a throwaway folder, a helper that turns the service's callback-style
 * calls into blocking ones, and a gtest fixture that owns a DatabaseService whose data folder
 * lives inside that throwaway folder. Each fixture helper posts one call and blocks through
 * awaitAnswer, so tests read in order. run, rows, insert and count also record a failed
 * expectation when the statement is refused.
 */
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <random>
#include <string>

#include "answer.h"
#include "database_service.h"
#include "migrations.h"

namespace kolvanto::testing {

using nlohmann::ordered_json;

/** A fresh folder under the system's temporary folder, removed afterwards. */
class TempDir {
 public:
  // Portable to the Windows build, which has no mkdtemp: create_directory fails on a name taken.
  TempDir() {
    // Names are random numbers. A taken name only makes create_directory answer false, so the loop
    // tries again and gives up after 100 attempts.
    std::random_device random;
    for (int attempt = 0; path_.empty(); ++attempt) {
      if (attempt == 100) throw std::runtime_error("cannot create a temporary folder");
      auto candidate = std::filesystem::temp_directory_path() / ("kolvanto-core-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload swallows deletion failures, so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/** Posts one job and waits for its answer. */
inline BridgeAnswer awaitAnswer(const std::function<void(AnswerCallback)>& post) {
  // The promise is shared with the callback, so an answer that arrives after the 20-second wait
  // has given up still finds a live promise to fill.
  auto promise = std::make_shared<std::promise<BridgeAnswer>>();
  auto future = promise->get_future();
  post([promise](BridgeAnswer answer) { promise->set_value(std::move(answer)); });
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer";
    // ADD_FAILURE is non-fatal, so the test goes on with this failed answer.
    return BridgeAnswer::failure("no answer");
  }
  return future.get();
}

inline constexpr const char* kConnection = "sqlite:budget_familial.db";

/** The text the page sends for one bridge call. */
inline std::string callBody(const std::string& command, const ordered_json& arguments) {
  return ordered_json{{"cmd", command}, {"args", arguments}}.dump();
}

/** A service over a temporary data folder, with the bundled migrations registered. */
class ServiceTest : public ::testing::Test {
 protected:
  // dir_ is declared before service_, so the folder exists when the service is built and outlives
  // it on destruction. The service gets a callback, not a path, and dataFolder creates the data
  // subfolder on every call.
  ServiceTest() : service_([this] { return dataFolder(); }) {
    service_.registerMigrations(kConnection, bundledMigrations());
  }

  std::filesystem::path dataFolder() const {
    std::filesystem::create_directories(dir_.path() / "data");
    return dir_.path() / "data";
  }
  // Same file name as kConnection, inside the data folder.
  std::filesystem::path databaseFile() const { return dir_.path() / "data" / "budget_familial.db"; }

  BridgeAnswer load(const std::string& db = kConnection) {
    return awaitAnswer([&](AnswerCallback done) { service_.load(db, std::move(done)); });
  }
  BridgeAnswer execute(const std::string& query, ordered_json values = ordered_json::array(),
                       const std::string& db = kConnection) {
    return awaitAnswer([&](AnswerCallback done) { service_.execute(db, query, values, std::move(done)); });
  }
  BridgeAnswer select(const std::string& query, ordered_json values = ordered_json::array(),
                      const std::string& db = kConnection) {
    return awaitAnswer([&](AnswerCallback done) { service_.select(db, query, values, std::move(done)); });
  }

  /** Runs a statement that must succeed; answers its result. */
  ordered_json run(const std::string& query, ordered_json values = ordered_json::array()) {
    BridgeAnswer answer = execute(query, std::move(values));
    EXPECT_TRUE(answer.ok) << query << " -> " << answer.error;
    return answer.result;
  }
  ordered_json rows(const std::string& query, ordered_json values = ordered_json::array()) {
    BridgeAnswer answer = select(query, std::move(values));
    EXPECT_TRUE(answer.ok) << query << " -> " << answer.error;
    return answer.result;
  }
  std::int64_t insert(const std::string& query, ordered_json values = ordered_json::array()) {
    ordered_json result = run(query, std::move(values));
    // Element 1 of execute's array answer is taken as the inserted row's id. -1 marks an answer
    // that is not an array.
    return result.is_array() ? result[1].get<std::int64_t>() : -1;
  }
  std::int64_t count(const std::string& table) {
    ordered_json result = rows("SELECT COUNT(*) AS n FROM " + table);
    // -1 when the query answered no rows, a case the failed expectation in rows has already
    // reported.
    return result.empty() ? -1 : result[0]["n"].get<std::int64_t>();
  }

  TempDir dir_;
  DatabaseService service_;
};

}  // namespace kolvanto::testing
