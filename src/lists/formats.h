// The list formats by name: which can be written and read, how a file's format is recognised,
// and one entry point each for reading and writing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boards/board_table.h"
#include "lists/boards_read.h"
#include "lists/list_export.h"

namespace razized {

enum class Format { Text, TbgCsv, Json, Syncterm, Qodem, Html, Dat };

struct FormatInfo {
  Format format;
  const char* writeName;  // the name for "razized list --format", nullptr when not written
  const char* readName;   // the name for "razized import --format", nullptr when not read
  const char* title;      // what a person calls it
};

inline constexpr FormatInfo FORMATS[] = {
    {Format::Text, "text", nullptr, "a table for a terminal"},
    {Format::TbgCsv, "csv", "tbg-csv", "Telnet BBS Guide CSV"},
    {Format::Json, "json", "json", "JSON"},
    {Format::Syncterm, "syncterm", "syncterm", "SyncTERM dialing directory"},
    {Format::Qodem, "qodem", "qodem", "Qodem phone book"},
    {Format::Html, "html", nullptr, "web page"},
    {Format::Dat, nullptr, "dat", "RAZIZED.DAT list file"},
};

const FormatInfo& formatInfo(Format format);

// The names for --format, in table order: of the formats written, or of those read.
std::vector<std::string> formatNames(bool forReading);

// The formats written, or read, as --format's help names them: "text (a table for a terminal),
// csv (Telnet BBS Guide CSV), ... or html (web page)".
std::string formatsHelp(bool forReading);

// The format with that name for writing or for reading.
std::optional<Format> formatNamed(std::string_view name, bool forReading);

// The format of a file given to import, from what it holds (a JSON document, a Qodem phone
// book's heading or first [entry], a CSV header naming bbsName, an INI section line), else from
// its name (.json, .csv, .lst or .ini, .dat); nullopt when neither tells.
std::optional<Format> detectFormat(std::string_view bytes, std::string_view fileName);

// The boards of a file in a format that is read. A file that is too large is the caller's to
// refuse (IMPORT_MAX_BYTES).
BoardsRead readBoards(Format format, std::string_view bytes);

// The list in a format that is written; text, JSON and HTML also show info.standings.
std::string writeBoards(Format format, const std::vector<BoardRecord>& boards,
                        const ExportInfo& info);

}  // namespace razized
