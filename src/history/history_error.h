// Why the history could not do what was asked: a value the caller logs or reports, never thrown
// at it.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace razized {

enum class HistoryFailure {
  Unavailable,  // razized.db cannot be opened or created (no permission, no such directory)
  ReadOnly,     // it can be read but not written
  Damaged,      // not a database, damaged, or a database that is no razized history
  TooNew,       // written by a newer razized, whose schema this version does not know
  Busy,         // another process held it locked for longer than this use may wait
  Full,         // the disk, or the file size this process may write, is full
  Refused,      // a restore of an ID that names no deleted or pruned board, or one restored
  Failed,       // anything else
};

// Inside the history's own code it is thrown, and turned back into a value at its edge.
struct HistoryError : std::exception {
  HistoryError(HistoryFailure why, std::string text) : failure(why), message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }

  HistoryFailure failure;
  std::string message;  // for a log or a sysop: the file, what went wrong, what to do about it
};

// A result or the error that stood in its way.
template <class T>
struct HistoryResult {
  T value{};
  std::optional<HistoryError> error;

  bool ok() const { return !error; }
  static HistoryResult failed(HistoryError e) {
    HistoryResult result;
    result.error = std::move(e);
    return result;
  }
};

}  // namespace razized
