/*
 * Reads a restore call in a single streaming pass, without building its whole JSON tree.
 * stageDocument checks the call's prefix and that the body is UTF-8, then hands it to StageReader.
 * StageReader keeps a stack of frames (call, args, document, data, table, row) and a slot saying
 * what the next value means to the call. It gathers the tables argument into a tree, then checks
 * each row's members against their columns and packs rows that share the same columns into INSERT
 * calls. Each call goes to the sink as soon as it is complete, and the first problem of each table
 * is kept for the final result.
 */
#include "staged_document.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "tree_builder.h"

namespace kolvanto {

using nlohmann::ordered_json;

namespace {

// Rows and values per call: a twenty-year household still gives a dozen calls to count progress by.
constexpr std::size_t kRowsPerCall = 50'000;
// Caps each call's values so wide tables get fewer rows per call: 8 columns give 262144 / 8 =
// 32768 rows, and 4 columns give 65536, cut to kRowsPerCall's 50000.
constexpr std::size_t kValuesPerCall = 1u << 18;
constexpr const char* kExpectedCall = R"(db_stage_document: expected {"cmd", "args": {"id", "tables", "document"}})";
constexpr double kLargestSafeInteger = 9007199254740991.0;  // 2^53 - 1: the page's numbers hold no more exactly

// Checks the whole body before parsing begins, so any malformed sequence is reported as notUtf8
// rather than notJson; a sequence cut off by the end of the text also fails.
bool validUtf8(std::string_view text) {
  const auto* byte = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = byte + text.size();
  while (byte < end) {
    std::uint64_t eight;
    // memcpy reads eight bytes without any alignment need, and the mask tests the high bit of each
    // one; the comma operator runs the copy before the test.
    if (end - byte >= 8 && (std::memcpy(&eight, byte, 8), (eight & 0x8080808080808080u) == 0)) {
      byte += 8;  // eight ASCII bytes at once: most of a backup
      continue;
    }
    if (*byte < 0x80) {
      ++byte;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80;  // the allowed range of the second byte
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms; lone
    // continuation bytes 0x80–0xBF and bytes 0xF5 and up fall to the refusal below.
    if (*byte >= 0xC2 && *byte <= 0xDF) {
      length = 2;
    } else if (*byte >= 0xE0 && *byte <= 0xEF) {
      length = 3;
      if (*byte == 0xE0) low = 0xA0;   // no overlong forms
      if (*byte == 0xED) high = 0x9F;  // no surrogates
    } else if (*byte >= 0xF0 && *byte <= 0xF4) {
      length = 4;
      if (*byte == 0xF0) low = 0x90;
      if (*byte == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // The length is checked before byte[1] is read. After the second byte, which has its own
    // range, every byte must be a plain continuation byte from 0x80 to 0xBF.
    if (static_cast<std::size_t>(end - byte) < length || byte[1] < low || byte[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte[i] < 0x80 || byte[i] > 0xBF) return false;
    }
    byte += length;
  }
  return true;
}

// Returns -1 for any non-digit; callers pass at most four digits, so the value cannot overflow.
int digitsValue(std::string_view text, std::size_t from, std::size_t to) {
  int value = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// A real day of the calendar, written YYYY-MM-DD.
bool isCalendarDate(std::string_view text) {
  static constexpr int kMonthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month is range-checked before indexing kMonthLengths. February 29 needs a leap year:
  // 2023-02-29 fails, 2000-02-29 passes (divisible by 400), 1900-02-29 fails (divisible by 100 but
  // not 400).
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int year = digitsValue(text, 0, 4);
  int month = digitsValue(text, 5, 7);
  int day = digitsValue(text, 8, 10);
  if (year < 0 || month < 1 || month > 12 || day < 1) return false;
  if (month == 2 && day == 29) return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kMonthLengths[month - 1];
}

// Quotes an SQL identifier by doubling embedded quotes: a"b becomes "a""b".
std::string quotedName(std::string_view name) {
  std::string text = "\"";
  for (char c : name) text += c == '"' ? std::string("\"\"") : std::string(1, c);
  return text + '"';
}

enum class Check { None, Integer, Date };

struct Column {
  std::string name;
  Check check = Check::None;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::unordered_map<std::string, int> byName;
};

// Turns the collected tables argument into Tables and throws invalid_argument when its shape is
// wrong. byName maps each column name to its index in columns.
std::vector<Table> tablesArgument(const ordered_json& list) {
  auto malformed = [](const std::string& what) { return std::invalid_argument("db_stage_document: " + what); };
  if (!list.is_array()) throw malformed("argument tables must be an array");
  std::vector<Table> tables;
  for (const ordered_json& item : list) {
    if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("columns") ||
        !item["columns"].is_array()) {
      throw malformed("every table must be an object with a name and columns");
    }
    Table table{item["name"].get<std::string>(), {}, {}};
    for (const ordered_json& column : item["columns"]) {
      if (!column.is_object() || !column.contains("name") || !column["name"].is_string()) {
        throw malformed("every column must be an object with a name");
      }
      Check check = Check::None;
      if (auto found = column.find("check"); found != column.end() && !found->is_null()) {
        if (*found == "integer") {
          check = Check::Integer;
        } else if (*found == "date") {
          check = Check::Date;
        } else {
          throw malformed(R"(a column's check must be "integer", "date" or null)");
        }
      }
      // emplace keeps the first index when a column name repeats, while columns still receives
      // both entries.
      table.byName.emplace(column["name"].get<std::string>(), static_cast<int>(table.columns.size()));
      table.columns.push_back({column["name"].get<std::string>(), check});
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

// One member of the row being read, kept until the row ends: a repeated name keeps its first
// place and takes its last value, as the page's reading of the file would.
struct Member {
  enum class Kind { Null, Boolean, Number, Text, Nested } kind = Kind::Null;
  int column = -1;   // -1: no such column
  std::string name;  // kept for an unknown column only
  double number = 0;
  // True only for integer values within ±(2^53 − 1); an Integer column needs this.
  bool safeInteger = false;
  bool boolean = false;
  std::string text;  // a text, or a nested value's JSON

  // Rebuilds the member as JSON for a badValue report; a nested value is parsed back from its
  // stored dump.
  ordered_json value() const {
    switch (kind) {
      case Kind::Null:
        return nullptr;
      case Kind::Boolean:
        return boolean;
      case Kind::Number:
        return number;
      case Kind::Text:
        return text;
      case Kind::Nested:
        return ordered_json::parse(text);
    }
    return nullptr;
  }
};

// One table's reading state. Non-object elements count in elements too, and because it is raised
// when a row opens, it serves as the 1-based row number in badValue.
struct TableRows {
  bool notList = false;
  std::size_t elements = 0;
  std::optional<StageProblem> problem;  // the first of its rows that cannot be restored
  std::optional<StagedCall> call;       // the call being filled
  std::vector<int> shape;               // the columns of the last call, in the rows' order
  // Row limit of the call being filled, set each time a call starts.
  std::size_t perCall = 0;
};

// SAX handler: a callback returning false stops the parse, which stageDocument reports as notJson
// or tooDeep. Exceptions thrown here pass through sax_parse to the caller.
class StageReader final : public ordered_json::json_sax_t {
 public:
  StageReader(std::size_t depthLimit, const StageSink& sink) : depthLimit_(depthLimit), sink_(sink) {}

  bool tooDeep() const { return tooDeep_; }

  // Refusals are checked in a fixed order: not a backup, then data, then a repeated name, then
  // tables in list order. Only when none applies is the count of every element of every listed
  // table returned.
  StageResult result() {
    if (!documentSeen_) throw std::invalid_argument("db_stage_document: argument document is missing");
    // fromThisApplication_ starts false, so a document without an application member is also
    // notBackup.
    if (!documentIsObject_ || !fromThisApplication_) return ordered_json{{"kind", "notBackup"}};
    if (dataNotObject_) return ordered_json{{"kind", "dataNotObject"}};
    if (repeated_) return ordered_json{{"kind", "repeated"}, {"name", *repeated_}};
    for (std::size_t t = 0; t < tables_.size(); ++t) {
      if (rows_[t].notList) return ordered_json{{"kind", "tableNotList"}, {"table", tables_[t].name}};
    }
    for (const TableRows& rows : rows_) {
      if (rows.problem) return *rows.problem;
    }
    std::size_t total = 0;
    for (const TableRows& rows : rows_) total += rows.elements;
    return total;
  }

  // Null passes isNull = true, so a null data or table member counts as empty rather than refused.
  bool null() override {
    return scalar([](Member& member) { member.kind = Member::Kind::Null; }, true, [] { return ordered_json(nullptr); });
  }
  bool boolean(bool value) override {
    return scalar(
        [value](Member& member) {
          member.kind = Member::Kind::Boolean;
          member.boolean = value;
        },
        false, [value] { return ordered_json(value); });
  }
  bool number_integer(number_integer_t value) override {
    bool safe = value >= -static_cast<number_integer_t>(kLargestSafeInteger) &&
                value <= static_cast<number_integer_t>(kLargestSafeInteger);
    return number(static_cast<double>(value), safe, [value] { return ordered_json(value); });
  }
  bool number_unsigned(number_unsigned_t value) override {
    return number(static_cast<double>(value), value <= static_cast<number_unsigned_t>(kLargestSafeInteger),
                  [value] { return ordered_json(value); });
  }
  // A float counts as safe only when it is finite, whole and within range: 3.0 passes, 3.5 and
  // 1e300 do not.
  bool number_float(number_float_t value, const string_t&) override {
    bool safe = std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= kLargestSafeInteger;
    return number(value, safe, [value] { return ordered_json(value); });
  }
  bool string(string_t& value) override {
    // The application and id strings are taken only as direct members, never inside a skipped or
    // collected value.
    if (next() == Slot::Application && skipDepth_ == 0 && collected_.depth() == 0) {
      fromThisApplication_ = value == "Kolvanto";
      return true;
    }
    if (next() == Slot::Id && skipDepth_ == 0 && collected_.depth() == 0) {
      id_ = value;
      return true;
    }
    return scalar(
        [&value](Member& member) {
          member.kind = Member::Kind::Text;
          member.text.assign(value);
        },
        false, [&value] { return ordered_json(value); });
  }
  bool binary(binary_t&) override { return false; }  // JSON text has none

  bool key(string_t& name) override {
    if (skipDepth_ > 0) return true;
    if (collected_.depth() > 0) {
      collected_.key(name);
      return true;
    }
    switch (frames_.back()) {
      case Frame::Call:
        // Only args matters inside the call, because the prefix check has already fixed cmd.
        next_ = name == "args" ? Slot::Args : Slot::Skip;
        break;
      case Frame::Args:
        // The document is the last member: a file cannot add members of its own after it.
        if (documentSeen_) return false;
        if (name == "document") {
          // An empty id string is refused the same way as a missing one.
          if (!tablesSeen_ || id_.empty()) {
            throw std::invalid_argument("db_stage_document: id and tables must come before document");
          }
          documentSeen_ = true;
          next_ = Slot::Document;
          // The sink learns the id before any calls are handed over.
          if (sink_.named) sink_.named(id_);
        } else {
          next_ = name == "tables" ? Slot::Tables : name == "id" ? Slot::Id : Slot::Skip;
        }
        break;
      case Frame::Document:
        next_ = name == "application" ? Slot::Application : name == "data" ? Slot::Data : Slot::Skip;
        // Each application member resets the flag, so a later member with another value overrides
        // an earlier match.
        if (name == "application") fromThisApplication_ = false;
        // Rows of a table named twice may be written already: such a file is refused, not half-read.
        if (name == "data" && dataSeen_ && !repeated_) repeated_ = name;
        if (name == "data") dataSeen_ = true;
        break;
      case Frame::Data: {
        next_ = Slot::Skip;
        // A data member that names no listed table is skipped whole.
        for (std::size_t t = 0; t < tables_.size(); ++t) {
          if (tables_[t].name == name) {
            table_ = t;
            next_ = Slot::Table;
            if (tableNamed_[t] && !repeated_) repeated_ = name;
            tableNamed_[t] = true;
          }
        }
        break;
      }
      case Frame::Row:
        // The name is held until its value arrives, when member() resolves it to a column.
        memberName_.assign(name);
        next_ = Slot::Member;
        break;
      case Frame::Table:
        break;
    }
    return true;
  }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // Syntax errors stop the parse, which is reported as notJson.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Frame { Call, Args, Document, Data, Table, Row };
  // What the next value is to the call.
  enum class Slot { Root, Args, Id, Tables, Document, Application, Data, Table, Element, Member, Skip };

  // Inside a table's array every value is an element, whatever next_ holds; with no frame open,
  // the value is the call itself.
  Slot next() const {
    if (frames_.empty()) return Slot::Root;
    return frames_.back() == Frame::Table ? Slot::Element : next_;
  }

  // `asJson` makes the value only for a tree being collected: most values go straight to a row.
  template <class SetMember, class AsJson>
  bool scalar(SetMember setMember, bool isNull, AsJson asJson) {
    if (skipDepth_ > 0) return true;
    if (collected_.depth() > 0) {
      collected_.put(asJson());
      return true;
    }
    switch (next()) {
      case Slot::Root:
      case Slot::Args:
      case Slot::Id:
      case Slot::Tables:
        // Anything other than an object, array or string here belongs to a malformed call from the
        // page, not to a bad file. A non-string id arrives here.
        throw std::invalid_argument(kExpectedCall);
      case Slot::Document:
        documentIsObject_ = false;
        break;
      case Slot::Application:
        fromThisApplication_ = false;
        break;
      case Slot::Data:
        // data: null is treated as empty and not refused.
        dataNotObject_ = !isNull;
        break;
      case Slot::Table:
        rows_[table_].notList = !isNull;
        break;
      case Slot::Element:
        rowNotObject();
        break;
      case Slot::Member:
        // Once a table has a problem, later members are not stored.
        if (!rows_[table_].problem) setMember(member());
        break;
      case Slot::Skip:
        break;
    }
    return true;
  }

  template <class AsJson>
  bool number(double value, bool safe, AsJson asJson) {
    return scalar(
        [value, safe](Member& member) {
          member.kind = Member::Kind::Number;
          member.number = value;
          member.safeInteger = safe;
        },
        false, std::move(asJson));
  }

  bool open(bool object) {
    // The depth counts every container, skipped and collected ones included, so the limit covers
    // the whole body.
    if (++depth_ > depthLimit_) {
      tooDeep_ = true;
      return false;
    }
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    if (collected_.depth() > 0) {
      collected_.open(object ? ordered_json::object() : ordered_json::array());
      return true;
    }
    Slot slot = next();
    auto expect = [&](bool wanted, Frame frame) {
      if (wanted != object) {
        throw std::invalid_argument(kExpectedCall);
      }
      frames_.push_back(frame);
    };
    switch (slot) {
      case Slot::Root:
        expect(true, Frame::Call);
        break;
      case Slot::Args:
        expect(true, Frame::Args);
        break;
      case Slot::Id:
        throw std::invalid_argument("db_stage_document: argument id must be a string");
      case Slot::Tables:
        if (object) throw std::invalid_argument("db_stage_document: argument tables must be an array");
        // The tables array is collected whole and turned into Tables when it closes.
        collectingTables_ = true;
        collected_.open(ordered_json::array());
        break;
      case Slot::Document:
        if (object) {
          documentIsObject_ = true;
          frames_.push_back(Frame::Document);
        } else {
          documentIsObject_ = false;
          // A document that is an array is skipped to its end and marked as not an object.
          skipDepth_ = 1;
        }
        break;
      case Slot::Data:
        dataNotObject_ = !object;
        if (object) {
          frames_.push_back(Frame::Data);
        } else {
          skipDepth_ = 1;
        }
        break;
      case Slot::Table:
        if (object) {
          // A table given as an object is refused and skipped.
          rows_[table_].notList = true;
          skipDepth_ = 1;
        } else {
          frames_.push_back(Frame::Table);
        }
        break;
      case Slot::Element:
        if (object) {
          // The count rises as the row opens, so problemOf reports this row's 1-based position.
          // rowMembers_ keeps its room from earlier rows.
          ++rows_[table_].elements;
          members_ = 0;
          frames_.push_back(Frame::Row);
        } else {
          rowNotObject();
          skipDepth_ = 1;
        }
        break;
      case Slot::Member:
        // A nested member value is collected as a tree and stored as its compact JSON dump when it
        // closes.
        collected_.open(object ? ordered_json::object() : ordered_json::array());
        break;
      case Slot::Application:
        fromThisApplication_ = false;
        skipDepth_ = 1;
        break;
      case Slot::Skip:
        skipDepth_ = 1;
        break;
    }
    return true;
  }

  bool close() {
    // Depth drops on every close so it stays in step with open.
    --depth_;
    if (skipDepth_ > 0) {
      --skipDepth_;
      return true;
    }
    if (collected_.depth() > 0) {
      collected_.close();
      if (collected_.depth() == 0) {
        ordered_json value = collected_.take();
        // Once the tables argument is complete, rows_ and tableNamed_ are sized to it; data keys
        // can only match after this point.
        if (collectingTables_) {
          collectingTables_ = false;
          tables_ = tablesArgument(value);
          rows_.assign(tables_.size(), {});
          tableNamed_.assign(tables_.size(), false);
          tablesSeen_ = true;
        } else if (!rows_[table_].problem) {
          Member& nested = member();
          nested.kind = Member::Kind::Nested;
          nested.text = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        }
      }
      return true;
    }
    Frame frame = frames_.back();
    frames_.pop_back();
    // Ending a row writes it; ending a table's array hands over its last, partly filled call.
    if (frame == Frame::Row) endRow();
    if (frame == Frame::Table) handOver(rows_[table_]);
    return true;
  }

  // A non-object element still counts toward elements; only the first problem of the table is
  // kept.
  void rowNotObject() {
    TableRows& rows = rows_[table_];
    ++rows.elements;
    if (!rows.problem) rows.problem = ordered_json{{"kind", "rowNotObject"}, {"table", tables_[table_].name}};
  }

  // The member named last in the open row: a new one, or the earlier one of the same name.
  Member& member() {
    const Table& table = tables_[table_];
    const std::vector<int>& shape = rows_[table_].shape;
    int column = -1;
    if (members_ < shape.size() && table.columns[shape[members_]].name == memberName_) {
      column = shape[members_];
    } else if (auto found = table.byName.find(memberName_); found != table.byName.end()) {
      column = found->second;
    }
    for (std::size_t i = 0; i < members_; ++i) {
      if (rowMembers_[i].column == column && (column >= 0 || rowMembers_[i].name == memberName_)) return rowMembers_[i];
    }
    // rowMembers_ grows only past its largest row so far; a reused Member gets a new kind from
    // setMember, and a name only when its column is unknown.
    if (rowMembers_.size() == members_) rowMembers_.emplace_back();
    Member& added = rowMembers_[members_++];
    added.column = column;
    if (column < 0) added.name = memberName_;
    return added;
  }

  // A null fits every check; an Integer column needs a safe integer number, a Date column needs
  // text that is a real calendar day, and an unchecked column accepts anything. An unknown column
  // is always a problem.
  std::optional<StageProblem> problemOf(const Member& member) const {
    const Table& table = tables_[table_];
    if (member.column < 0) {
      return ordered_json{{"kind", "unknownColumn"}, {"table", table.name}, {"column", member.name}};
    }
    const Column& column = table.columns[member.column];
    bool fits = member.kind == Member::Kind::Null ||
                (column.check == Check::Integer ? member.kind == Member::Kind::Number && member.safeInteger
                 : column.check == Check::Date  ? member.kind == Member::Kind::Text && isCalendarDate(member.text)
                                                : true);
    if (fits) return std::nullopt;
    return ordered_json{{"kind", "badValue"},
                        {"table", table.name},
                        {"row", rows_[table_].elements},
                        {"column", column.name},
                        {"value", member.value()}};
  }

  void endRow() {
    TableRows& rows = rows_[table_];
    // A row without members counts as an element but writes nothing.
    if (rows.problem || members_ == 0) return;
    for (std::size_t i = 0; i < members_; ++i) {
      if (auto problem = problemOf(rowMembers_[i])) {
        rows.problem = std::move(problem);
        return;
      }
    }
    // A new call starts when the columns or their order differ from the current call's: a row
    // {a,b} followed by {b,a} gives two INSERTs. It also starts when the current call is full.
    bool sameShape = rows.shape.size() == members_;
    for (std::size_t i = 0; sameShape && i < members_; ++i) sameShape = rows.shape[i] == rowMembers_[i].column;
    if (!sameShape || !rows.call || rows.call->count >= rows.perCall) startCall(rows);
    StagedCall& call = *rows.call;
    call.rows.beginRow();
    for (std::size_t i = 0; i < members_; ++i) {
      const Member& member = rowMembers_[i];
      switch (member.kind) {
        case Member::Kind::Null:
          call.rows.addNull();
          break;
        case Member::Kind::Boolean:
          // Booleans are written as the text true or false; every number, whole or not, is written
          // as a real.
          call.rows.addText(member.boolean ? "true" : "false");
          break;
        case Member::Kind::Number:
          call.rows.addReal(member.number);
          break;
        case Member::Kind::Text:
        case Member::Kind::Nested:
          call.rows.addText(member.text);
          break;
      }
    }
    ++call.count;
  }

  // The call is complete: it goes at once, unless the file is refused already.
  void handOver(TableRows& rows) {
    if (!rows.call) return;
    StagedCall call = std::move(*rows.call);
    rows.call.reset();
    if (refusedSoFar()) return;
    if (!sink_.ready(std::move(call))) throw StageStopped("the file is no longer wanted");
  }

  bool refusedSoFar() const {
    if (!documentIsObject_ || dataNotObject_ || repeated_) return true;
    return std::any_of(rows_.begin(), rows_.end(), [](const TableRows& rows) { return rows.notList || rows.problem; });
  }

  // The previous call is handed over first, so calls reach the sink in file order.
  void startCall(TableRows& rows) {
    handOver(rows);
    const Table& table = tables_[table_];
    rows.shape.assign(members_, 0);
    std::string names;
    std::string marks;
    for (std::size_t i = 0; i < members_; ++i) {
      rows.shape[i] = rowMembers_[i].column;
      names += (i ? "," : "") + quotedName(table.columns[rows.shape[i]].name);
      marks += i ? ",?" : "?";
    }
    // members_ is at least 1 here because endRow returns on empty rows. For 5 columns, 262144 / 5
    // = 52428, so the limit is 50000.
    rows.perCall = std::min(kRowsPerCall, kValuesPerCall / members_);
    rows.call = StagedCall{"INSERT INTO " + quotedName(table.name) + " (" + names + ") VALUES (" + marks + ")", {}, 0};
    // Room that is not written to costs no memory; growing would copy what is in.
    rows.call->rows.reserve(rows.perCall * members_, rows.perCall * members_ * 16);
  }

  std::size_t depthLimit_;
  const StageSink& sink_;
  std::string id_;
  // Set by the first data member, so that a second one is flagged as repeated.
  bool dataSeen_ = false;
  std::optional<std::string> repeated_;
  std::size_t depth_ = 0;
  bool tooDeep_ = false;
  std::vector<Frame> frames_;
  // Set by key() and read by the value that follows; Skip until a known key is seen.
  Slot next_ = Slot::Skip;
  std::size_t skipDepth_ = 0;  // the open containers of a value read only to its end
  TreeBuilder collected_;      // the tables argument, or a row's nested value
  bool collectingTables_ = false;

  bool tablesSeen_ = false;
  bool documentSeen_ = false;
  bool documentIsObject_ = false;
  // Becomes true only when the application member matches the expected name.
  bool fromThisApplication_ = false;
  bool dataNotObject_ = false;
  std::vector<Table> tables_;
  std::vector<TableRows> rows_;   // by table
  std::vector<bool> tableNamed_;  // by table: its member of data has been read
  std::size_t table_ = 0;         // the table being read
  std::string memberName_;
  std::vector<Member> rowMembers_;  // the open row's first `members_`; kept to reuse their room
  std::size_t members_ = 0;
};

}  // namespace

// The prefix check requires cmd to come first in the body. Errors in the page's own part of the
// call, and StageStopped, are thrown; every problem with the file itself is returned as a
// StageProblem.
StageResult stageDocument(std::string_view body, std::size_t depthLimit, const StageSink& sink) {
  if (!body.starts_with(kStageDocumentPrefix)) throw std::invalid_argument("db_stage_document: unexpected call");
  if (!validUtf8(body)) return ordered_json{{"kind", "notUtf8"}};
  StageReader reader(depthLimit, sink);
  if (!ordered_json::sax_parse(body, &reader)) {
    return ordered_json{{"kind", reader.tooDeep() ? "tooDeep" : "notJson"}};
  }
  return reader.result();
}

}  // namespace kolvanto
