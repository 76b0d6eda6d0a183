#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "staged_document.h"

namespace kolvanto {

/**
 * Files read for a restore, kept until the page writes their calls: each call is handed out
 * once, and a file goes once its last call has. Only the newest few are kept: a file the page
 * never asks for again (the user answered no and the page was closed) goes when others come.
 */
class StagedCalls {
 public:
  static constexpr std::size_t kKept = 2;

  std::string add(StagedRows rows) {
    std::lock_guard lock(mutex_);
    std::string id = "s" + std::to_string(++lastId_);
    std::size_t left = rows.calls.size();
    files_.push_back({id, std::move(rows.calls), std::vector<bool>(left, false), left});
    while (files_.size() > kKept) files_.pop_front();
    if (left == 0) files_.pop_back();
    return id;
  }

  /** The call, once; throws std::invalid_argument for a file or call that is not (or no longer) there. */
  StagedCall take(const std::string& id, std::size_t index) {
    std::lock_guard lock(mutex_);
    for (auto file = files_.begin(); file != files_.end(); ++file) {
      if (file->id != id) continue;
      if (index >= file->calls.size() || file->taken[index]) break;
      StagedCall call = std::move(file->calls[index]);
      file->taken[index] = true;
      if (--file->left == 0) files_.erase(file);
      return call;
    }
    throw std::invalid_argument("staged call " + id + "/" + std::to_string(index) + " is not there");
  }

  void discard(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(files_, [&](const File& file) { return file.id == id; });
  }

 private:
  struct File {
    std::string id;
    std::vector<StagedCall> calls;
    std::vector<bool> taken;
    std::size_t left;
  };
  std::mutex mutex_;
  std::uint64_t lastId_ = 0;
  std::deque<File> files_;
};

}  // namespace kolvanto
