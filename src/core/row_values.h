#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kolvanto {

/**
 * Lists of values to bind, one list per row, kept flat: every value in one array and every text
 * in one buffer, so that tens of thousands of rows cost a few allocations to hold and to free.
 * The values are already in the form they are bound in (see bindValue): NULL, REAL or TEXT.
 */
class RowValues {
 public:
  enum class Kind : std::uint8_t { Null, Real, Text };
  struct Value {
    Kind kind = Kind::Null;
    double real = 0;
    std::size_t textStart = 0;  // in the shared buffer
    std::size_t textSize = 0;
  };

  void beginRow() { rowEnds_.push_back(values_.size()); }
  void addNull() { add({}); }
  void addReal(double real) { add({Kind::Real, real}); }
  void addText(std::string_view text) {
    add({Kind::Text, 0, texts_.size(), text.size()});
    texts_.append(text);
  }
  void clear() {
    values_.clear();
    rowEnds_.clear();
    texts_.clear();
  }

  std::size_t rowCount() const { return rowEnds_.size(); }
  std::span<const Value> row(std::size_t index) const {
    std::size_t start = index == 0 ? 0 : rowEnds_[index - 1];
    return std::span<const Value>(values_).subspan(start, rowEnds_[index] - start);
  }
  std::string_view text(const Value& value) const {
    return std::string_view(texts_).substr(value.textStart, value.textSize);
  }

 private:
  void add(Value value) {
    values_.push_back(value);
    ++rowEnds_.back();
  }

  std::vector<Value> values_;
  std::vector<std::size_t> rowEnds_;  // one past each row's last value
  std::string texts_;
};

}  // namespace kolvanto
