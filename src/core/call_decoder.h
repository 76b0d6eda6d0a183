#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "row_values.h"

namespace kolvanto {

/**
 * A page call read from its JSON text. The rows of a call that carries them (the array
 * `args.rows` of the top-level object) are not built as a tree, whose node per value would cost
 * a restore hundreds of milliseconds to build and to free: each of its elements that is an array
 * becomes one row of `rows.values`, its values already in the form they are bound in, and the tree holds
 * an empty array in the place of `args.rows`. Everything else is in the tree as the JSON parser
 * builds it (a repeated member keeps its first place and its last value).
 */
struct DecodedRows {
  RowValues values;
  bool notAllArrays = false;  // an element of args.rows was not an array; it is left out
};

struct DecodedCall {
  nlohmann::ordered_json tree;
  DecodedRows rows;
};

/**
 * The whole text as one JSON value; nothing when the JSON parser would refuse it. `valuesAtMost`,
 * when known, bounds how many values the text holds: the rows make room for them at once.
 */
std::optional<DecodedCall> decodeCall(std::string_view text, std::size_t valuesAtMost = 0);

}  // namespace kolvanto
