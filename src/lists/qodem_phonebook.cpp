// The Qodem phone book format, entry by entry.
#include "lists/qodem_phonebook.h"

#include <map>
#include <optional>

#include "model/address.h"
#include "model/board_text.h"

namespace razized {

namespace {

// Qodem ends a notes block at a line that, trailing spaces taken off, begins "END" when
// compared over the line's own length: "E", "EN" and "END" all end it. Such a note line gets a
// space in front.
std::string noteLine(const std::string& text) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) {
    trimmed.remove_suffix(1);
  }
  if (!trimmed.empty() && std::string_view("END").starts_with(trimmed)) return " " + text;
  return text;
}

bool endsNotes(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return !line.empty() && std::string_view("END").starts_with(line);
}

constexpr std::string_view ENTRY_LINE = "[entry]";
constexpr std::string_view NOTES_START = "<<<END";
constexpr std::string_view ENTRY_END_KEY = "keybindings_filename";

// An entry as read: where it began, its keys (lower case) and its notes.
struct Entry {
  size_t line = 0;
  std::map<std::string, std::string> keys;
  std::vector<std::string> notes;
  std::string key(const std::string& name) const {
    auto it = keys.find(name);
    return it == keys.end() ? "" : it->second;
  }
};

SourceBoard boardOfEntry(const Entry& entry) {
  SourceBoard source{BoardRecord{}, "line " + std::to_string(entry.line)};
  BoardRecord& board = source.board;
  fieldOf(board, FIELD_NAME) = importText(entry.key("name"));
  std::string method(trimSpaces(entry.key("method")));
  std::string address(trimSpaces(entry.key("address")));
  std::string port(trimSpaces(entry.key("port")));
  noteAddress(source, address, entry.key("password"));
  std::optional<AddressKind> kind =
      method.empty() ? AddressKind::Telnet : kindNamed(method, &KindInfo::qodem);
  if (kind && *kind != AddressKind::Phone && *kind != AddressKind::None) {
    fieldOf(board, FIELD_LEFT3) =
        importText(addressFieldOf(address, port, *kind, entry.key("username")));
  } else {
    fieldOf(board, FIELD_LEFT3) = importText(address);  // a number, a device or a command
  }
  if (!entry.notes.empty()) {
    std::string text;
    for (const std::string& note : entry.notes) {
      if (note.empty()) continue;
      if (!text.empty()) text += '\n';
      text += note;
    }
    BoardRecord details;
    applyDetails(text, "\n", details);
    for (int field : DETAIL_FIELDS) {
      if (!fieldOf(details, field).empty()) fieldOf(board, field) = fieldOf(details, field);
    }
    // The notes after the first, one line each in the book, share the second note.
    fieldOf(board, FIELD_NOTE1) = fieldOf(details, FIELD_NOTE1);
    fieldOf(board, FIELD_NOTE2) = fieldOf(details, FIELD_NOTE2);
  }
  return source;
}

}  // namespace

BoardsRead readQodemPhonebook(std::string_view text) {
  BoardsRead read;
  if ((read.error = binaryFileError(text))) return read;
  std::optional<Entry> entry;
  bool inNotes = false;
  size_t notesOffset = 0;
  auto finish = [&]() {
    if (entry) read.boards.push_back(boardOfEntry(*entry));
    entry.reset();
  };
  FileLines lines(text);
  for (FileLine current; !read.error && lines.next(current);) {
    std::string_view raw = current.raw;
    size_t lineStart = current.start;
    size_t lineNumber = current.number;
    if (inNotes) {
      if (endsNotes(raw)) {
        inNotes = false;
      } else {
        entry->notes.emplace_back(trimSpaces(raw));
      }
      continue;
    }
    std::string_view line = trimSpaces(raw);
    size_t indent = static_cast<size_t>(line.data() - raw.data());
    if (line.empty() || line.front() == '#') continue;
    if (line == ENTRY_LINE) {
      finish();
      if (read.boards.size() >= IMPORT_MAX_BOARDS) {
        read.error = errorAt(text, lineStart + indent, tooManyBoardsMessage());
        break;
      }
      entry = Entry{lineNumber, {}, {}};
      continue;
    }
    if (!entry) {
      read.error = errorAt(text, lineStart + indent,
                           "not in an entry: each entry of a phone book begins with [entry]");
      break;
    }
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      read.error = errorAt(text, lineStart + indent, "not a key=value line");
      break;
    }
    std::string key = lowerAscii(trimSpaces(line.substr(0, equals)));
    std::string_view value = trimSpaces(line.substr(equals + 1));
    if (key == "notes" && value == NOTES_START) {
      inNotes = true;
      notesOffset = lineStart + indent;
      continue;
    }
    if (key == "password") continue;  // never kept
    entry->keys[key] = std::string(value);
    if (key == ENTRY_END_KEY) finish();  // Qodem reads nothing more of an entry
  }
  if (!read.error && inNotes) {
    read.error = errorAt(text, notesOffset, "a notes block that never ends: END is missing");
  }
  if (!read.error) finish();
  if (read.error) read.boards.clear();
  return read;
}

std::string writeQodemPhonebook(const std::vector<BoardRecord>& boards, const ExportInfo& info) {
  std::string out =
      "# Qodem Phonebook\n#\n# Written by razized from RAZIZED.DAT on " + info.writtenAt + "\n#\n";
  for (const BoardRecord& board : boards) {
    if (isBlankBoard(board)) continue;
    std::string text(trimSpaces(exportField(board, FIELD_LEFT3)));
    Address address = addressOf(board);
    bool phone = address.kind == AddressKind::Phone;
    std::string host = address.connectable() ? address.host : text;
    std::string port = address.connectable()   ? std::to_string(address.port)
                       : phone || text.empty() ? ""
                                               : std::to_string(TELNET_PORT);
    out += "\n[entry]\n";
    out += "name=" + entryName(board) + "\n";
    out += "address=" + host + "\n";
    out += "port=" + port + "\n";
    // Qodem leaves these unset in the last entry of a file that lacks them.
    out += "username=" + exportText(address.login) + "\npassword=\n";
    out += "method=" +
           std::string(address.connectable() || phone ? kindInfo(address.kind).qodem : "TELNET") +
           "\n";
    out += "emulation=ANSI\ncodepage=CP437\n";
    std::vector<std::string> notes = boardDetails(board);
    if (!notes.empty()) {
      out += "notes=<<<END\n";
      for (const std::string& note : notes) out += noteLine(note) + "\n";
      out += "END\n";
    }
    out += "keybindings_filename=\n";
  }
  return out;
}

}  // namespace razized
