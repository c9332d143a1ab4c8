// Telnet BBS Guide CSV through libcsv: fields with quoted commas, any column order.
#include "lists/tbg_csv.h"

#include <csv.h>

#include <optional>

#include "lists/list_export.h"
#include "model/address.h"
#include "model/board_text.h"

namespace razized {

namespace {

// Turns guide CSV text into boards and boards back into CSV text. Reading runs from bytes through
// libcsv's callbacks into CsvRows, then maps the header to column positions, then builds one
// TbgRow per data line and hands it to boardFromTbg. Writing takes the opposite path: tbgFromBoard
// fills a row, whose cells are guarded against formulas and then quoted. The two mappings must
// stay in step, since the notes written by one are recognised by their prefixes in the other. The
// first error ends the reading, and no boards are returned with it.
constexpr const char* CSV_LINE_END = "\r\n";
// Between the notes that share the second note field.
constexpr std::string_view NOTE_SEPARATOR = "; ";

// Collects fields and rows as libcsv hands them over.
struct CsvRows {
  std::vector<std::string> row;
  std::vector<std::vector<std::string>> rows;
  // Runs parallel to rows: both grow in the same branch of onRowEnd, so one index serves both.
  std::vector<size_t> rowLines;  // the line each row began on
  size_t rowStart = 0;
  bool inRow = false;  // a row has begun and not yet ended
  bool overflow = false;
};

// libcsv calls this once for each finished field, with quotes already undone. The bytes are copied
// because the buffer belongs to the parser.
void onField(void* data, size_t size, void* context) {
  auto* rows = static_cast<CsvRows*>(context);
  rows->row.emplace_back(static_cast<const char*>(data), size);
}

void onRowEnd(int, void* context) {
  auto* rows = static_cast<CsvRows*>(context);
  // The test comes before the push, so the row that would be one too many is discarded and only
  // sets overflow, which stops the loop in parseCsv.
  if (rows->rows.size() > IMPORT_MAX_BOARDS) {  // the header and IMPORT_MAX_BOARDS boards
    rows->overflow = true;
  } else {
    rows->rows.push_back(std::move(rows->row));
    rows->rowLines.push_back(rows->rowStart);
  }
  // After the move the row's content is unspecified, so it has to be cleared before the next field
  // is added.
  rows->row.clear();
  rows->inRow = false;
}

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Parses the whole text, a line at a time so that every row knows its first line.
std::optional<ReadError> parseCsv(std::string_view text, CsvRows& rows) {
  csv_parser parser;
  // Strict mode makes a misplaced quote an error, and the second flag does the same for a quoted
  // field still open at the end of the text. Without them libcsv would accept both.
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    return ReadError{1, 1, "out of memory"};
  }
  std::optional<ReadError> error;
  size_t line = 1;
  size_t offset = 0;
  while (offset < text.size() && !error && !rows.overflow) {
    size_t lf = text.find('\n', offset);
    // The chunk keeps its LF, because the parser needs it to end the row or to keep it inside a
    // quoted field. A last line without LF runs to the end of the text.
    size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view chunk = text.substr(offset, end - offset);
    // libcsv reports no row for a blank line, so such a line must not start one. Inside an open
    // quoted field a blank line is content, and rowStart stays at the row's first line.
    if (!rows.inRow && !isBlankLine(chunk)) {
      rows.rowStart = line;
      rows.inRow = true;  // until libcsv ends the row, perhaps lines later in a quoted field
    }
    // The parser keeps its state between calls, so a quoted field may span several chunks. A count
    // short of the chunk's size means that it stopped at that byte.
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
  // A last row without a line end is delivered only here, through the same two callbacks. That is
  // why overflow is tested after this call as well as in the loop.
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
  // Positions start at -1 and only an unset one is filled, so when a column name occurs twice the
  // leftmost one counts.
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
  bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) return std::string(text);
  // The first call, without a buffer, only measures: the eight characters of say "hi" need twelve,
  // two for the outer quotes and two for the doubled inner ones. The second call fills exactly
  // that size.
  std::string out(csv_write(nullptr, 0, text.data(), text.size()), '\0');
  csv_write(out.data(), out.size(), text.data(), text.size());
  return out;
}

// The characters with which a spreadsheet's cell begins a formula.
constexpr std::string_view FORMULA_STARTS = "=+-@\t\r";

// Text that begins, after any apostrophes, with a formula's first character.
bool looksLikeFormula(std::string_view text) {
  // Skipping the apostrophes keeps the round trip exact: '=1 is written as ''=1 and read back as
  // '=1. Text such as 'tis is left alone in both directions.
  size_t first = text.find_first_not_of('\'');
  return first != std::string_view::npos &&
         FORMULA_STARTS.find(text[first]) != std::string_view::npos;
}

// The port a column holds, as digits; empty for none ("", "n/a", "0").
std::string portOf(std::string_view text) {
  // Going through a number also normalises the digits, so "0023" becomes "23".
  std::optional<uint16_t> port = portNumber(text);
  return port ? std::to_string(*port) : "";
}

// The pieces of a note: its parts between "; ".
std::vector<std::string> notePieces(const std::string& note) {
  std::vector<std::string> pieces;
  // An empty note gives one empty piece, which matches none of the tests in tbgFromBoard.
  for (size_t start = 0;;) {
    size_t at = note.find(NOTE_SEPARATOR, start);
    pieces.emplace_back(trimSpaces(note.substr(start, at == std::string::npos ? at : at - start)));
    if (at == std::string::npos) break;
    start = at + NOTE_SEPARATOR.size();
  }
  return pieces;
}

}  // namespace

std::string spreadsheetSafe(std::string_view text) {
  return looksLikeFormula(text) ? "'" + std::string(text) : std::string(text);
}

std::string spreadsheetText(std::string_view cell) {
  if (!cell.empty() && cell.front() == '\'' && looksLikeFormula(cell)) cell.remove_prefix(1);
  return std::string(cell);
}

std::string tbgHeader() {
  std::string header;
  for (int c = 0; c < TBG_COLUMN_COUNT; ++c) {
    if (c > 0) header += ",";
    header += TBG_COLUMNS[c];
  }
  return header;
}

BoardRecord boardFromTbg(const TbgRow& row, std::vector<std::string>* cleanUps,
                         std::string* refusal) {
  BoardRecord board;
  fieldOf(board, FIELD_NAME) = importText(row[TBG_NAME]);
  fieldOf(board, FIELD_RIGHT2) = importText(row[TBG_SYSOP]);
  fieldOf(board, FIELD_RIGHT3) = importText(row[TBG_LOCATION]);
  fieldOf(board, FIELD_RIGHT1) = importText(row[TBG_SOFTWARE]);
  std::string host(trimSpaces(row[TBG_TELNET_ADDRESS]));
  std::string telnetPort = portOf(row[TBG_PORT]);
  std::string sshPort = portOf(row[TBG_SSH_PORT]);
  // A row counts as SSH only when neither bbsPort nor the address itself gives another port. With
  // "host:2323" and sshPort 22 the address keeps 2323, and 22 goes to a note instead.
  bool sshOnly =
      !host.empty() && telnetPort.empty() && !sshPort.empty() && !parseAddress(host).portWritten;
  ImportedAddress imported =
      sshOnly ? importAddress(host, sshPort, AddressKind::Ssh) : importAddress(host, row[TBG_PORT]);
  const std::string& telnet = imported.line;
  // The Modem number is used only when no address line came out, which includes a refused address.
  // Text that is no readable address still yields a line and so takes precedence.
  fieldOf(board, FIELD_LEFT3) = importText(telnet.empty() ? row[TBG_MODEM] : telnet);
  if (cleanUps != nullptr) *cleanUps = imported.cleanUps;
  if (refusal != nullptr) *refusal = imported.refusal;
  std::vector<std::string> notes;
  std::string web = importText(row[TBG_WEB_ADDRESS]);
  if (!web.empty()) notes.push_back(web);
  std::string login = importText(row[TBG_NEW_LOGIN]);
  if (!login.empty()) notes.push_back(importText(std::string(NEW_USERS_NOTE) + login));
  if (!sshOnly && !telnet.empty() && !sshPort.empty()) {
    notes.push_back(std::string(SSH_PORT_NOTE) + sshPort);
  }
  std::string rest;
  // The first note gets a field of its own and the others share the second. With no web address,
  // login "new" and SSH port 22, the fields are "New users: new" and "SSH port: 22"; a web address
  // moves both into the second, joined by the separator.
  for (size_t i = 1; i < notes.size(); ++i) {
    if (i > 1) rest += NOTE_SEPARATOR;
    rest += notes[i];
  }
  if (notes.size() > 0) fieldOf(board, FIELD_NOTE1) = notes[0];
  fieldOf(board, FIELD_NOTE2) = importText(rest);
  return board;
}

TbgRow tbgFromBoard(const BoardRecord& board) {
  TbgRow row;
  row[TBG_NAME] = exportField(board, FIELD_NAME);
  row[TBG_SYSOP] = exportField(board, FIELD_RIGHT2);
  row[TBG_LOCATION] = exportField(board, FIELD_RIGHT3);
  row[TBG_SOFTWARE] = exportField(board, FIELD_RIGHT1);
  std::string text(trimSpaces(exportField(board, FIELD_LEFT3)));
  Address address = addressOf(board);
  if (address.kind == AddressKind::Phone) {
    row[TBG_MODEM] = text;
  } else if (address.kind == AddressKind::Telnet || address.kind == AddressKind::Ssh) {
    row[TBG_TELNET_ADDRESS] = address.host;
    // The port is written even when it is the default, so that on reading, a telnet row with an
    // SSH note is not taken for an SSH board.
    row[address.kind == AddressKind::Ssh ? TBG_SSH_PORT : TBG_PORT] = std::to_string(address.port);
  } else if (address.connectable()) {
    // The guide has no column for the kind: the address goes whole, never as telnet.
    Address withoutLogin = address;
    withoutLogin.login.clear();
    row[TBG_TELNET_ADDRESS] = writeAddress(withoutLogin);
  } else if (!text.empty()) {
    row[TBG_TELNET_ADDRESS] = text;
    // The text could not be read as an address. addressLine appends no port equal to TELNET_PORT
    // to such text, so this port adds nothing to it on the way back.
    row[TBG_PORT] = std::to_string(TELNET_PORT);
  }
  for (int field : {FIELD_NOTE1, FIELD_NOTE2}) {
    for (const std::string& note : notePieces(exportField(board, field))) {
      // The first piece of each sort wins, because a filled column is not overwritten. For an SSH
      // board sshPort already holds the address's port, so a note cannot replace it.
      if (row[TBG_WEB_ADDRESS].empty() && isWebAddress(note)) {
        row[TBG_WEB_ADDRESS] = note;
      } else if (row[TBG_NEW_LOGIN].empty() && startsWithIgnoringCase(note, NEW_USERS_NOTE)) {
        row[TBG_NEW_LOGIN] = std::string(trimSpaces(note.substr(NEW_USERS_NOTE.size())));
      } else if (row[TBG_SSH_PORT].empty() && startsWithIgnoringCase(note, SSH_PORT_NOTE)) {
        row[TBG_SSH_PORT] = portOf(note.substr(SSH_PORT_NOTE.size()));
      }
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
      // A column absent from the header, or a row shorter than the header, leaves the cell empty.
      // The sign is tested before the cast, which would turn -1 into a huge index.
      if (at[c] >= 0 && static_cast<size_t>(at[c]) < fields.size()) {
        row[c] = spreadsheetText(fields[at[c]]);
      }
    }
    SourceBoard source{BoardRecord{}, "line " + std::to_string(rows.rowLines[r])};
    source.board = boardFromTbg(row, &source.cleanUps, &source.refusal);
    read.boards.push_back(std::move(source));
  }
  return read;
}

std::string writeTbgCsv(const std::vector<BoardRecord>& boards) {
  std::string out = tbgHeader() + CSV_LINE_END;
  for (const BoardRecord& board : boards) {
    if (isBlankBoard(board)) continue;
    TbgRow row = tbgFromBoard(board);
    for (int c = 0; c < TBG_COLUMN_COUNT; ++c) {
      if (c > 0) out += ",";
      // The apostrophe goes in before the quoting so that it ends up inside the quotes: =A,B
      // becomes "'=A,B". Reading undoes the two in reverse order, libcsv first and spreadsheetText
      // after.
      out += csvField(spreadsheetSafe(row[c]));
    }
    out += CSV_LINE_END;
  }
  return out;
}

}  // namespace razized
