#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace kolvanto {

/**
 * Lets go of large decoded values on a thread of its own. Taking apart the tree of a call that
 * carried a hundred thousand values costs as much as a good part of writing them; done here,
 * it no longer holds up the next call on the database worker.
 */
class FreeingThread {
 public:
  FreeingThread();
  /** Frees what is still waiting, then stops. */
  ~FreeingThread();

  FreeingThread(const FreeingThread&) = delete;
  FreeingThread& operator=(const FreeingThread&) = delete;

  /** Takes the value (leaving null behind) and frees it later; returns at once. */
  void free(nlohmann::ordered_json& value);

 private:
  void run();

  std::mutex mutex_;  // guards waiting_ and stopping_
  std::condition_variable wake_;
  std::vector<nlohmann::ordered_json> waiting_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace kolvanto
