// A GoogleTest fixture for door tests: fresh door state, a bound scripted host, list-file helpers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boards/board_table.h"
#include "bytes.h"
#include "files/files.h"
#include "scripted_host.h"

namespace razized {

// Board n of a made-up directory, every field filled within its limits and distinct.
BoardRecord sampleBoard(int n);
// Boards 1 to count of sampleBoard.
std::vector<BoardRecord> sampleBoards(int count);
// The list-file text of these boards, each line ended with lineEnd.
std::string listFileText(const std::vector<BoardRecord>& boards, const std::string& lineEnd = "\n");
// The boards of list-file text, split as whole ten-line records (a short last record padded
// with ""): the test's own reading, to hold the program's against.
std::vector<BoardRecord> boardsInListText(const std::string& text);

// Watches a rewrite of the list file step by step: onStep runs before each step, and may stop
// the process there, slow the step down, or fail it (a result other than 0 is an errno value).
class StepWatch : public ReplaceObserver {
 public:
  explicit StepWatch(std::function<int(ReplaceStep)> onStep) : onStep_(std::move(onStep)) {}
  int beforeStep(ReplaceStep step) override { return onStep_(step); }

 private:
  std::function<int(ReplaceStep)> onStep_;
};

// Runs node(i) for each i below count, each in a child process of its own, all at once; a
// child ends with node's result. Returns their exit codes in order: 128 + the signal for a
// child that was killed, -1 where there was no child.
std::vector<int> runInChildren(int count, const std::function<int(int)>& node);

class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The list file in the host's directory.
  std::string listPath() const;
  void writeList(const std::string& bytes) const;
  void writeBoards(const std::vector<BoardRecord>& boards, const std::string& lineEnd = "\n") const;
  std::string readList() const;
  bool listExists() const;
  // Loads the table from the list file with no per-record drawing; fails the test on false.
  void loadList();
  // Writes count sample boards to the list file and loads them.
  void loadSampleBoards(int count);
  // The boards 1 to boardCount now in the table.
  std::vector<BoardRecord> tableBoards() const;
  // One whole run of the door on host, its rewrites seen by listObserver; the host is bound
  // again afterwards.
  RunEnd run();
  // Queues key steps: each step's bytes, then one poll that finds nothing.
  void steps(const std::vector<std::string>& keys);
  // Queues one add-form answer per text.
  void answers(const std::vector<std::string>& texts);
  // A mark for ScriptedHost::outputSince and the like: the number of events so far.
  size_t mark() const { return host.events().size(); }

  ScriptedHost host;
  ReplaceObserver* listObserver = nullptr;
};

}  // namespace razized
