// A change to the list file: lock, the file read as it is now, the change, one atomic rewrite.
#include "boards/list_change.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace razized {

namespace {

// The words of a change's log lines, by its kind: for a board it adds, and for one it removes.
struct KindWords {
  ChangeKind kind;
  const char* addedWord;
  const char* removedWord;
};

// A change may both add and remove, so each kind has both words: a Pruned change that also adds a
// board logs that one as "added".
constexpr KindWords KIND_WORDS[] = {
    {ChangeKind::Added, "added", "deleted"},       {ChangeKind::Deleted, "added", "deleted"},
    {ChangeKind::Restored, "restored", "deleted"}, {ChangeKind::Pruned, "added", "pruned"},
    {ChangeKind::Imported, "imported", "deleted"}, {ChangeKind::Edited, "changed", "deleted"},
};

const KindWords& wordsFor(ChangeKind kind) {
  for (const KindWords& words : KIND_WORDS) {
    if (words.kind == kind) return words;
  }
  return KIND_WORDS[0];
}

// Logging is optional: with no log function set, as commandListAccess leaves it, the line is
// dropped.
void log(const ListAccess& access, const std::string& line) {
  if (access.log) access.log(line);
}

std::string quoted(const std::string& name) {
  return "\"" + name + "\"";
}

// The file could not be changed: it stays as it is, and the outcome gets the list it holds now,
// when it can still be read.
ChangeOutcome notSaved(const std::string& listPath, const std::string& error,
                       const ListAccess& access) {
  log(access, "list file: " + error + " (change not saved)");
  ChangeOutcome outcome;
  outcome.result = ChangeOutcome::Result::NotSaved;
  outcome.error = error;
  std::string bytes;
  // A read that fails here is told in listError, so error still holds the reason the change itself
  // failed.
  if (readListFile(listPath, bytes, outcome.listError) == ReadResult::Ok) {
    outcome.list = parseListFile(bytes);
  }
  return outcome;
}

}  // namespace

bool isOwnFileName(std::string_view name) {
  const std::string list = LIST_FILE_NAME;
  const std::string history = HISTORY_FILE_NAME;
  const std::string whole[] = {list,
                               lockPathFor(list),
                               history,
                               history + "-wal",
                               history + "-shm",
                               history + "-journal",
                               LOG_FILE_NAME};
  for (const std::string& own : whole) {
    if (name == own) return true;
  }
  // mkostemp's suffix is six characters.
  for (const std::string& prefix : {list + ".tmp", lockPathFor(list) + ".new"}) {
    // Prefix and length must both match: the list's name, ".tmp" and six more characters is ours,
    // with five or seven it is not.
    if (name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

ReadResult readListFile(const std::string& path, std::string& bytes, std::string& error) {
  return readRegularFile(path, LIST_FILE_MAX_BYTES, bytes, error);
}

// Leaves placedAt empty, which makes applyListChange put the board last.
ListChange boardAdded(BoardRecord board) {
  ListChange change;
  change.kind = ChangeKind::Added;
  change.added.push_back(std::move(board));
  return change;
}

// The index goes along with the board's text because the list may change between the caller's look
// at it and the lock; findRecord gets both.
ListChange boardDeleted(BoardRecord board, size_t index) {
  ListChange change;
  change.kind = ChangeKind::Deleted;
  change.removed.push_back(BoardRemoval{std::move(board), index});
  return change;
}

// Wraps a ready change in a planner that ignores the list it is shown, so both forms take the same
// path through lock, read and rewrite.
ChangeOutcome applyListChange(const std::string& listPath, const ListChange& change,
                              const ListAccess& access) {
  return applyListChange(
      listPath, [&change](const ListImage&) { return change; }, access);
}

// Takes the lock before the read and keeps it until the return, so the list the planner sees is
// the one rewritten. Replacements are made first, then removals, then additions, each on the image
// the step before left, and one write at the end carries them all. A board that cannot be found
// goes to gone and the rest of the change still goes ahead.
ChangeOutcome applyListChange(const std::string& listPath, const ChangePlanner& plan,
                              const ListAccess& access) {
  std::string error;
  std::optional<FileLock> lock;
  try {
    lock.emplace(listPath, access.waitForLock, error);  // any other throw leaves from here
  } catch (const LockWaitEnded& ended) {
    ChangeOutcome outcome = notSaved(listPath, ended.why, access);
    // Tells a wait that was called off from one that ran out of time; the list is unchanged in
    // both cases.
    outcome.stopped = ended.stopped;
    return outcome;
  }
  if (!lock->held()) return notSaved(listPath, error, access);
  std::string bytes;
  if (readListFile(listPath, bytes, error) == ReadResult::Failed) {
    return notSaved(listPath, error, access);
  }
  // Only with the lock held: another writer that comes through this function cannot have a
  // temporary in use now.
  removeStaleTemporaries(listPath);

  ChangeOutcome outcome;
  ListImage image = parseListFile(bytes);
  const ListChange change = plan(image);
  std::vector<BoardRecord> replacedLines;
  std::vector<BoardRecord> replacingLines;
  for (const BoardReplacement& replacement : change.replaced) {
    std::optional<size_t> found = findRecord(image, replacement.board, replacement.index);
    if (!found) {
      log(access, "board " + quoted(replacement.board.fields[0]) +
                      " was changed or deleted by another node first");
      outcome.gone.push_back(replacement.board);
      continue;
    }
    replacedLines.push_back(recordLines(image.records[*found]));
    replaceRecord(image, *found, replacement.with);
    // Read back from the image, not copied from the replacement, so the outcome has the lines as
    // the new file holds them. replacedLines and replacingLines grow together, so equal positions
    // are the before and after of one board.
    replacingLines.push_back(recordLines(image.records[*found]));
  }
  // Points into change.removed, which stays as it is until the function returns.
  std::vector<const BoardRecord*> removed;
  std::vector<BoardRecord> removedLines;
  for (const BoardRemoval& removal : change.removed) {
    std::optional<size_t> found = findRecord(image, removal.board, removal.index);
    if (!found) {
      log(access,
          "board " + quoted(removal.board.fields[0]) + " was already deleted by another node");
      outcome.gone.push_back(removal.board);
      continue;
    }
    // removedLines, removedFrom and removed grow together, so one position means the same board in
    // all three.
    removedLines.push_back(recordLines(image.records[*found]));
    // Taken before the erase, from the list as earlier removals left it. From A, B, C, removing B
    // notes A and C around it; removing C next notes A before it and leaves after unset.
    BoardNeighbours around;
    if (*found > 0) around.before = recordLines(image.records[*found - 1]);
    if (*found + 1 < image.records.size()) around.after = recordLines(image.records[*found + 1]);
    outcome.removedFrom.push_back(std::move(around));
    image.records.erase(image.records.begin() + static_cast<long>(*found));
    removed.push_back(&removal.board);
  }
  // The change was empty, or every board it named for replacing or removing was gone. Returning
  // here leaves the file unwritten, and gone still tells which boards were missed.
  if (removed.empty() && change.added.empty() && replacedLines.empty()) {
    outcome.result = ChangeOutcome::Result::NothingLeft;
    outcome.list = std::move(image);
    return outcome;
  }
  std::vector<BoardRecord> addedLines;
  for (size_t i = 0; i < change.added.size(); ++i) {
    // A position counts the boards this loop has already put in. With three records, two boards to
    // add and placedAt holding just 1, the first goes in at 1; the second gets PLACE_LAST, is
    // appended, and at becomes 4 so that its lines are read from the right record.
    size_t at = i < change.placedAt.size() ? change.placedAt[i] : PLACE_LAST;
    if (at >= image.records.size()) {
      appendRecord(image, change.added[i]);
      at = image.records.size() - 1;
    } else {
      insertRecord(image, change.added[i], at);
    }
    addedLines.push_back(recordLines(image.records[at]));
  }

  std::string content = serializeListFile(image);
  // Every reader, the door first, refuses a larger list: a change never makes one.
  if (content.size() > LIST_FILE_MAX_BYTES) {
    // notSaved starts a new outcome: the gone and removedFrom gathered above are not passed on,
    // and its list is read from the file, not taken from the edited image.
    return notSaved(listPath,
                    "the list would be too large: " + std::to_string(content.size()) +
                        " bytes, more than the " + std::to_string(LIST_FILE_MAX_BYTES >> 20) +
                        " MiB a list may hold",
                    access);
  }
  Replaced replaced = replaceFileAtomically(listPath, content, error, access.observer);
  if (replaced == Replaced::No) return notSaved(listPath, error, access);
  if (replaced == Replaced::NotFlushed) {
    // The new list is in place and every reader sees it: the change is saved.
    outcome.warning = error;
    log(access, "list file: warning: " + error +
                    " (the change is saved; a crash before the disk "
                    "catches up may still undo it)");
  }
  // The lines for boards changed, removed and added come only after the file is replaced, so a
  // change that failed is never logged as made.
  const KindWords& words = wordsFor(change.kind);
  for (const BoardRecord& board : replacingLines) {
    log(access, "changed board " + quoted(board.fields[0]));
  }
  for (const BoardRecord* board : removed) {
    log(access, std::string(words.removedWord) + " board " + quoted(board->fields[0]));
  }
  for (const BoardRecord& board : change.added) {
    log(access, std::string(words.addedWord) + " board " + quoted(board.fields[0]));
  }
  outcome.result = ChangeOutcome::Result::Saved;
  outcome.removedLines = std::move(removedLines);
  outcome.replacedLines = std::move(replacedLines);
  outcome.replacingLines = std::move(replacingLines);
  outcome.addedLines = std::move(addedLines);
  outcome.list = std::move(image);
  return outcome;
}

namespace {

// "30 s", "0.2 s".
std::string secondsText(int milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  // Adding 1000 and cutting the first digit keeps leading zeros: 1050 ms gives "1." and "050",
  // then "1.05 s" once the last zero is trimmed. The remainder is not zero here, so the trimming
  // stops at a digit.
  std::string text = std::to_string(milliseconds / 1000) + "." +
                     std::to_string(milliseconds % 1000 + 1000).substr(1);
  while (text.back() == '0') text.pop_back();
  return text + " s";
}

}  // namespace

// The time waited and whether the notice was shown live inside the returned function, so a
// ListAccess used for a second wait goes on from the first one's total. command is kept as a
// pointer and its text must outlive the result.
ListAccess commandListAccess(const char* command, int limitMs, std::function<bool()> stopped) {
  ListAccess access;
  access.waitForLock = [command, limitMs, stopped = std::move(stopped), waited = 0,
                        told = false](int milliseconds) mutable {
    if (stopped && stopped())
      throw LockWaitEnded{"stopped while waiting for the list's lock", true};
    // Checked before each sleep, so the wait can run over by part of a step: a limit of 500 with
    // steps of 200 sleeps three times, 600 in all, and the fourth call throws. A limit of 0 throws
    // without sleeping.
    if (waited >= limitMs) {
      throw LockWaitEnded{"the list stayed locked by another process for " + secondsText(limitMs),
                          false};
    }
    // Told once per ListAccess, and only when stderr is a terminal, so output sent to a file or
    // pipe does not get the notice.
    if (!told && isatty(STDERR_FILENO)) {
      std::fprintf(stderr,
                   "razized %s: waiting for the list's lock: another node or command is changing "
                   "it (at most %s)...\n",
                   command, secondsText(limitMs).c_str());
      told = true;
    }
    sleepMs(milliseconds);
    // Counts the time asked for, not time measured by a clock.
    waited += milliseconds;
  };
  return access;
}

// listPath is an output, set by resolveDataPath before the lock is tried. The planner is called
// under the lock with the boards of the list as it is then.
ChangeOutcome applyCommandChange(const std::string& dataDir, const char* command,
                                 const BoardsPlanner& plan, std::string& listPath, int lockWaitMs) {
  std::string error;
  if (!resolveDataPath(joinPath(dataDir, LIST_FILE_NAME), listPath, error)) {
    ChangeOutcome outcome;
    outcome.error = error;
    return outcome;
  }
  return applyListChange(
      listPath, [&](const ListImage& now) { return plan(wholeBoards(now)); },
      commandListAccess(command, lockWaitMs));
}

}  // namespace razized
