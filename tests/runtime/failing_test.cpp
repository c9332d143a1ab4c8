// One way to fail: an impossible state says why (standard error and the log) and aborts; what a
// command throws meets one top-level catch that says why and ends with the command's code.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "boards/board_table.h"
#include "boards/list_file.h"
#include "door/door.h"
#include "door_fixture.h"
#include "exits/exit_codes.h"
#include "fatal/fatal.h"
#include "files/files.h"
#include "host/host.h"
#include "runtime/input_queue.h"
#include "temp_dir.h"

namespace razized {
namespace {

TEST(FatalDeathTest, SaysWhyOnStandardErrorAndInTheLogThenAborts) {
  TempDir dir;
  std::string logPath = dir.file("log");
  EXPECT_DEATH(
      {
        FatalLog log([&](std::string_view line) {
          std::FILE* file = std::fopen(logPath.c_str(), "w");
          std::fprintf(file, "%.*s\n", static_cast<int>(line.size()), line.data());
          std::fclose(file);
        });
        fatal("the table holds what it cannot");
      },
      "razized: fatal: the table holds what it cannot");
  std::string logged, error;
  ASSERT_EQ(readWholeFile(logPath, logged, error), ReadResult::Ok) << error;
  EXPECT_EQ(logged, "fatal: the table holds what it cannot\n");
}

// States the code rules out: each one ends the program, saying which.
struct ImpossibleCase {
  const char* name;
  std::function<void()> reach;
  const char* says;
};

void PrintTo(const ImpossibleCase& c, std::ostream* os) {
  *os << c.name;
}

class ImpossibleStateDeathTest : public ::testing::TestWithParam<ImpossibleCase> {};

TEST_P(ImpossibleStateDeathTest, EndsTheProgramSayingWhy) {
  EXPECT_DEATH(GetParam().reach(), GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(
    States, ImpossibleStateDeathTest,
    ::testing::Values(
        ImpossibleCase{"NoHostBound",
                       [] {
                         bindHost(nullptr);
                         hostPeekKey();
                       },
                       "razized: fatal: a host service was called with no host bound"},
        ImpossibleCase{"FieldZero", [] { (void)fieldInfo(0); }, "fatal: field 0 asked for"},
        ImpossibleCase{"FieldEleven", [] { (void)fieldInfo(FIELD_COUNT + 1); },
                       "fatal: field 11 asked for"},
        ImpossibleCase{"FirstByteOfAnEmptyQueue", [] { (void)InputQueue().front(); },
                       "fatal: the first byte of an empty input queue"},
        ImpossibleCase{"DropMoreThanWaits",
                       [] {
                         InputQueue queue;
                         queue.push("ab");
                         queue.drop(3);
                       },
                       "fatal: more bytes dropped than the input queue holds"}),
    [](const auto& p) { return std::string(p.param.name); });

// A change the door never made on its table cannot be undone there: when the list cannot even
// be read after a failed save, the door would put back what it does not hold.
using UndoDeathTest = DoorTest;

TEST_F(UndoDeathTest, AnAddedBoardTheTableNeverHeldIsAFault) {
  StepWatch failAndHideTheList([this](ReplaceStep step) {
    if (step != ReplaceStep::Write) return 0;
    std::remove(listPath().c_str());
    return ENOSPC;
  });
  resetDoorState(&failAndHideTheList);
  writeBoards({});
  loadList();
  ASSERT_EQ(boardCount, 0);
  ASSERT_EQ(boardFilePath, listPath());
  EXPECT_DEATH(saveListChange(boardAdded(sampleBoard(1))),
               "fatal: undoing an added board: the table holds no board");
}

// What a command throws: said on standard error, and the command's failure code.
struct ThrownCase {
  const char* name;
  ProgramCommand command;
  std::function<int()> run;
  int code;
  std::string says;
};

void PrintTo(const ThrownCase& c, std::ostream* os) {
  *os << c.name;
}

class TopLevelCatch : public ::testing::TestWithParam<ThrownCase> {};

TEST_P(TopLevelCatch, SaysWhyAndEndsWithTheCommandsCode) {
  const ThrownCase& c = GetParam();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(runGuarded(c.command, c.run, err), c.code);
  std::rewind(err);
  char text[256] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, err);
  std::fclose(err);
  EXPECT_EQ(std::string(text, n), c.says);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TopLevelCatch,
    ::testing::Values(ThrownCase{"ListOutOfMemory", ProgramCommand::List,
                                 []() -> int { throw std::bad_alloc(); }, EXIT_FAILED,
                                 "razized: failed: std::bad_alloc\n"},
                      ThrownCase{"HistoryFault", ProgramCommand::History,
                                 []() -> int { throw std::logic_error("a plan of no board"); },
                                 EXIT_FAILED, "razized: failed: a plan of no board\n"},
                      ThrownCase{"VisitFault", ProgramCommand::Visit,
                                 []() -> int { throw RunEnded(RunEnd::HungUp); }, EXIT_HOST_FAILED,
                                 "razized: failed: the caller hung up\n"},
                      ThrownCase{"NoKnownKind", ProgramCommand::Check, []() -> int { throw 7; },
                                 EXIT_FAILED, "razized: failed: an exception of no known kind\n"},
                      ThrownCase{"NothingThrown", ProgramCommand::Restore,
                                 [] { return int{EXIT_REFUSED}; }, EXIT_REFUSED, ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace razized
