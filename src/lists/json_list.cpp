// JSON through nlohmann-json: written as a document, read through its SAX interface so that an
// error can name the line and column it was found at.
#include "lists/json_list.h"

#include <ctime>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "model/address.h"
#include "model/board_text.h"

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

// The keys other lists use for a board's fields, beside the ten keys of FIELDS, each in the
// order it is taken when an entry has several.
constexpr const char* NAME_KEYS[] = {"name", "bbsname", "title"};
constexpr const char* ADDRESS_KEYS[] = {"address", "host", "hostname", "telnet", "url"};
constexpr const char* PROTOCOL_KEY = "protocol";  // the kind, as the export writes it
constexpr const char* KIND_KEYS[] = {PROTOCOL_KEY, "type"};
constexpr const char* NOTE_KEYS[] = {"description", "notes"};
constexpr const char* PORT_KEY = "port";
// What razized's own export adds after the fields: the history's, not the board's.
constexpr const char* OWN_EXTRA_KEYS[] = {"added", "added_by", "added_with", "state",
                                          "last_answer"};

template <size_t N>
bool isOneOf(const std::string& key, const char* const (&keys)[N]) {
  for (const char* known : keys) {
    if (key == known) return true;
  }
  return false;
}

// One of the ten keys of this list's own export.
int ownField(const std::string& key) {
  for (int field = 1; field <= FIELD_COUNT; ++field) {
    if (key == fieldInfo(field).key) return field;
  }
  return 0;
}

bool isAliasKey(const std::string& key) {
  return isOneOf(key, NAME_KEYS) || isOneOf(key, ADDRESS_KEYS) || isOneOf(key, KIND_KEYS) ||
         isOneOf(key, NOTE_KEYS) || key == PORT_KEY;
}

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
    values_.clear();
    skippedHere_.clear();
    return true;
  }
  bool end_object() override {
    if (skipping_ > 0) return leaveSkipped();
    depth_ = 1;
    if (boards_.boards.size() >= IMPORT_MAX_BOARDS) return fail(tooManyBoardsMessage());
    boards_.boards.push_back(boardOfEntry());
    for (const std::string& key : skippedHere_) countSkipped(key);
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
    lowerKey_ = lowerAscii(name);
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
    if (error_) {
      boards_.boards.clear();
    } else if (!skipped_.empty()) {
      std::string note = "Keys skipped:";
      for (size_t i = 0; i < skipped_.size(); ++i) {
        note += (i == 0 ? " " : ", ") + skipped_[i].first + " (" +
                std::to_string(skipped_[i].second) +
                (skipped_[i].second == 1 ? " entry)" : " entries)");
      }
      boards_.notes.push_back(note);
    }
    return std::move(boards_);
  }

 private:
  // A value where the parser stands: text for a field, nullopt for a value that cannot be one.
  bool value(std::optional<std::string> text) {
    if (skipping_ > 0) return true;
    if (depth_ == 0) return fail("the file must be an array of boards: [ {\"name\": ...}, ... ]");
    if (depth_ == 1) return fail(entryNotObject());
    return keyValue(std::move(text));
  }
  // The value of the current key in a board: one of the ten keys must be text, a number or
  // null; another name of a field that holds something else is passed over, like a key that
  // names no field.
  bool keyValue(std::optional<std::string> text) {
    if (ownField(lowerKey_) != 0) {
      if (!text) return fail("\"" + key_ + "\" must be text, a number or null");
      values_[lowerKey_] = std::move(*text);
    } else if (isAliasKey(lowerKey_) && text) {
      values_[lowerKey_] = std::move(*text);
    } else if (!isOneOf(lowerKey_, OWN_EXTRA_KEYS)) {
      skippedHere_.insert(key_);
    }
    return true;
  }
  bool enterSkipped() {
    if (skipping_ == 0) {
      if (ownField(lowerKey_) != 0) return fail("\"" + key_ + "\" must be text, a number or null");
      if (!isOneOf(lowerKey_, OWN_EXTRA_KEYS)) skippedHere_.insert(key_);
    }
    ++skipping_;
    return true;
  }
  bool leaveSkipped() {
    --skipping_;
    return true;
  }
  void countSkipped(const std::string& key) {
    for (auto& [name, count] : skipped_) {
      if (name == key) {
        ++count;
        return;
      }
    }
    skipped_.emplace_back(key, 1);
  }
  std::string entryNotObject() const {
    return "entry " + std::to_string(boards_.boards.size() + 1) +
           " is not a board: each board is an object {\"name\": ...}";
  }
  bool fail(std::string message) {
    error_ = errorAt(text_, read_ == 0 ? 0 : read_ - 1, std::move(message));
    return false;
  }

  // The first of keys with text in this entry, or "".
  template <size_t N>
  std::string firstOf(const char* const (&keys)[N]) const {
    for (const char* key : keys) {
      auto it = values_.find(key);
      if (it != values_.end() && !trimSpaces(it->second).empty()) return it->second;
    }
    return "";
  }
  std::string valueOf(const char* key) const {
    auto it = values_.find(key);
    return it == values_.end() ? "" : it->second;
  }

  SourceBoard boardOfEntry() const {
    SourceBoard source{BoardRecord{}, "entry " + std::to_string(boards_.boards.size() + 1)};
    BoardRecord& board = source.board;
    for (int field = 1; field <= FIELD_COUNT; ++field) {
      fieldOf(board, field) = importText(valueOf(fieldInfo(field).key));
    }
    fieldOf(board, FIELD_NAME) = importText(firstOf(NAME_KEYS));
    std::string address(trimSpaces(firstOf(ADDRESS_KEYS)));
    std::string port(trimSpaces(valueOf(PORT_KEY)));
    std::string kindName(trimSpaces(firstOf(KIND_KEYS)));
    std::optional<AddressKind> kind = kindNamed(kindName, &KindInfo::json);
    if (!kind) kind = kindNamed(kindName, &KindInfo::name);
    fieldOf(board, FIELD_LEFT3) =
        importText(addressFieldOf(address, port, kind ? *kind : AddressKind::Telnet));
    noteAddress(source, address);
    // Notes under other names fill the notes this list's own keys leave empty.
    bool ownNotes = values_.count(fieldInfo(FIELD_NOTE1).key) > 0 ||
                    values_.count(fieldInfo(FIELD_NOTE2).key) > 0;
    if (!ownNotes) {
      std::vector<std::string> notes;
      for (const char* key : NOTE_KEYS) {
        std::string note = importText(valueOf(key));
        if (!note.empty()) notes.push_back(note);
      }
      if (notes.size() > 0) fieldOf(board, FIELD_NOTE1) = notes[0];
      if (notes.size() > 1) fieldOf(board, FIELD_NOTE2) = notes[1];
    }
    if (source.refusal.empty() && fieldOf(board, FIELD_LEFT3).empty()) {
      source.refusal = "no address: none of address, host, hostname, telnet or url";
    }
    return source;
  }

  std::string_view text_;
  const size_t& read_;  // characters the parser has taken so far
  int depth_ = 0;       // 0: outside the array, 1: in it, 2: in a board
  int skipping_ = 0;    // depth inside a value of a key this list does not know
  std::string key_;
  std::string lowerKey_;
  std::map<std::string, std::string> values_;  // the current board's keys (lower case) taken
  std::set<std::string> skippedHere_;          // the current board's keys passed over
  std::vector<std::pair<std::string, size_t>> skipped_;  // keys passed over, first seen first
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
    for (int field = 1; field <= FIELD_COUNT; ++field)
      entry[fieldInfo(field).key] = exportField(boards[i], field);
    if (const char* protocol = kindInfo(addressOf(boards[i]).kind).json) {
      entry[PROTOCOL_KEY] = protocol;
    }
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
