#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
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
  struct TextPlace {
    std::uint32_t start;  // in the shared buffer
    std::uint32_t size;
  };
  // Sixteen bytes: a restore's call holds hundreds of thousands of them.
  struct Value {
    union {
      double real;
      TextPlace text;
    };
    Kind kind;
  };

  /** Room for this many values and bytes of text, so that they are not copied as they grow. */
  void reserve(std::size_t values, std::size_t textBytes) {
    values_.reserve(values);
    texts_.reserve(textBytes);
  }
  void beginRow() { rowEnds_.push_back(values_.size()); }
  void addNull() {
    Value value;
    value.real = 0;
    value.kind = Kind::Null;
    add(value);
  }
  void addReal(double real) {
    Value value;
    value.real = real;
    value.kind = Kind::Real;
    add(value);
  }
  void addText(std::string_view text) {
    // A call's text is far below 4 GiB (see Bridge::kMaxBody).
    if (texts_.size() + text.size() > UINT32_MAX) throw std::length_error("row values: too much text");
    Value value;
    value.text = {static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())};
    value.kind = Kind::Text;
    add(value);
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
    return std::string_view(texts_).substr(value.text.start, value.text.size);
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
