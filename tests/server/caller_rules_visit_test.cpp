// The sysop's choices for callers on the real program, each in a local visit, under a BBS (a
// drop file and --stdio, in a pty) and under serve (a telnet caller): --find, --delete,
// --add and --sysop.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "door_steps.h"
#include "serve_harness.h"

namespace razized {
namespace {

using namespace e2e;

enum class Way { Local, Bbs, Serve };

// One visit, whichever way the caller comes.
class RulesVisit {
 public:
  RulesVisit(Way way, const DoorData& data, const std::vector<std::string>& rules) {
    StartOptions options;
    switch (way) {
      case Way::Local:
        options.args = {"--local"};
        break;
      case Way::Bbs: {
        // The BBS's caller "Alice Smith", on the door's standard input and output.
        std::string drop = data.dir.path() + "/DOOR32.SYS";
        writeFile(drop, door32("0", "0", "Alice Smith", "30", "2"));
        options.args = {"-D", drop, "--stdio"};
        break;
      }
      case Way::Serve: {
        std::vector<std::string> serve = {"--port", "0",      "--charset",
                                          "cp437",  "--data", data.dir.path()};
        serve.insert(serve.end(), rules.begin(), rules.end());
        server_ = ServerProcess::binary(serve, data.log());
        if (server_) caller_ = std::make_unique<Caller>(server_->port(), CallerTerminal::Cp437);
        return;
      }
    }
    for (const std::string& arg : data.args()) options.args.push_back(arg);
    options.args.insert(options.args.end(), rules.begin(), rules.end());
    door_ = DoorProcess::inPty(options);
  }
  ~RulesVisit() {
    if (server_) server_->signal(SIGTERM);
  }

  bool started() const { return door_ || caller_; }
  const VtScreen& screen() const { return door_ ? door_->screen() : caller_->screen(); }
  void send(const std::string& keys) { door_ ? door_->send(keys) : caller_->send(keys); }
  bool waitFor(const std::function<bool(const VtScreen&)>& condition) {
    return door_ ? door_->waitFor(condition, SCREEN_MS) : caller_->waitFor(condition, SCREEN_MS);
  }
  // Sends keys and waits for the screen they lead to.
  bool press(const std::string& keys, const std::function<bool(const VtScreen&)>& then) {
    send(keys);
    return waitFor(then);
  }

 private:
  std::unique_ptr<DoorProcess> door_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<Caller> caller_;
};

struct RulesCase {
  const char* name;
  Way way;
  std::vector<std::string> rules;
  enum Action { Find, Delete, Add } action;
  std::string expected;  // what row 24 (or the list's first row) then shows
};

void PrintTo(const RulesCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string NOT_THEIRS = "Only the sysop or the caller who added this board can delete it.";
const std::string SYSOP_ONLY = "Only the sysop deletes boards from this list.";
const std::string ADD_CLOSED = "The sysop keeps this list: please ask the sysop to add your board.";
const std::string DELETED = "deleted";  // Alpha BBS left the list: Beta BBS is on row 5
const std::string FORM = "form";        // the add form opened

class CallerRules : public ::testing::TestWithParam<RulesCase> {};

TEST_P(CallerRules, DoWhatTheSysopChose) {
  const RulesCase& c = GetParam();
  DoorData data;
  std::string list = data.listText();
  RulesVisit visit(c.way, data, c.rules);
  ASSERT_TRUE(visit.started());
  ASSERT_TRUE(visit.waitFor([](const VtScreen& s) {
    return atMenu(s) && listShows(s, 7, "Gamma");
  })) << visit.screen().text();
  switch (c.action) {
    case RulesCase::Find:
      ASSERT_TRUE(visit.press(RIGHT, pickerOnRow(2, 5))) << visit.screen().text();
      EXPECT_TRUE(visit.press("g", [](const VtScreen& s) {
        return pickerOn(s, 2, 7) && rowHas(s, 24, "Find: g");
      })) << visit.screen().text();
      return;
    case RulesCase::Delete:
      ASSERT_TRUE(visit.press(RIGHT, pickerOnRow(2, 5)));
      ASSERT_TRUE(visit.press(RIGHT, barOn(3)));
      ASSERT_TRUE(visit.press(RIGHT, pickerOnRow(4, 5)));
      if (c.expected == DELETED) {
        EXPECT_TRUE(visit.press(ENTER, [](const VtScreen& s) { return listShows(s, 5, "Beta"); }))
            << visit.screen().text();
        EXPECT_NE(data.listText(), list);
        return;
      }
      EXPECT_TRUE(visit.press(ENTER, [&](const VtScreen& s) { return rowHas(s, 24, c.expected); }))
          << visit.screen().text();
      // Two seconds later the row is clear, the picker still open, the list as it was.
      EXPECT_TRUE(visit.waitFor([](const VtScreen& s) {
        return s.rowText(24).find("sysop") == std::string::npos && pickerOn(s, 4, 5);
      })) << visit.screen().text();
      EXPECT_EQ(data.listText(), list);
      return;
    case RulesCase::Add:
      ASSERT_TRUE(visit.press(RIGHT, pickerOnRow(2, 5)));
      ASSERT_TRUE(visit.press(RIGHT, barOn(3)));
      if (c.expected == FORM) {
        EXPECT_TRUE(visit.press(ENTER, addFormReady)) << visit.screen().text();
        return;
      }
      EXPECT_TRUE(visit.press(ENTER, [&](const VtScreen& s) { return rowHas(s, 24, c.expected); }))
          << visit.screen().text();
      EXPECT_EQ(data.listText(), list);
      return;
  }
}

using A = RulesCase::Action;
INSTANTIATE_TEST_SUITE_P(
    Ways, CallerRules,
    ::testing::Values(
        RulesCase{"find_local", Way::Local, {"--find"}, A::Find, ""},
        RulesCase{"find_bbs", Way::Bbs, {"--find"}, A::Find, ""},
        RulesCase{"find_serve", Way::Serve, {"--find"}, A::Find, ""},
        // The list's boards are older than its history: the sysop's.
        RulesCase{
            "delete_own_local_is_the_sysop", Way::Local, {"--delete", "own"}, A::Delete, DELETED},
        RulesCase{"delete_own_bbs", Way::Bbs, {"--delete", "own"}, A::Delete, NOT_THEIRS},
        RulesCase{"delete_own_serve", Way::Serve, {"--delete", "own"}, A::Delete, NOT_THEIRS},
        RulesCase{"delete_none_bbs", Way::Bbs, {"--delete", "none"}, A::Delete, SYSOP_ONLY},
        RulesCase{"add_no_local_is_the_sysop", Way::Local, {"--add", "no"}, A::Add, FORM},
        RulesCase{"add_no_bbs", Way::Bbs, {"--add", "no"}, A::Add, ADD_CLOSED},
        RulesCase{"add_no_serve", Way::Serve, {"--add", "no"}, A::Add, ADD_CLOSED},
        RulesCase{"sysop_named_bbs_deletes",
                  Way::Bbs,
                  {"--delete", "none", "--sysop", "alice SMITH"},
                  A::Delete,
                  DELETED},
        RulesCase{"sysop_named_bbs_adds",
                  Way::Bbs,
                  {"--add", "no", "--sysop", "ALICE smith"},
                  A::Add,
                  FORM},
        RulesCase{"sysop_local_deletes",
                  Way::Local,
                  {"--delete", "none", "--sysop", "Someone"},
                  A::Delete,
                  DELETED},
        // Callers of serve have no name: none is the sysop.
        RulesCase{"sysop_serve_names_nobody",
                  Way::Serve,
                  {"--delete", "none", "--sysop", "x"},
                  A::Delete,
                  SYSOP_ONLY}),
    [](const ::testing::TestParamInfo<RulesCase>& param) { return std::string(param.param.name); });

// Under a BBS the caller's own board is theirs to delete: added, then deleted, in one visit.
TEST(CallerRulesOwn, ABoardTheCallerAddedIsTheirsToDelete) {
  DoorData data;
  RulesVisit visit(Way::Bbs, data, {"--delete", "own"});
  ASSERT_TRUE(visit.waitFor(atMenu));
  ASSERT_TRUE(visit.press(RIGHT, pickerOnRow(2, 5)));
  ASSERT_TRUE(visit.press(RIGHT, barOn(3)));
  ASSERT_TRUE(visit.press(ENTER, addFormReady));
  ASSERT_TRUE(visit.press(DELTA_TYPED, [](const VtScreen& s) { return listShows(s, 8, "Delta"); }))
      << visit.screen().text();
  ASSERT_TRUE(visit.press(RIGHT, pickerOnRow(4, 5)));
  ASSERT_TRUE(visit.press(DOWN + DOWN + DOWN, pickerOnRow(4, 8)));
  EXPECT_TRUE(visit.press(ENTER, [](const VtScreen& s) {
    return atMenu(s) && !screenHas(s, "Delta") && listShows(s, 7, "Gamma");
  })) << visit.screen().text();
  EXPECT_EQ(data.listText(), sampleList());
}

}  // namespace
}  // namespace razized
