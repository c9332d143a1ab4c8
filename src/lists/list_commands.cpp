// "razized list" and "razized import": the list read whole, written in a format, or another
// list planned into it.
#include "lists/list_commands.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "boards/list_change.h"
#include "exits/exit_codes.h"
#include "files/files.h"
#include "lists/formats.h"
#include "lists/import_plan.h"
#include "lists/input_file.h"
#include "lists/list_source.h"

namespace razized {

namespace {

std::string joinedNames(bool forReading, const char* separator) {
  std::string out;
  for (const std::string& name : formatNames(forReading)) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

void complain(const char* command, const std::string& message) {
  std::fprintf(stderr, "razized %s: %s\n", command, message.c_str());
}

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The formats that show the boards' states: those a person reads, and JSON.
bool showsStandings(Format format) {
  return format == Format::Text || format == Format::Json || format == Format::Html;
}

bool writeStandardOutput(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0;
}

std::string utcNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
  return text;
}

// The boards of RAZIZED.DAT in dataDir, read whole; false (and a message) when it cannot be
// read. A list that does not exist yet is empty.
bool readList(const char* command, const std::string& dataDir, std::vector<BoardRecord>& boards) {
  std::string path = joinPath(dataDir, LIST_FILE_NAME);
  std::string bytes;
  std::string error;
  switch (readWholeFile(path, bytes, error)) {
    case ReadResult::Ok:
      boards = boardsOfListFile(bytes);
      return true;
    case ReadResult::Missing:
      boards.clear();
      complain(command, "no " + path + " yet: the list is empty");
      return true;
    case ReadResult::Failed:
      break;
  }
  complain(command, "cannot read the list: " + error);
  return false;
}

}  // namespace

void ListCommands::addTo(CLI::App& app) {
  listCommand_ = app.add_subcommand(
      "list", "Show the board list, or write it for terminals and the web (read only)");
  listCommand_
      ->add_option("--data", list.dataDir,
                   "Directory that holds RAZIZED.DAT (default: the current directory)")
      ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
      ->type_name("DIR");
  listCommand_
      ->add_option("--format", list.format,
                   "text (a table, the default), csv (Telnet BBS Guide), json, syncterm "
                   "(syncterm.lst), qodem (phone book) or html (a web page)")
      ->transform(CLI::IsMember(formatNames(false), CLI::ignore_case).description(""))
      ->type_name(joinedNames(false, "|"));
  listCommand_
      ->add_option("-o,--output", list.output,
                   "Write to FILE, replaced whole at once so that a web server never serves half "
                   "of it (default: standard output)")
      ->type_name("FILE");
  listCommand_
      ->add_option("--gone-after", list.goneDays,
                   "With a history: a board is gone once it failed every check for this many "
                   "days, three checks at least (default " +
                       std::to_string(DEFAULT_GONE_DAYS) + ")")
      ->check(CLI::Range(1, MAX_GONE_DAYS).description(""))
      ->type_name("DAYS");
  listCommand_->footer(
      std::string("Every line of RAZIZED.DAT is shown whole, also where the door shows less of\n"
                  "it. Text goes out as UTF-8. When razized.db holds checks of the boards, the\n"
                  "text, json and html formats show each board's state (up, down, gone, not\n"
                  "checked, never checked) and when it last answered.\n\n") +
      exitCodesHelp(ProgramCommand::List));

  importCommand_ = app.add_subcommand(
      "import", "Plan merging the boards of another list into RAZIZED.DAT (--dry-run)");
  importCommand_->add_option("FILE", import.file, "The list to import")
      ->required()
      ->type_name("PATH");
  importCommand_
      ->add_option("--data", import.dataDir,
                   "Directory that holds RAZIZED.DAT (default: the current directory)")
      ->check(CLI::Validator(CLI::ExistingDirectory).description(""))
      ->type_name("DIR");
  std::vector<std::string> readable = formatNames(true);
  readable.insert(readable.begin(), "auto");
  importCommand_
      ->add_option("--format", import.format,
                   "auto (the default: from what the file holds, then its name), tbg-csv "
                   "(Telnet BBS Guide bbslist.csv), syncterm (syncterm.lst), json or dat "
                   "(another board's RAZIZED.DAT)")
      ->transform(CLI::IsMember(readable, CLI::ignore_case).description(""))
      ->type_name("auto|" + joinedNames(true, "|"));
  importCommand_->add_flag("--dry-run", import.dryRun,
                           "Print the plan (each board added, or skipped and why) and write "
                           "nothing");
  importCommand_->footer(
      "A board is skipped when it has no name, when it duplicates a board of the list or one\n"
      "added before it (the same address, or the same name in any case without a leading\n"
      "\"The \" or a trailing \" BBS\"), and once the list holds 158 boards. A file that\n"
      "cannot be read is refused with the line and column; nothing is written.\n\n" +
      exitCodesHelp(ProgramCommand::Import));
}

bool ListCommands::given() const {
  return (listCommand_ != nullptr && listCommand_->parsed()) ||
         (importCommand_ != nullptr && importCommand_->parsed());
}

int ListCommands::run() const {
  if (listCommand_ != nullptr && listCommand_->parsed()) return runList(list, standings);
  return runImport(import);
}

int runList(const ListOptions& options, const StandingsSource& standings) {
  std::optional<Format> format = formatNamed(options.format, false);
  if (!format) {
    complain("list", "unknown --format " + options.format);
    return EXIT_USAGE;
  }
  std::string listPath = joinPath(options.dataDir, LIST_FILE_NAME);
  if (!options.output.empty() && sameFile(options.output, listPath)) {
    complain("list", "-o " + options.output + " is the list itself; an export never replaces it");
    return EXIT_USAGE;
  }
  std::vector<BoardRecord> boards;
  if (!readList("list", options.dataDir, boards)) return EXIT_LIST_FILE;
  ExportInfo info{utcNow()};
  std::string error;
  if (standings && showsStandings(*format) &&
      !standings(options.dataDir, boards, options.goneDays, info.standings, error)) {
    complain("list", "the boards' states are left out: " + error);
    info.standings.clear();
  }
  std::string content = writeBoards(*format, boards, info);
  if (options.output.empty()) {
    if (!writeStandardOutput(content)) {
      complain("list", "cannot write to standard output");
      return EXIT_OUTPUT;
    }
    return EXIT_DONE;
  }
  if (!replaceFileAtomically(options.output, content, error)) {
    complain("list", error);
    return EXIT_OUTPUT;
  }
  return EXIT_DONE;
}

int runImport(const ImportOptions& options) {
  if (!options.dryRun) {
    complain("import",
             "only --dry-run is available: this version plans an import but does not write it "
             "into RAZIZED.DAT; nothing was written");
    return EXIT_USAGE;
  }
  std::string bytes;
  std::string error;
  if (!readInputFile(options.file, IMPORT_MAX_BYTES, bytes, error)) {
    complain("import", options.file + ": " + error + "; nothing was written");
    return EXIT_INPUT;
  }
  std::optional<Format> format = options.format == "auto" ? detectFormat(bytes, options.file)
                                                          : formatNamed(options.format, true);
  std::optional<ReadError> binary = binaryFileError(bytes);
  if (!format && binary) {
    complain("import", options.file + ", " + binary->text() + "; nothing was written");
    return EXIT_INPUT;
  }
  if (!format) {
    complain("import", options.file +
                           ": cannot tell what kind of list this is; name it with "
                           "--format " +
                           joinedNames(true, ", ") + "; nothing was written");
    return EXIT_INPUT;
  }
  BoardsRead read = readBoards(*format, bytes);
  if (read.error) {
    complain("import", options.file + ", " + read.error->text() + " (read as " +
                           formatInfo(*format).title + "); nothing was written");
    return EXIT_INPUT;
  }
  std::vector<BoardRecord> existing;
  if (!readList("import", options.dataDir, existing)) return EXIT_LIST_FILE;
  ImportPlan plan = planImport(existing, read.boards);
  std::string text = "Plan: " + options.file + " (" + formatInfo(*format).title + ") into " +
                     joinPath(options.dataDir, LIST_FILE_NAME) + "\n" +
                     describePlan(plan, existing) + "Dry run: nothing was written.\n";
  if (!writeStandardOutput(text)) return EXIT_OUTPUT;
  return EXIT_DONE;
}

}  // namespace razized
