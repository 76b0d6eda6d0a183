#include "call_decoder.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tree_builder.h"

namespace kolvanto {

using nlohmann::ordered_json;

namespace {

// Sends the rows of args.rows to a RowValues and everything else to a tree.
class CallReader final : public ordered_json::json_sax_t {
 public:
  CallReader(DecodedCall& call, std::size_t textSize, std::size_t valuesAtMost)
      : call_(call), textSize_(textSize), valuesAtMost_(valuesAtMost) {}

  ordered_json takeTree() { return tree_.take(); }

  bool null() override {
    return scalar(nullptr, [&] { call_.rows.values.addNull(); });
  }
  bool boolean(bool value) override {
    return scalar(value, [&] { call_.rows.values.addText(value ? "true" : "false"); });
  }
  // The page has one number type: every number is bound as the double the tree's would give.
  bool number_integer(number_integer_t value) override {
    return scalar(value, [&] { call_.rows.values.addReal(static_cast<double>(value)); });
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar(value, [&] { call_.rows.values.addReal(static_cast<double>(value)); });
  }
  bool number_float(number_float_t value, const string_t&) override {
    return scalar(value, [&] { call_.rows.values.addReal(value); });
  }
  bool string(string_t& value) override {
    return scalar(value, [&] { call_.rows.values.addText(value); });
  }
  bool binary(binary_t&) override { return false; }  // JSON text has none

  bool start_object(std::size_t) override { return open(ordered_json::object()); }
  bool start_array(std::size_t) override { return open(ordered_json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    // Objects inside the rows are values of their own, read whole; any other key is the tree's.
    if (nested_.depth() > 0) {
      nested_.key(name);
      return true;
    }
    if (tree_.depth() == 1) argsNext_ = name == "args";
    rowsNext_ = tree_.depth() == 2 && inArgs_ && name == "rows";
    tree_.key(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Where the next value belongs.
  enum class Place { Tree, RowsList, Row };

  template <class Value, class AddToRow>
  bool scalar(Value&& value, AddToRow addToRow) {
    rowsNext_ = false;
    if (nested_.depth() > 0) {
      nested_.put(ordered_json(std::forward<Value>(value)));
    } else if (place_ == Place::Row) {
      addToRow();
    } else if (place_ == Place::RowsList) {
      call_.rows.notAllArrays = true;
    } else {
      tree_.put(ordered_json(std::forward<Value>(value)));
    }
    return true;
  }

  bool open(ordered_json empty) {
    bool rowsStart = rowsNext_ && empty.is_array();
    rowsNext_ = false;
    if (nested_.depth() > 0 || place_ == Place::Row) {
      nested_.open(std::move(empty));
    } else if (place_ == Place::RowsList) {
      if (empty.is_array()) {
        call_.rows.values.beginRow();
        place_ = Place::Row;
      } else {
        call_.rows.notAllArrays = true;
        nested_.open(std::move(empty));  // read to its end and left out
      }
    } else if (rowsStart) {
      // A repeated rows member replaces the earlier one, as in the tree.
      tree_.put(ordered_json::array());
      call_.rows = {};
      // Room that is not written to costs no memory; growing would copy what is in.
      call_.rows.values.reserve(valuesAtMost_, textSize_);
      place_ = Place::RowsList;
    } else {
      if (tree_.depth() == 1) inArgs_ = argsNext_ && empty.is_object();
      tree_.open(std::move(empty));
    }
    return true;
  }

  bool close() {
    if (nested_.depth() > 0) {
      nested_.close();
      if (nested_.depth() == 0) {
        ordered_json value = nested_.take();
        if (place_ == Place::Row) {
          call_.rows.values.addText(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
        }
      }
    } else if (place_ == Place::Row) {
      place_ = Place::RowsList;
    } else if (place_ == Place::RowsList) {
      place_ = Place::Tree;
    } else {
      tree_.close();
    }
    return true;
  }

  DecodedCall& call_;
  std::size_t textSize_;
  std::size_t valuesAtMost_;
  TreeBuilder tree_;
  TreeBuilder nested_;  // an array or object inside the rows
  Place place_ = Place::Tree;
  bool argsNext_ = false;  // the top-level member being read is args
  bool inArgs_ = false;    // the open second-level container is the top-level args object
  bool rowsNext_ = false;  // the next value is args.rows
};

}  // namespace

std::optional<DecodedCall> decodeCall(std::string_view text, std::size_t valuesAtMost) {
  DecodedCall call;
  CallReader reader(call, text.size(), valuesAtMost);
  if (!ordered_json::sax_parse(text, &reader)) return std::nullopt;
  call.tree = reader.takeTree();
  return call;
}

}  // namespace kolvanto
