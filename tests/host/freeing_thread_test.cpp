/*
 * Checks that FreeingThread::free takes any JSON value, from a large row set to a scalar, and
 * leaves the caller's variable null. It also checks that destroying a FreeingThread after several
 * threads handed it values returns.
 */
#include "freeing_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace kolvanto {
namespace {

using nlohmann::ordered_json;

ordered_json rowsOfValues(int count) {
  ordered_json rows = ordered_json::array();
  // Each row mixes an integer, text, a real and null, so a large array holds many separately
  // allocated values.
  for (int i = 0; i < count; ++i) rows.push_back(ordered_json::array({i, "Riz", 1.5, nullptr}));
  return rows;
}

TEST(FreeingThread, TakesEveryKindOfValueAndLeavesNull) {
  FreeingThread freeing;
  std::vector<ordered_json> values{rowsOfValues(1000), ordered_json::object({{"a", 1}}), ordered_json::array(), 7,
                                   "texte"};
  for (ordered_json& value : values) {
    freeing.free(value);
    EXPECT_TRUE(value.is_null());
  }
}

TEST(FreeingThread, StopsOnceEveryValueGivenFromSeveralThreadsIsFreed) {
  auto freeing = std::make_unique<FreeingThread>();
  std::vector<std::thread> givers;
  for (int t = 0; t < 4; ++t) {
    givers.emplace_back([&freeing] {
      for (int i = 0; i < 50; ++i) {
        ordered_json rows = rowsOfValues(200);
        freeing->free(rows);
      }
    });
  }
  for (std::thread& giver : givers) giver.join();
  freeing.reset();  // must return, with nothing left behind for the leak checker
  SUCCEED();
}

}  // namespace
}  // namespace kolvanto
