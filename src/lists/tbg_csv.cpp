// Telnet BBS Guide CSV through libcsv: fields with quoted commas, any column order.
#include "lists/tbg_csv.h"

#include <csv.h>

#include <optional>

#include "lists/address.h"
#include "lists/board_fields.h"
#include "lists/board_text.h"

namespace razized {

namespace {

constexpr const char* CSV_LINE_END = "\r\n";

// Collects fields and rows as libcsv hands them over.
struct CsvRows {
  std::vector<std::string> row;
  std::vector<std::vector<std::string>> rows;
  std::vector<size_t> rowLines;  // the line each row began on
  size_t rowStart = 0;
  bool inRow = false;  // a row has begun and not yet ended
  bool overflow = false;
};

void onField(void* data, size_t size, void* context) {
  auto* rows = static_cast<CsvRows*>(context);
  rows->row.emplace_back(static_cast<const char*>(data), size);
}

void onRowEnd(int, void* context) {
  auto* rows = static_cast<CsvRows*>(context);
  if (rows->rows.size() > IMPORT_MAX_BOARDS) {  // the header and IMPORT_MAX_BOARDS boards
    rows->overflow = true;
  } else {
    rows->rows.push_back(std::move(rows->row));
    rows->rowLines.push_back(rows->rowStart);
  }
  rows->row.clear();
  rows->inRow = false;
}

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Parses the whole text, a line at a time so that every row knows its first line.
std::optional<ReadError> parseCsv(std::string_view text, CsvRows& rows) {
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    return ReadError{1, 1, "out of memory"};
  }
  std::optional<ReadError> error;
  size_t line = 1;
  size_t offset = 0;
  while (offset < text.size() && !error && !rows.overflow) {
    size_t lf = text.find('\n', offset);
    size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view chunk = text.substr(offset, end - offset);
    if (!rows.inRow && !isBlankLine(chunk)) {
      rows.rowStart = line;
      rows.inRow = true;  // until libcsv ends the row, perhaps lines later in a quoted field
    }
    size_t done = csv_parse(&parser, chunk.data(), chunk.size(), onField, onRowEnd, &rows);
    if (done != chunk.size()) {
      error = errorAt(text, offset + done,
                      csv_error(&parser) == CSV_EPARSE
                          ? "a stray quote: a field with a quote, comma or line end in it must "
                            "be quoted whole, with its own quotes doubled"
                          : "out of memory");
    }
    offset = end;
    ++line;
  }
  if (!error && !rows.overflow && csv_fini(&parser, onField, onRowEnd, &rows) != 0) {
    error =
        ReadError{rows.rowStart, 1, "a quoted field that never ends: its closing quote is missing"};
  }
  if (!error && rows.overflow) {
    error = ReadError{rows.rowStart, 1, tooManyBoardsMessage()};
  }
  csv_free(&parser);
  return error;
}

// Which column of the row holds each of the guide's columns, or -1.
std::array<int, TBG_COLUMN_COUNT> columnsOfHeader(const std::vector<std::string>& header) {
  std::array<int, TBG_COLUMN_COUNT> at;
  at.fill(-1);
  for (size_t i = 0; i < header.size(); ++i) {
    std::string name = lowerAscii(trimSpaces(header[i]));
    for (int c = 0; c < TBG_COLUMN_COUNT; ++c) {
      if (at[c] < 0 && name == lowerAscii(TBG_COLUMNS[c])) at[c] = static_cast<int>(i);
    }
  }
  return at;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         lowerAscii(text.substr(0, prefix.size())) == lowerAscii(prefix);
}

// A field as a CSV writer puts it: quoted (by libcsv) only when it has to be.
std::string csvField(std::string_view text) {
  bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
               (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string out(csv_write(nullptr, 0, text.data(), text.size()), '\0');
  csv_write(out.data(), out.size(), text.data(), text.size());
  return out;
}

}  // namespace

std::string tbgHeader() {
  std::string header;
  for (int c = 0; c < TBG_COLUMN_COUNT; ++c) {
    if (c > 0) header += ", ";
    header += TBG_COLUMNS[c];
  }
  return header;
}

BoardRecord boardFromTbg(const TbgRow& row) {
  BoardRecord board;
  fieldOf(board, FIELD_NAME) = importText(row[TBG_NAME]);
  fieldOf(board, FIELD_RIGHT2) = importText(row[TBG_SYSOP]);
  fieldOf(board, FIELD_RIGHT3) = importText(row[TBG_LOCATION]);
  fieldOf(board, FIELD_RIGHT1) = importText(row[TBG_SOFTWARE]);
  std::string telnet = joinAddress(row[TBG_TELNET_ADDRESS], row[TBG_PORT]);
  fieldOf(board, FIELD_LEFT3) = importText(telnet.empty() ? row[TBG_MODEM] : telnet);
  std::vector<std::string> notes;
  std::string web = importText(row[TBG_WEB_ADDRESS]);
  if (!web.empty()) notes.push_back(web);
  std::string login = importText(row[TBG_NEW_LOGIN]);
  if (!login.empty()) notes.push_back(importText(std::string(NEW_USERS_NOTE) + login));
  if (notes.size() > 0) fieldOf(board, FIELD_NOTE1) = notes[0];
  if (notes.size() > 1) fieldOf(board, FIELD_NOTE2) = notes[1];
  return board;
}

TbgRow tbgFromBoard(const BoardRecord& board) {
  TbgRow row;
  row[TBG_NAME] = exportText(fieldOf(board, FIELD_NAME));
  row[TBG_SYSOP] = exportText(fieldOf(board, FIELD_RIGHT2));
  row[TBG_LOCATION] = exportText(fieldOf(board, FIELD_RIGHT3));
  row[TBG_SOFTWARE] = exportText(fieldOf(board, FIELD_RIGHT1));
  std::string address = exportText(fieldOf(board, FIELD_LEFT3));
  if (isPhoneNumber(address)) {
    row[TBG_MODEM] = std::string(trimSpaces(address));
  } else if (!trimSpaces(address).empty()) {
    HostPort hostPort = splitAddress(address);
    row[TBG_TELNET_ADDRESS] = hostPort.host;
    row[TBG_PORT] = hostPort.port.empty() ? std::string(TELNET_PORT_TEXT) : hostPort.port;
  }
  for (int field : {FIELD_NOTE1, FIELD_NOTE2}) {
    std::string note = exportText(fieldOf(board, field));
    if (row[TBG_WEB_ADDRESS].empty() && isWebAddress(note)) {
      row[TBG_WEB_ADDRESS] = std::string(trimSpaces(note));
    } else if (row[TBG_NEW_LOGIN].empty() && startsWithIgnoringCase(note, NEW_USERS_NOTE)) {
      row[TBG_NEW_LOGIN] = std::string(trimSpaces(note.substr(NEW_USERS_NOTE.size())));
    }
  }
  return row;
}

BoardsRead readTbgCsv(std::string_view text) {
  BoardsRead read;
  if ((read.error = binaryFileError(text))) return read;
  CsvRows rows;
  if ((read.error = parseCsv(text, rows))) return read;
  if (rows.rows.empty()) {
    read.error = ReadError{1, 1, "no header line: the file is empty"};
    return read;
  }
  std::array<int, TBG_COLUMN_COUNT> at = columnsOfHeader(rows.rows.front());
  if (at[TBG_NAME] < 0) {
    read.error =
        ReadError{rows.rowLines.front(), 1,
                  "no bbsName column: the first line must name the columns (" + tbgHeader() + ")"};
    return read;
  }
  for (size_t r = 1; r < rows.rows.size(); ++r) {
    const std::vector<std::string>& fields = rows.rows[r];
    TbgRow row;
    for (int c = 0; c < TBG_COLUMN_COUNT; ++c) {
      if (at[c] >= 0 && static_cast<size_t>(at[c]) < fields.size()) row[c] = fields[at[c]];
    }
    read.boards.push_back({boardFromTbg(row), "line " + std::to_string(rows.rowLines[r])});
  }
  return read;
}

std::string writeTbgCsv(const std::vector<BoardRecord>& boards) {
  std::string out = tbgHeader() + CSV_LINE_END;
  for (const BoardRecord& board : boards) {
    if (isBlankBoard(board)) continue;
    TbgRow row = tbgFromBoard(board);
    for (int c = 0; c < TBG_COLUMN_COUNT; ++c) {
      if (c > 0) out += ", ";
      out += csvField(row[c]);
    }
    out += CSV_LINE_END;
  }
  return out;
}

}  // namespace razized
