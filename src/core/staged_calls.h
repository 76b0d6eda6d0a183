#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "staged_document.h"

namespace kolvanto {

/**
 * Files being read, or read, for a restore, each under the page's name for it. The page asks
 * for each call by its number while the file is still being read: a call not read yet is waited
 * for. Each call is handed out once. Only the newest few files are kept; a file the page lets go
 * of (discard) is remembered as gone, so that a call still waiting for it, or its reading still
 * under way, stops.
 */
class StagedCalls {
 public:
  static constexpr std::size_t kKept = 2;
  static constexpr std::size_t kGoneRemembered = 16;
  /** How long a call waits, by default, for a file the host has not begun to read (its upload still under way). */
  static constexpr std::chrono::milliseconds kUnknownWait{60000};

  void setUnknownWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    unknownWait_ = wait;
  }

  /** A file begins to be read; a name in use or let go of is refused. */
  void open(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (find(id) || isGone(id)) throw std::invalid_argument("staged file " + id + " exists already");
    files_.push_back({id, {}, {}, std::nullopt});
    while (files_.size() > kKept) forget(files_.front().id);
    changed_.notify_all();
  }

  /** One more call of the file; false when the file is gone (nobody will ask for it). */
  bool add(const std::string& id, StagedCall call) {
    std::lock_guard lock(mutex_);
    File* file = find(id);
    if (!file) return false;
    file->calls.push_back(std::move(call));
    file->taken.push_back(false);
    changed_.notify_all();
    return true;
  }

  /** The file is read: how many rows it holds, or why it is refused (a text, for the calls). */
  void finish(const std::string& id, std::optional<std::string> refusal) {
    std::lock_guard lock(mutex_);
    if (File* file = find(id)) file->end = std::move(refusal).value_or("");
    changed_.notify_all();
  }

  /**
   * Call `index` of the file, waiting until it is read; none when the file has fewer calls.
   * Throws std::runtime_error for a refused or forgotten file, or a call already handed out.
   */
  std::optional<StagedCall> take(const std::string& id, std::size_t index) {
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + unknownWait_;
    for (;;) {
      File* file = find(id);
      if (!file && isGone(id)) throw std::runtime_error("staged file " + id + " is gone");
      if (file && index < file->calls.size()) {
        if (file->taken[index])
          throw std::runtime_error("staged call " + id + "/" + std::to_string(index) + " was taken");
        file->taken[index] = true;
        return std::move(file->calls[index]);
      }
      if (file && file->end) {
        if (!file->end->empty()) throw std::runtime_error("staged file " + id + " is refused: " + *file->end);
        return std::nullopt;
      }
      if (file) {
        changed_.wait(lock);
      } else if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !find(id) && !isGone(id)) {
        throw std::runtime_error("staged file " + id + " never came");
      }
    }
  }

  /** Lets the file go: its calls not handed out, and any still to be read. */
  void discard(const std::string& id) {
    std::lock_guard lock(mutex_);
    forget(id);
    changed_.notify_all();
  }

 private:
  struct File {
    std::string id;
    std::vector<StagedCall> calls;
    std::vector<bool> taken;
    std::optional<std::string> end;  // set once read: empty, or the refusal
  };

  File* find(const std::string& id) {
    auto found = std::find_if(files_.begin(), files_.end(), [&](const File& file) { return file.id == id; });
    return found == files_.end() ? nullptr : &*found;
  }
  bool isGone(const std::string& id) const { return std::find(gone_.begin(), gone_.end(), id) != gone_.end(); }
  void forget(const std::string& id) {
    std::erase_if(files_, [&](const File& file) { return file.id == id; });
    if (!isGone(id)) gone_.push_back(id);
    while (gone_.size() > kGoneRemembered) gone_.pop_front();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<File> files_;
  std::deque<std::string> gone_;
  std::chrono::milliseconds unknownWait_ = kUnknownWait;
};

}  // namespace kolvanto
