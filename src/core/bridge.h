#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "answer.h"
#include "call_decoder.h"
#include "staged_calls.h"

namespace kolvanto {

class DatabaseService;

/**
 * Decodes page calls ({"cmd": NAME, "args": {...}}) and dispatches them to the database
 * service. Every call is answered exactly once through its callback, on the service's
 * worker thread; callers post the answer back to wherever they need it.
 *
 * Commands: db_load {db}, db_execute {db, query, values} or {db, query, rows} (the statement run
 * once for each array of values in rows, all or none; see DatabaseService::executeEach),
 * db_select {db, query, values}, db_batch {db, statements: [{query, values?}]} (one transaction, see
 * DatabaseService::batch), db_unit_begin {db, write?, foreignKeys?} answering a unit's token, db_unit_end {db, unit,
 * commit} (see DatabaseService::beginUnit), db_close {db?}; the safety copies of a loaded database: db_safety_copy
 * {db}, db_daily_safety_copy {db}, db_list_safety_copies {db} and db_restore_safety_copy {db, name,
 * withoutSafetyCopy?}; db_tables_text {db, tables}, the rows of those tables as a backup's text (see tablesText).
 * db_execute, db_select and db_batch take an optional unit: the token of the unit they belong to. db_select and
 * db_batch take an optional cancel: a tag that a later db_cancel {tag} names to stop them, answered at once on the
 * calling thread (see DatabaseService::cancel). A call that cannot be decoded is answered with a text error (on the
 * calling thread, before returning): malformed JSON, wrong types, unknown commands, a body larger than kMaxBody, arrays
 * or objects nested deeper than kMaxDepth, and more than kMaxValues values.
 */
class Bridge {
 public:
  /** Larger bodies are refused unread; the HTTP transport refuses them before reading them. */
  static constexpr std::size_t kMaxBody = 64u << 20;
  /** Deeper nesting is refused before anything walks it recursively (copies, JSON text). */
  static constexpr std::size_t kMaxDepth = 512;
  /**
   * Calls with more values (array elements and object members, at any depth) are refused
   * before decoding: decoded, each takes far more memory than its text. Far above what a
   * page's call holds (SQLite binds at most 32766 values to one statement).
   */
  static constexpr std::size_t kMaxValues = 4u << 20;

  explicit Bridge(DatabaseService& service);

  /**
   * One call as the page sends it: the JSON text of {"cmd": NAME, "args": {...}}. Every
   * transport and test goes through here, so the limits above are checked before anything
   * decodes the text.
   */
  void call(std::string_view body, AnswerCallback answer);

  /** How long db_execute_staged waits for a file whose reading has not begun (tests shorten it). */
  void setStagedFileWait(std::chrono::milliseconds wait) { staged_.setUnknownWait(wait); }

 private:
  /**
   * Arguments whose nesting is checked already, with the rows read apart from them; the values are
   * moved on, not copied.
   */
  void dispatch(std::string_view command, nlohmann::ordered_json arguments, DecodedRows rows, AnswerCallback answer);
  /** A restore's file read here, on the calling thread, while the database goes on with other work. */
  void stage(std::string_view body, const AnswerCallback& answer);

  DatabaseService& service_;
  StagedCalls staged_;
};

}  // namespace kolvanto
