#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kolvanto::testing {

/**
 * One statement that a page sends, with the sample values it was recorded with. The statements
 * come from tests/fixtures/page_statements.json, which tools/page_statements.ts writes from the
 * page's data modules and the page's tests keep current: the host's tests judge the very text
 * that the pages send.
 */
struct PageStatement {
  std::string query;
  nlohmann::json values;
};

inline const nlohmann::json& pageStatements() {
  static const nlohmann::json statements = [] {
    std::ifstream in(std::filesystem::path(KOLVANTO_SOURCE_DIR) / "tests/fixtures/page_statements.json");
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  }();
  return statements;
}

/** The `position`th statement (from 0) that the page operation `call` sends. */
inline PageStatement pageStatement(std::string_view call, std::size_t position = 0) {
  std::size_t seen = 0;
  if (pageStatements().is_array()) {
    for (const nlohmann::json& statement : pageStatements()) {
      if (statement.value("call", "") != call || seen++ != position) continue;
      return {statement.value("query", ""), statement.value("values", nlohmann::json::array())};
    }
  }
  ADD_FAILURE() << "tests/fixtures/page_statements.json has no statement " << position << " of " << call
                << " (written by: npx vite-node tools/page_statements.ts)";
  return {};
}

}  // namespace kolvanto::testing
