// JSON through nlohmann-json: written as a document, read through its SAX interface so that an
// error can name the line and column it was found at.
#include "lists/json_list.h"

#include <ctime>
#include <iterator>
#include <nlohmann/json.hpp>

#include "lists/board_fields.h"
#include "lists/board_text.h"

namespace razized {

namespace {

using json = nlohmann::json;

// A pointer into the text that counts how far the parser has read.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, size_t* read) : at_(at), read_(read) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (read_ != nullptr) ++*read_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  size_t* read_ = nullptr;
};

// Builds boards from the parser's events: [ { "key": value, ... }, ... ].
class BoardsHandler : public nlohmann::json_sax<json> {
 public:
  BoardsHandler(std::string_view text, const size_t& read) : text_(text), read_(read) {}

  bool null() override { return value(""); }
  bool boolean(bool) override { return value(std::nullopt); }
  bool number_integer(number_integer_t v) override { return value(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& text) override { return value(text); }
  bool string(string_t& text) override { return value(text); }
  bool binary(binary_t&) override { return value(std::nullopt); }

  bool start_object(std::size_t) override {
    if (skipping_ > 0 || depth_ == 2) return enterSkipped();
    if (depth_ == 0) return fail("the file must be an array of boards: [ {\"name\": ...}, ... ]");
    depth_ = 2;
    board_ = BoardRecord{};
    field_ = 0;
    return true;
  }
  bool end_object() override {
    if (skipping_ > 0) return leaveSkipped();
    depth_ = 1;
    if (boards_.boards.size() >= IMPORT_MAX_BOARDS) return fail(tooManyBoardsMessage());
    boards_.boards.push_back({board_, "entry " + std::to_string(boards_.boards.size() + 1)});
    return true;
  }
  bool start_array(std::size_t) override {
    if (skipping_ > 0 || depth_ == 2) return enterSkipped();
    if (depth_ == 1) return fail(entryNotObject());
    depth_ = 1;
    return true;
  }
  bool end_array() override {
    if (skipping_ > 0) return leaveSkipped();
    depth_ = 0;
    return true;
  }
  bool key(string_t& name) override {
    if (skipping_ > 0) return true;
    key_ = name;
    field_ = 0;
    std::string lower = lowerAscii(name);
    for (const FieldName& known : FIELD_NAMES) {
      if (lower == known.key) field_ = known.field;
    }
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    size_t colon = what.find(": ");
    std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
    error_ = errorAt(text_, position == 0 ? 0 : position - 1, "not valid JSON: " + reason);
    return false;
  }

  BoardsRead take() {
    boards_.error = error_;
    if (error_) boards_.boards.clear();
    return std::move(boards_);
  }

 private:
  // A value where the parser stands: text for a field, nullopt for a value that cannot be one.
  bool value(std::optional<std::string> text) {
    if (skipping_ > 0) return true;
    if (depth_ == 0) return fail("the file must be an array of boards: [ {\"name\": ...}, ... ]");
    if (depth_ == 1) return fail(entryNotObject());
    if (field_ == 0) return true;  // a key this list does not know
    if (!text) return fail("\"" + key_ + "\" must be text, a number or null");
    fieldOf(board_, field_) = importText(*text);
    return true;
  }
  bool enterSkipped() {
    if (skipping_ == 0 && field_ != 0) {
      return fail("\"" + key_ + "\" must be text, a number or null");
    }
    ++skipping_;
    return true;
  }
  bool leaveSkipped() {
    --skipping_;
    return true;
  }
  std::string entryNotObject() const {
    return "entry " + std::to_string(boards_.boards.size() + 1) +
           " is not a board: each board is an object {\"name\": ...}";
  }
  bool fail(std::string message) {
    error_ = errorAt(text_, read_ == 0 ? 0 : read_ - 1, std::move(message));
    return false;
  }

  std::string_view text_;
  const size_t& read_;  // characters the parser has taken so far
  int depth_ = 0;       // 0: outside the array, 1: in it, 2: in a board
  int skipping_ = 0;    // depth inside a value of a key this list does not know
  BoardRecord board_;
  std::string key_;
  int field_ = 0;  // the field of the current key, 0 for a key it does not know
  BoardsRead boards_;
  std::optional<ReadError> error_;
};

}  // namespace

std::string writeJsonList(const std::vector<BoardRecord>& boards,
                          const std::vector<std::optional<BoardOrigin>>& origins,
                          const std::vector<BoardStanding>& standings) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (size_t i = 0; i < boards.size(); ++i) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    for (const FieldName& field : FIELD_NAMES)
      entry[field.key] = exportText(fieldOf(boards[i], field.field));
    if (i < origins.size() && origins[i]) {
      const BoardOrigin& origin = *origins[i];
      entry["added"] = isoUtc(origin.at);
      entry["added_by"] = origin.by;
      entry["added_with"] =
          origin.imported ? std::string("import") : "door, node " + std::to_string(origin.node);
    }
    if (const BoardStanding* standing = standingAt(standings, i)) {
      entry["state"] = standing->state;
      entry["last_answer"] =
          standing->lastAnswer ? nlohmann::ordered_json(isoUtc(*standing->lastAnswer)) : nullptr;
    }
    list.push_back(std::move(entry));
  }
  return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

BoardsRead readJsonList(std::string_view bytes) {
  if (std::optional<ReadError> binary = binaryFileError(bytes)) return {{}, binary};
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  std::string_view text = bytes.substr(0, BOM.size()) == BOM ? bytes.substr(BOM.size()) : bytes;
  size_t read = 0;
  BoardsHandler handler(text, read);
  CountingIterator first(text.data(), &read);
  CountingIterator last(text.data() + text.size(), nullptr);
  json::sax_parse(first, last, &handler);
  return handler.take();
}

}  // namespace razized
