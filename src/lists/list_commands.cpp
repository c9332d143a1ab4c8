// "razized list" and "razized import": the list read whole, written in a format, or another
// list merged into it.
#include "lists/list_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "boards/list_change.h"
#include "exits/command_line.h"
#include "exits/exit_codes.h"
#include "files/files.h"
#include "lists/formats.h"
#include "lists/import_plan.h"
#include "lists/input_file.h"
#include "lists/list_source.h"
#include "model/address.h"
#include "model/board_text.h"
#include "model/duplicates.h"

namespace razized {

namespace {

// Puts the separator in only once something stands in the result, so none leads or trails. With
// "|" the names become a placeholder in the help, with ", " a list inside a message.
std::string joinedNames(bool forReading, const char* separator) {
  std::string out;
  for (const std::string& name : formatNames(forReading)) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

// A message may quote file names and a file's own text: no control byte of them reaches the
// sysop's terminal.
void complain(const char* command, const std::string& message) {
  // Cleaning the whole message here lets callers paste raw paths and error texts into it. It goes
  // to standard error, so a warning never mixes with a list that is written to standard output.
  std::fprintf(stderr, "razized %s: %s\n", command, readableText(message).c_str());
}

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Device and inode together identify a file, and stat follows links, so symbolic and hard links
  // both match. When either path cannot be looked up the answer is false, as for an output that
  // does not exist yet.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The path with every link and "." and ".." taken out; empty when it does not exist.
std::string realPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result itself, so it is copied and then freed. Any
  // failure gives the empty string, not just a missing path.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string out = real;
  std::free(real);
  return out;
}

// Splits at the last slash: "out/list.html" gives "out" and "list.html", "list.html" gives "." and
// itself, and "/list.html" keeps "/" as its directory rather than an empty string.
std::pair<std::string, std::string> directoryAndName(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The name of razized's own file in the list's directory that output is, through a link or
// under another name of that file; empty when it is none. A file of such a name in another
// directory is not the list's.
std::string ownFileAt(const std::string& output, const std::string& dataDir) {
  std::string list, error;
  // The list may be reached through a link, so the directory it really lies in is guarded along
  // with the data directory. When the link cannot be resolved, the data directory alone is
  // checked.
  if (!resolveDataPath(joinPath(dataDir, LIST_FILE_NAME), list, error)) list = "";
  std::vector<std::string> directories = {realPath(dataDir)};
  if (!list.empty()) directories.push_back(realPath(directoryAndName(list).first));
  // Where output leads: the file a link there leads to, or the name in its real directory.
  std::string target = realPath(output);
  // An output that is yet to be created has no real path, so its directory is resolved and the
  // name put back on. If the directory does not exist either, the output cannot lie beside the
  // list.
  if (target.empty()) {
    auto [directory, name] = directoryAndName(output);
    std::string real = realPath(directory);
    if (real.empty()) return "";
    target = joinPath(real, name);
  }
  auto [directory, name] = directoryAndName(target);
  const std::string history = HISTORY_FILE_NAME;
  // Besides the list, its lock, the history and the log, this names the "-wal" and "-shm" files
  // that SQLite keeps next to a database in write-ahead mode.
  const std::string named[] = {LIST_FILE_NAME,   lockPathFor(LIST_FILE_NAME),
                               history,          history + "-wal",
                               history + "-shm", LOG_FILE_NAME};
  for (const std::string& own : directories) {
    // A directory that could not be resolved is an empty string and has nothing to compare with.
    if (own.empty()) continue;
    // Both sides went through realPath, so equal text means the same directory. This test goes by
    // name alone and so also catches a file of razized's that does not exist yet, which the inode
    // comparison below cannot see.
    if (directory == own && isOwnFileName(name)) return name;
    // Another name of one of them (a hard link) is the same file.
    for (const std::string& candidate : named) {
      if (sameFile(output, joinPath(own, candidate))) return candidate;
    }
  }
  return "";
}

// A single write may take just part of the text, notably on a pipe, so the loop goes on from the
// bytes already taken. An interrupted call is repeated; a result of zero counts as failure, or the
// loop might never end.
bool writeAllTo(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes content into what is at path and is no regular file, as a shell's ">" would: a
// character device (/dev/stdout, /dev/null) or a FIFO with a reader; anything else, and a FIFO
// that no process reads, is refused rather than waited on or replaced. False, with error set,
// when it could not be written.
bool writeInto(const std::string& path, const struct stat& st, const std::string& content,
               std::string& error) {
  if (S_ISDIR(st.st_mode)) {
    error = path + " is a directory, not a file";
    return false;
  }
  if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    error = path +
            " is no file (a block device or a socket): an export writes only into a "
            "file, a character device or a FIFO";
    return false;
  }
  // O_NONBLOCK makes opening a FIFO without a reader fail with ENXIO instead of hanging, and
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal. Without O_CREAT,
  // nothing is created if the path vanished after the caller's stat.
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENXIO ? path + " is a FIFO that no process reads"
                           : "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Opened without waiting for a reader; written to as a blocking file.
  int flags = ::fcntl(fd, F_GETFL);
  // With the flag left on, a reader slower than the export would fill the pipe, write would fail
  // with EAGAIN, and writeAllTo would give up halfway through the list.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool written = writeAllTo(fd, content);
  if (!written) error = "cannot write to " + path + ": " + std::strerror(errno);
  // Some write errors surface only at close, so its result counts too. The descriptor is closed
  // either way, but after a failed write the earlier message is kept.
  if (::close(fd) != 0 && written) {
    error = "cannot write to " + path + ": " + std::strerror(errno);
    written = false;
  }
  return written;
}

// The formats that show the boards' states: those a person reads, and JSON.
bool showsStandings(Format format) {
  return format == Format::Text || format == Format::Json || format == Format::Html;
}

// fwrite may only fill the stream's buffer. Flushing at once brings a full disk or a closed pipe
// to light here, where the caller can still turn it into an exit code.
bool writeStandardOutput(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return false;
  return std::fflush(stdout) == 0;
}

}  // namespace

// Returns the reason a title is refused, or an empty string when it is acceptable, which is what a
// CLI11 validator expects. The UTF-8 check comes before the loop because the byte tests there rely
// on well-formed sequences.
std::string titleFault(std::string_view text) {
  if (text.empty()) return "a title cannot be empty";
  if (!isValidUtf8(text)) return "a title is UTF-8 text";
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (byte < 0x20 || byte == 0x7F || c1) return "a title has no control characters";
    // Continuation bytes have the form 10xxxxxx and are not counted, so the limit is in code
    // points, not bytes: "é", stored as C3 A9, counts once.
    if ((byte & 0xC0) != 0x80) ++characters;
  }
  if (characters > TITLE_MAX) {
    return "a title has at most " + std::to_string(TITLE_MAX) + " characters";
  }
  return "";
}

namespace {

// Gives the minute the export was made, as "2025-01-01 12:00 UTC". gmtime_r fills the local
// struct, not a shared static one.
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
  // A missing list is a success with a notice: an export then writes an empty list and a dry run
  // plans against one. Only Failed leaves the switch and reaches the message below.
  switch (readListFile(path, bytes, error)) {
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

// Binds each option to a field of the list or import member, so the values are there only after
// the app has parsed its arguments. The two subcommand pointers are kept for given() and run().
void ListCommands::addTo(CLI::App& app) {
  listCommand_ = app.add_subcommand(
      "list", "Show the board list, or write it for terminals and the web (read only)");
  addDataOption(*listCommand_, list.dataDir);
  // As a transform, IsMember also replaces what was typed with the listed spelling, so "JSON"
  // arrives in runList as "json". Its own description is blanked because type_name already shows
  // the choices.
  listCommand_
      ->add_option("--format", list.format,
                   formatsHelp(false) +
                       "; json also says when and by whom each board was added, from razized.db "
                       "(default: text)")
      ->transform(CLI::IsMember(formatNames(false), CLI::ignore_case).description(""))
      ->type_name(joinedNames(false, "|"));
  listCommand_
      ->add_option("-o,--output", list.output,
                   "Write to FILE, replaced whole at once so that a web server never serves half "
                   "of it; a device or a FIFO is written into (default: standard output)")
      ->type_name("FILE");
  listCommand_
      ->add_option("--gone-after", list.goneDays,
                   "With a history: a board is gone once it failed every check for this many "
                   "days, three checks at least (default: " +
                       std::to_string(DEFAULT_GONE_DAYS) + ")")
      ->check(wholeNumber("a number of days", 1, MAX_GONE_DAYS))
      ->type_name("DAYS");
  // The title is checked while arguments are parsed; runList copies it into the export as it
  // stands. Another caller of runList has to check it with titleFault first.
  listCommand_
      ->add_option("--title", list.title,
                   "The web page's title and heading, such as the BBS's name; the other formats "
                   "have none (default: razized)")
      ->check(CLI::Validator(
          // The fault alone: a title with control characters is not echoed to the terminal.
          [](std::string& text) { return titleFault(text); }, ""))
      ->type_name("TEXT");
  listCommand_->footer(
      std::string("Every line of RAZIZED.DAT is shown whole, also where the door shows less of\n"
                  "it. Text goes out as UTF-8. When razized.db holds checks of the boards, the\n"
                  "text, json and html formats show each board's state (up, down, gone, not\n"
                  "checked, never checked) and when it last answered.\n\n") +
      exitCodesHelp(ProgramCommand::List));

  importCommand_ = app.add_subcommand(
      "import", "Merge the boards of another list into RAZIZED.DAT (--dry-run: plan only)");
  importCommand_->add_option("FILE", import.file, "The list to import")
      ->required()
      ->type_name("PATH");
  addDataOption(*importCommand_, import.dataDir);
  std::vector<std::string> readable = formatNames(true);
  // "auto" is no format, so formatNames does not supply it. It is accepted here as an extra word,
  // and readImportFile handles it before looking up a name.
  readable.insert(readable.begin(), "auto");
  importCommand_
      ->add_option("--format", import.format,
                   "auto (from what the file holds, then its name), " + formatsHelp(true) +
                       " (default: auto)")
      ->transform(CLI::IsMember(readable, CLI::ignore_case).description(""))
      ->type_name("auto|" + joinedNames(true, "|"));
  importCommand_->add_flag("--dry-run", import.dryRun,
                           "Print the plan (each board added, or skipped and why) and write "
                           "nothing");
  importCommand_->add_flag(
      "--update", import.choice.update,
      "Also change the boards of the list that the file has with another address, port, kind, "
      "sysop, software or location (the plan shows each change)");
  importCommand_
      ->add_option("--match", import.choice.match,
                   "Import only the boards whose name, software or location holds TEXT, in "
                   "any case")
      ->type_name("TEXT");
  // The accepted kinds and the placeholder in the help are both built from KINDS, so a kind added
  // to that table shows up in both.
  std::vector<std::string> kinds;
  for (const KindInfo& info : KINDS) kinds.emplace_back(info.name);
  std::string kindNames;
  for (const std::string& kind : kinds) kindNames += (kindNames.empty() ? "" : "|") + kind;
  importCommand_->add_option("--kind", import.choice.kind, "Import only the boards of this kind")
      ->transform(CLI::IsMember(kinds, CLI::ignore_case).description(""))
      ->type_name(kindNames);
  importCommand_
      ->add_option("--limit", import.choice.limit,
                   "Add at most N boards (the first N of the file that are new to the list)")
      ->check(CLI::Range(1, static_cast<int>(IMPORT_MAX_BOARDS)).description(""))
      ->type_name("N");
  importCommand_->footer(
      "A board is skipped when it has no name, when it duplicates a board of the list or one\n"
      "added before it (" +
      std::string(DUPLICATE_RULE_TEXT) + "), and once the list holds " +
      std::to_string(LIST_CAPACITY) +
      " boards (--match, --kind and --limit choose which boards of a longer file come in). The "
      "plan is made\n"
      "and carried out under the list's lock, in one rewrite, and the boards added are\n"
      "recorded in razized.db as one import. A file that cannot be read is refused with the\n"
      "line and column; nothing is written.\n\n" +
      exitCodesHelp(ProgramCommand::Import));
}

// The null tests let this be asked before addTo has registered the commands; the answer is then
// false.
bool ListCommands::given() const {
  return (listCommand_ != nullptr && listCommand_->parsed()) ||
         (importCommand_ != nullptr && importCommand_->parsed());
}

// Whatever is not a parsed "list" is run as an import, so call this only when given() is true.
int ListCommands::run() const {
  if (listCommand_ != nullptr && listCommand_->parsed()) return runList(list, history_, standings);
  return runImport(import, history_);
}

// Refusals that need only the options come first, before the list is read. An unreadable list or a
// failed write ends the command with its own exit code, whereas trouble with the history only
// costs the export its extra fields.
int runList(const ListOptions& options, ListHistory* history, const StandingsSource& standings) {
  std::optional<Format> format = formatNamed(options.format, false);
  if (!format) {
    complain("list", "unknown --format " + options.format);
    return EXIT_USAGE;
  }
  std::string listPath = joinPath(options.dataDir, LIST_FILE_NAME);
  // Compares the files themselves, so a link to the list under another name is caught. ownFileAt
  // then covers the other files beside it and names that do not exist yet.
  if (!options.output.empty() && sameFile(options.output, listPath)) {
    complain("list", "-o " + options.output + " is the list itself; an export never replaces it");
    return EXIT_USAGE;
  }
  if (std::string own = options.output.empty() ? "" : ownFileAt(options.output, options.dataDir);
      !own.empty()) {
    complain("list", "-o " + options.output + " is razized's own " + own +
                         " beside the list; an export never replaces it");
    return EXIT_USAGE;
  }
  std::vector<BoardRecord> boards;
  if (!readList("list", options.dataDir, boards)) return EXIT_LIST_FILE;
  ExportInfo info{utcNow()};
  info.title = options.title;
  // Only output to standard output is fitted to a terminal; for a file, width keeps its default,
  // so the result does not depend on the window the command ran in.
  if (options.output.empty()) info.width = terminalColumns(STDOUT_FILENO);
  // The list goes out whole without what a history that cannot be read would add; one that
  // could not be read once (another process holding it locked, say) is not waited for again.
  bool historyRead = true;
  // Settled before the history is opened, because the message about a failed read of the origins
  // also has to say whether the states are lost. An empty source means no states.
  bool withStandings = standings && showsStandings(*format);
  if (*format == Format::Json && history != nullptr) {
    if (std::optional<std::string> error =
            history->originsOf(options.dataDir, boards, info.origins)) {
      complain("list", *error + "; the boards go out without when and by whom they were added" +
                           (withStandings ? ", and without their states" : ""));
      historyRead = false;
    }
  }
  std::string error;
  // The order of the conditions matters: the source is not called when the format shows no states
  // or when reading the origins has already failed.
  if (withStandings && historyRead &&
      !standings(options.dataDir, boards, options.goneDays, info.standings, error)) {
    complain("list", "the boards' states are left out: " + error);
    // Drops whatever was filled in before the failure, so the writer gets no states rather than
    // some.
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
  // What is there and is no regular file is written into, never replaced.
  struct stat st {};
  // stat follows links, so /dev/stdout is judged by what it leads to: redirected to a regular
  // file, it takes the replacing path below. A path that does not exist fails here and is created
  // there.
  if (::stat(options.output.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (!writeInto(options.output, st, content, error)) {
      complain("list", error);
      return EXIT_OUTPUT;
    }
    return EXIT_DONE;
  }
  Replaced written = replaceFileAtomically(options.output, content, error);
  if (written == Replaced::No) {
    complain("list", error);
    return EXIT_OUTPUT;
  }
  // NotFlushed means the new content is in place but could not be confirmed on disk, so it earns a
  // warning and the command still succeeds.
  if (written == Replaced::NotFlushed) complain("list", "warning: " + error);
  return EXIT_DONE;
}

namespace {

// Reads FILE in its format; false (and a message) when it cannot be imported.
bool readImportFile(const ImportOptions& options, Format& format, BoardsRead& read) {
  std::string bytes;
  std::string error;
  if (!readInputFile(options.file, IMPORT_MAX_BYTES, bytes, error)) {
    complain("import", options.file + ": " + error + "; nothing was written");
    return false;
  }
  // A format named by the user is taken without looking at the content. Detection may come back
  // empty, which the two refusals below deal with.
  std::optional<Format> named = options.format == "auto" ? detectFormat(bytes, options.file)
                                                         : formatNamed(options.format, true);
  std::optional<ReadError> binary = binaryFileError(bytes);
  // Applies only when no format was settled; a named or detected one goes to its reader even if
  // the bytes look binary. It comes before the general message because it can say where the
  // trouble is.
  if (!named && binary) {
    complain("import", options.file + ", " + binary->text() + "; nothing was written");
    return false;
  }
  if (!named) {
    complain("import", options.file +
                           ": cannot tell what kind of list this is; name it with "
                           "--format " +
                           joinedNames(true, ", ") + "; nothing was written");
    return false;
  }
  read = readBoards(*named, bytes);
  if (read.error) {
    complain("import", options.file + ", " + read.error->text() + " (read as " +
                           formatInfo(*named).title + "); nothing was written");
    return false;
  }
  // Set only on success; until then the caller's variable holds a mere initial value.
  format = *named;
  return true;
}

// The plan goes to standard output and so bypasses complain(); the file names must be made
// readable here.
std::string planHeading(const ImportOptions& options, Format format, const std::string& list) {
  return "Plan: " + readableText(options.file) + " (" + formatInfo(format).title + ") into " +
         readableText(list) + "\n";
}

// What the reader passed over in the whole file, a line each after the plan's boards.
std::string readerNotes(const BoardsRead& read) {
  std::string out;
  for (const std::string& note : read.notes) out += readableText(note) + ".\n";
  return out;
}

}  // namespace

// The file is read and parsed before the list's lock is taken, so a long or faulty file holds
// nobody up. The list is changed first and the history told afterwards, so a history failure
// leaves the boards in the list and shows in the exit code.
int runImport(const ImportOptions& options, ListHistory* history) {
  Format format = Format::TbgCsv;
  BoardsRead read;
  if (!readImportFile(options, format, read)) return EXIT_INPUT;
  // This plan is made without the list's lock. A real import plans afresh, so its result can
  // differ if the list changes in between.
  if (options.dryRun) {
    std::vector<BoardRecord> existing;
    if (!readList("import", options.dataDir, existing)) return EXIT_LIST_FILE;
    ImportPlan plan = planImport(existing, read.boards, LIST_CAPACITY, options.choice);
    std::string text = planHeading(options, format, joinPath(options.dataDir, LIST_FILE_NAME)) +
                       describePlan(plan, existing) + readerNotes(read) +
                       "Dry run: nothing was written.\n";
    return writeStandardOutput(text) ? EXIT_DONE : EXIT_OUTPUT;
  }

  // Planned under the list's lock, against the list as it is then.
  std::string listPath;
  ImportPlan plan;
  std::vector<BoardRecord> existing;
  // The boards added and the boards updated land in one rewrite.
  ChangeOutcome outcome = applyCommandChange(
      options.dataDir, "import",
      [&](const std::vector<BoardRecord>& now) {
        // Keeps the list as it was before the change: describePlan needs it after the call, when
        // the list itself has already been rewritten.
        existing = now;
        plan = planImport(existing, read.boards, LIST_CAPACITY, options.choice);
        ListChange change{ChangeKind::Imported, {}, plan.boardsToAdd()};
        change.replaced = plan.boardsToReplace(existing);
        return change;
      },
      listPath);
  if (!outcome.landed()) {
    complain("import", outcome.error + "; nothing was written");
    return EXIT_LIST_FILE;
  }
  if (!outcome.warning.empty()) complain("import", "warning: " + outcome.warning);
  // A failed print is remembered rather than returned at once, because the list has already
  // changed and the history must still hear of it.
  bool printed = writeStandardOutput(planHeading(options, format, listPath) +
                                     describePlan(plan, existing) + readerNotes(read));
  if (outcome.addedLines.empty() && outcome.replacedLines.empty()) {
    // The write stands to the left of &&, so this line is attempted even when printing the plan
    // failed.
    printed = writeStandardOutput(options.choice.update
                                      ? "Nothing to add or update: the list is as it was.\n"
                                      : "Nothing to add: the list is as it was.\n") &&
              printed;
    return printed ? EXIT_DONE : EXIT_OUTPUT;
  }
  // The wording depends on what happened: additions and updates together read "Imported ...,
  // updated ...", updates alone start the sentence with a capital "Updated".
  std::string updated = outcome.replacedLines.empty()
                            ? std::string()
                            : (outcome.addedLines.empty() ? "Updated " : ", updated ") +
                                  boardsText(outcome.replacedLines.size());
  std::string landed =
      (outcome.addedLines.empty() ? std::string()
                                  : "Imported " + boardsText(outcome.addedLines.size())) +
      updated + "; the list holds " + std::to_string(outcome.list->records.size()) + ".\n";
  int code = EXIT_DONE;
  // Updates and additions go into the history as separate changes, each with its own number. A
  // failure of one does not stop the other from being recorded.
  if (history != nullptr && !outcome.replacedLines.empty()) {
    int64_t change = 0;
    std::vector<int64_t> ids;
    if (std::optional<std::string> failed =
            history->recordEdits(options.dataDir, options.file, outcome.replacedLines,
                                 outcome.replacingLines, change, ids)) {
      complain("import", "the boards are updated in the list, but " + *failed +
                             "; the history does not know these updates");
      code = EXIT_HISTORY;
    } else {
      landed += "The updates are recorded in the history as change " + std::to_string(change) +
                "; razized restore";
      // The ids complete the command begun above: 4 and 7 give "razized restore 4 7 puts the old
      // lines back."
      for (int64_t id : ids) landed += " " + std::to_string(id);
      landed += " puts the old lines back.\n";
    }
  }
  if (history != nullptr && !outcome.addedLines.empty()) {
    // The list holds the boards now; the history is told after the list's lock is free.
    int64_t change = 0;
    if (std::optional<std::string> failed =
            history->recordImport(options.dataDir, options.file, outcome.addedLines, change)) {
      complain("import", "the boards are in the list, but " + *failed +
                             "; the history does not know this import");
      code = EXIT_HISTORY;
    } else {
      landed += "Recorded in the history as change " + std::to_string(change) + ".\n";
    }
  }
  // The closing text is tried even when the plan could not be printed. An output failure outranks
  // a history failure in the exit code; the history's own message has already gone to standard
  // error.
  if (!writeStandardOutput(landed) || !printed) return EXIT_OUTPUT;
  return code;
}

}  // namespace razized
