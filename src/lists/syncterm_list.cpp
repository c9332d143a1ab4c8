// syncterm.lst: sections named after boards, ConnectionType, Address, Port and Comment.
#include "lists/syncterm_list.h"

#include <map>
#include <set>

#include "model/address.h"
#include "model/board_text.h"

namespace razized {

namespace {

constexpr std::string_view COMMENT_SEPARATOR = "; ";

// ASCII for the accented letters of CP437 0x80 to 0xA5; other bytes past ASCII become '?'.
constexpr const char* ACCENTED[] = {
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A", "E", "ae", "AE",
    "o", "o", "o", "u", "u", "y", "O", "U", "c", "L", "Y", "P", "f", "a", "i", "o", "u", "n",  "N"};

// What SyncTERM takes as an entry's name: printable ASCII without the brackets of a section
// line, and without '|'.
std::string asciiName(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '[') {
      out += '(';
    } else if (byte == ']') {
      out += ')';
    } else if (byte == '|') {
      out += '/';
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else if (byte >= 0x80 && byte < 0x80 + std::size(ACCENTED)) {
      out += ACCENTED[byte - 0x80];
    } else if (byte == 0xE1) {
      out += "ss";
    } else if (byte >= 0x80) {
      out += '?';
    }
  }
  return std::string(trimSpaces(out));
}

// The board's section name, cut to SyncTERM's length and made unique (in any case) among used.
std::string sectionName(const BoardRecord& board, int number, std::set<std::string>& used) {
  std::string base =
      asciiName(std::string_view(fieldOf(board, FIELD_NAME)).substr(0, EXPORT_FIELD_MAX));
  if (base.empty())
    base = asciiName(std::string_view(fieldOf(board, FIELD_LEFT3)).substr(0, EXPORT_FIELD_MAX));
  if (base.empty()) base = "Board " + std::to_string(number);
  std::string name(trimSpaces(base.substr(0, SYNCTERM_NAME_MAX)));
  for (int n = 2; !used.insert(lowerAscii(name)).second; ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    name = std::string(trimSpaces(base.substr(0, SYNCTERM_NAME_MAX - suffix.size()))) + suffix;
  }
  return name;
}

// The pieces joined by "; "; a "; " in a piece's own text gets a no-break space for its space,
// so that it reads back as the text it is and not as the start of another field's piece.
std::string joinDetails(const BoardRecord& board) {
  std::string out;
  for (const std::string& piece : boardDetails(board)) {
    if (!out.empty()) out += COMMENT_SEPARATOR;
    for (size_t start = 0;;) {
      size_t at = piece.find(COMMENT_SEPARATOR, start);
      out += piece.substr(start, at == std::string::npos ? at : at - start);
      if (at == std::string::npos) break;
      out += ";\u00A0";
      start = at + COMMENT_SEPARATOR.size();
    }
  }
  return out;
}

// The kind of a ConnectionType; SyncTERM's variants of SSH and RLogin are those kinds.
std::optional<AddressKind> kindOfConnection(std::string_view type) {
  std::string lower = lowerAscii(type);
  if (lower == "sshna") return AddressKind::Ssh;
  if (lower == "rloginreversed") return AddressKind::Rlogin;
  return kindNamed(type, &KindInfo::syncterm);
}

// The usual ports of SyncTERM's connection types that are none of the board's kinds.
constexpr std::pair<std::string_view, std::string_view> OTHER_PORTS[] = {{"telnets", "992"}};

std::string_view otherPort(std::string_view type) {
  for (const auto& [name, port] : OTHER_PORTS) {
    if (name == lowerAscii(type)) return port;
  }
  return "";
}

// A section as read: its name, where it began, and its keys (lower case).
struct Section {
  std::string name;
  size_t line = 0;
  std::map<std::string, std::string> keys;
  std::string key(const std::string& lowerName) const {
    auto it = keys.find(lowerName);
    return it == keys.end() ? "" : it->second;
  }
};

SourceBoard boardOfSection(const Section& section) {
  SourceBoard source{BoardRecord{}, "line " + std::to_string(section.line)};
  BoardRecord& board = source.board;
  fieldOf(board, FIELD_NAME) = importText(section.name);
  // SyncTERM takes an entry without a ConnectionType for SSH.
  std::string written(trimSpaces(section.key("connectiontype")));
  std::optional<AddressKind> kind = written.empty() ? AddressKind::Ssh : kindOfConnection(written);
  std::string address(trimSpaces(section.key("address")));
  std::string port(trimSpaces(section.key("port")));
  noteAddress(source, address, section.key("password"));
  std::string lower = lowerAscii(written);
  if (kind == AddressKind::Phone || lower == "serial" || lower == "shell") {
    fieldOf(board, FIELD_LEFT3) = importText(address);  // a number, a device or a command
  } else if (kind) {
    fieldOf(board, FIELD_LEFT3) =
        importText(addressFieldOf(address, port, *kind, section.key("username")));
  } else {
    // Another type (TelnetS: telnet over TLS) is kept as the address and port, its name in the
    // speed field.
    if (port.empty()) port = otherPort(written);
    fieldOf(board, FIELD_LEFT3) = importText(addressLine(address, port));
    fieldOf(board, FIELD_LEFT4) = importText(written);
  }
  std::string comment = section.key("comment");
  if (!trimSpaces(comment).empty()) {
    BoardRecord details;
    applyDetails(comment, COMMENT_SEPARATOR, details);
    for (int field : DETAIL_FIELDS) {
      if (!fieldOf(details, field).empty()) fieldOf(board, field) = fieldOf(details, field);
    }
    fieldOf(board, FIELD_NOTE1) = fieldOf(details, FIELD_NOTE1);
    fieldOf(board, FIELD_NOTE2) = fieldOf(details, FIELD_NOTE2);
  }
  return source;
}

// A value written Key:"..." with backslash escapes, as SyncTERM writes values that need them.
std::optional<std::string> decodeLiteral(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
      case '"':
        out += text[i];
        break;
      case 'n':
      case 'r':
      case 't':
      case 'v':
      case 'f':
        out += ' ';  // a control character: a field holds none
        break;
      case 'x': {
        if (i + 2 >= text.size()) return std::nullopt;
        auto hex = [](char c) {
          if (c >= '0' && c <= '9') return c - '0';
          if (c >= 'a' && c <= 'f') return c - 'a' + 10;
          if (c >= 'A' && c <= 'F') return c - 'A' + 10;
          return -1;
        };
        int high = hex(text[i + 1]);
        int low = hex(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::string writeSynctermList(const std::vector<BoardRecord>& boards, const ExportInfo& info) {
  std::string out = "; SyncTERM dialing directory written by razized from RAZIZED.DAT on " +
                    info.writtenAt + "\n";
  std::set<std::string> used;
  for (size_t i = 0; i < boards.size(); ++i) {
    const BoardRecord& board = boards[i];
    if (isBlankBoard(board)) continue;
    out += "\n[" + sectionName(board, static_cast<int>(i + 1), used) + "]\n";
    std::string text(trimSpaces(exportField(board, FIELD_LEFT3)));
    Address address = addressOf(board);
    if (address.kind == AddressKind::Phone) {
      out += "ConnectionType=Modem\n";
      out += "Address=" + text + "\n";
    } else if (address.connectable()) {
      out += "ConnectionType=" + std::string(kindInfo(address.kind).syncterm) + "\n";
      out += "Address=" + address.host + "\n";
      out += "Port=" + std::to_string(address.port) + "\n";
      if (!address.login.empty()) out += "UserName=" + exportText(address.login) + "\n";
    } else {
      out += "ConnectionType=Telnet\n";
      if (!text.empty()) {
        out += "Address=" + text + "\n";
        out += "Port=" + std::to_string(TELNET_PORT) + "\n";
      }
    }
    std::string comment = joinDetails(board);
    if (!comment.empty()) out += "Comment=" + comment + "\n";
  }
  return out;
}

BoardsRead readSynctermList(std::string_view text) {
  BoardsRead read;
  if ((read.error = binaryFileError(text))) return read;
  std::optional<Section> section;
  auto finish = [&]() {
    if (section) read.boards.push_back(boardOfSection(*section));
    section.reset();
  };
  FileLines lines(text);
  for (FileLine current; !read.error && lines.next(current);) {
    std::string_view raw = current.raw;
    size_t lineStart = current.start;
    size_t lineNumber = current.number;
    std::string_view line = trimSpaces(raw);
    size_t indent = static_cast<size_t>(line.data() - raw.data());
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      size_t close = line.rfind(']');
      if (close == std::string_view::npos || trimSpaces(line.substr(close + 1)) != "") {
        read.error =
            errorAt(text, lineStart + indent + line.size(), "a section line must end in ']'");
        break;
      }
      std::string_view name = trimSpaces(line.substr(1, close - 1));
      if (name.empty()) {
        read.error = errorAt(text, lineStart + indent, "a section without a name");
        break;
      }
      finish();
      if (read.boards.size() >= IMPORT_MAX_BOARDS) {
        read.error = errorAt(text, lineStart + indent, tooManyBoardsMessage());
        break;
      }
      section = Section{std::string(name), lineNumber, {}};
      continue;
    }
    size_t equals = line.find('=');
    size_t colon = line.find(':');
    std::string key;
    std::string value;
    if (colon < equals && trimSpaces(line.substr(colon + 1)).starts_with('"')) {
      std::string_view literal = trimSpaces(line.substr(colon + 1));
      std::optional<std::string> decoded;
      if (literal.size() >= 2 && literal.back() == '"') {
        decoded = decodeLiteral(literal.substr(1, literal.size() - 2));
      }
      if (!decoded) {
        read.error = errorAt(text, lineStart + indent + colon + 1,
                             "a quoted value that does not end in '\"' or has a bad escape");
        break;
      }
      key = trimSpaces(line.substr(0, colon));
      value = *decoded;
    } else if (equals != std::string_view::npos) {
      key = trimSpaces(line.substr(0, equals));
      value = trimSpaces(line.substr(equals + 1));
    } else {
      read.error =
          errorAt(text, lineStart + indent, "not a [name] line, a Key=Value line or a ; comment");
      break;
    }
    if (key.empty()) {
      read.error = errorAt(text, lineStart + indent, "a value without a key before its '='");
      break;
    }
    if (section) section->keys[lowerAscii(key)] = value;  // keys before any section: none of ours
  }
  if (!read.error) finish();
  if (read.error) read.boards.clear();
  return read;
}

}  // namespace razized
