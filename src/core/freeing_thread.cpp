#include "freeing_thread.h"

#include <utility>

namespace kolvanto {

FreeingThread::FreeingThread() : thread_([this] { run(); }) {}

FreeingThread::~FreeingThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void FreeingThread::free(nlohmann::ordered_json& value) {
  // A scalar or an empty container costs nothing to free where it is.
  if (!value.is_structured() || value.empty()) {
    value = nullptr;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(value));
  }
  value = nullptr;
  wake_.notify_one();
}

void FreeingThread::run() {
  std::vector<nlohmann::ordered_json> taken;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // stopping, and nothing left
      taken.swap(waiting_);
    }
    taken.clear();  // outside the lock: free() never waits for a free
  }
}

}  // namespace kolvanto
