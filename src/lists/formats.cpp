// Dispatch to the readers and writers, and recognising a file's format.
#include "lists/formats.h"

#include <nlohmann/json.hpp>

#include "lists/html_page.h"
#include "lists/json_list.h"
#include "lists/list_source.h"
#include "lists/qodem_phonebook.h"
#include "lists/syncterm_list.h"
#include "lists/tbg_csv.h"
#include "lists/text_table.h"
#include "model/board_text.h"

namespace razized {

namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         lowerAscii(text.substr(text.size() - suffix.size())) == lowerAscii(suffix);
}

std::string_view firstLine(std::string_view text) {
  size_t lf = text.find('\n');
  std::string_view line = text.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The first line that is neither empty nor a ';' or '#' comment.
std::string_view firstMeaningfulLine(std::string_view text) {
  while (!text.empty()) {
    std::string_view line = trimSpaces(firstLine(text));
    if (!line.empty() && line.front() != ';' && line.front() != '#') return line;
    size_t lf = text.find('\n');
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return {};
}

// A line of text that begins with key (at the start of the text or after a line end).
bool hasLineStarting(std::string_view text, std::string_view key) {
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') return true;
  }
  return false;
}

// Qodem's phone book: its own heading, or a first section "[entry]" with keys only Qodem
// writes. A SyncTERM entry named "entry" has neither.
bool isQodemPhonebook(std::string_view text, std::string_view firstSection) {
  constexpr std::string_view HEADING = "# Qodem Phonebook";
  if (text.substr(0, HEADING.size()) == HEADING) return true;
  return firstSection == "[entry]" &&
         (hasLineStarting(text, "method=") || hasLineStarting(text, "keybindings_filename="));
}

std::optional<Format> formatOfContent(std::string_view bytes) {
  std::string text = textOfFile(bytes);
  std::string_view start = text;
  size_t first = start.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  start.remove_prefix(first);
  // JSON when it parses as JSON; and an object, or an array of objects, that does not parse is
  // a JSON file with a fault, which the JSON reader names. A syncterm.lst whose first section
  // is "[]" is neither.
  if (start.front() == '{' || start.front() == '[') {
    if (nlohmann::json::accept(text)) return Format::Json;
    size_t next = start.find_first_not_of(" \t\r\n", 1);
    if (start.front() == '{' || (next != std::string_view::npos && start[next] == '{')) {
      return Format::Json;
    }
  }
  std::string_view line = firstMeaningfulLine(start);
  if (isQodemPhonebook(start, line)) return Format::Qodem;
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') return Format::Syncterm;
  if (lowerAscii(firstLine(start)).find("bbsname") != std::string::npos) return Format::TbgCsv;
  return std::nullopt;
}

}  // namespace

const FormatInfo& formatInfo(Format format) {
  for (const FormatInfo& info : FORMATS) {
    if (info.format == format) return info;
  }
  return FORMATS[0];
}

std::vector<std::string> formatNames(bool forReading) {
  std::vector<std::string> names;
  for (const FormatInfo& info : FORMATS) {
    const char* name = forReading ? info.readName : info.writeName;
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

std::string formatsHelp(bool forReading) {
  std::vector<std::string> items;
  for (const FormatInfo& info : FORMATS) {
    const char* name = forReading ? info.readName : info.writeName;
    if (name == nullptr) continue;
    bool titled = lowerAscii(info.title) != name;
    items.push_back(std::string(name) + (titled ? " (" + std::string(info.title) + ")" : ""));
  }
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
    out += items[i];
  }
  return out;
}

std::optional<Format> formatNamed(std::string_view name, bool forReading) {
  for (const FormatInfo& info : FORMATS) {
    const char* known = forReading ? info.readName : info.writeName;
    if (known != nullptr && lowerAscii(name) == known) return info.format;
  }
  return std::nullopt;
}

std::optional<Format> detectFormat(std::string_view bytes, std::string_view fileName) {
  if (bytes.find('\0') == std::string_view::npos) {
    if (std::optional<Format> format = formatOfContent(bytes)) return format;
  }
  constexpr std::pair<std::string_view, Format> SUFFIXES[] = {{".json", Format::Json},
                                                              {".csv", Format::TbgCsv},
                                                              {".lst", Format::Syncterm},
                                                              {".ini", Format::Syncterm},
                                                              {".dat", Format::Dat}};
  for (const auto& [suffix, format] : SUFFIXES) {
    if (endsWithIgnoringCase(fileName, suffix)) return format;
  }
  return std::nullopt;
}

BoardsRead readBoards(Format format, std::string_view bytes) {
  switch (format) {
    case Format::TbgCsv:
      return readTbgCsv(textOfFile(bytes));
    case Format::Syncterm:
      return readSynctermList(textOfFile(bytes));
    case Format::Json:
      return readJsonList(bytes);
    case Format::Qodem:
      return readQodemPhonebook(textOfFile(bytes));
    case Format::Dat:
      return readDatList(bytes);
    default:
      return {{}, ReadError{1, 1, std::string(formatInfo(format).title) + " is not read"}};
  }
}

std::string writeBoards(Format format, const std::vector<BoardRecord>& boards,
                        const ExportInfo& info) {
  switch (format) {
    case Format::Text:
      return writeTextTable(boards, info.standings, info.width);
    case Format::TbgCsv:
      return writeTbgCsv(boards);
    case Format::Json:
      return writeJsonList(boards, info.origins, info.standings);
    case Format::Syncterm:
      return writeSynctermList(boards, info);
    case Format::Qodem:
      return writeQodemPhonebook(boards, info);
    case Format::Html:
      return writeHtmlPage(boards, info);
    case Format::Dat:
      break;
  }
  return "";
}

}  // namespace razized
