#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kolvanto {

// A tree built from the parser's events, as the parser itself builds one.
class TreeBuilder {
 public:
  // The value goes to the root, the end of the open array, or the member named last.
  nlohmann::ordered_json* put(nlohmann::ordered_json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    nlohmann::ordered_json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *member_ = std::move(value);
    return member_;
  }
  void open(nlohmann::ordered_json empty) { open_.push_back(put(std::move(empty))); }
  // A repeated name keeps its first place; its last value wins.
  void key(const std::string& name) { member_ = &(*open_.back())[name]; }
  void close() { open_.pop_back(); }
  std::size_t depth() const { return open_.size(); }
  nlohmann::ordered_json take() {
    open_.clear();
    member_ = nullptr;
    return std::move(root_);
  }

 private:
  nlohmann::ordered_json root_;
  std::vector<nlohmann::ordered_json*> open_;  // the containers being filled, outermost first
  nlohmann::ordered_json* member_ = nullptr;
};

}  // namespace kolvanto
