// The checker against boards the tests start on loopback addresses: how each answer is
// classified, and the scheduling rules (jobs at once, one check per host, lookups that hang).
// Names are resolved by a fake resolver only; every address connected to is 127.0.0.x.
#include "check/checker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "test_boards.h"

namespace razized {
namespace {

using testing::Behaviour;
using testing::ClosedPort;
using testing::ConcurrencyMeter;
using testing::FakeResolver;
using testing::TestBoard;
using testing::UnansweredPort;

// Waits that only a broken checker or a stalled machine would reach.
constexpr int64_t GENEROUS_MICROS = 30'000'000;

class RecordingSink : public ResultSink {
 public:
  void started(const CheckTarget& target) override { started_.push_back(target.position); }
  void finished(const CheckResult& result) override {
    results_.push_back(result);
    if (onFinished) onFinished(result);
  }
  const CheckResult& of(int position) const {
    for (const CheckResult& r : results_) {
      if (r.position == position) return r;
    }
    throw std::out_of_range("no result for board " + std::to_string(position));
  }
  const std::vector<CheckResult>& results() const { return results_; }
  const std::vector<int>& started() const { return started_; }
  std::function<void(const CheckResult&)> onFinished;

 private:
  std::vector<CheckResult> results_;
  std::vector<int> started_;
};

std::vector<CheckTarget> targetsFor(const std::vector<std::string>& addresses) {
  std::vector<CheckTarget> targets;
  for (size_t i = 0; i < addresses.size(); ++i) {
    CheckTarget target;
    target.position = static_cast<int>(i + 1);
    target.board.fields[0] = "Board " + std::to_string(i + 1);
    target.board.fields[2] = addresses[i].substr(0, 15);
    target.addressField = addresses[i];
    targets.push_back(target);
  }
  return targets;
}

// Settings for boards that answer: the waits are long, and never reached when they do.
CheckSettings answering() {
  CheckSettings settings;
  settings.allowPrivate = true;
  settings.connectTimeoutMicros = GENEROUS_MICROS;
  settings.answerTimeoutMicros = GENEROUS_MICROS;
  return settings;
}

// Settings for boards that never answer: short waits, whose length does not change the outcome.
CheckSettings unanswering() {
  CheckSettings settings;
  settings.allowPrivate = true;
  settings.connectTimeoutMicros = 1'000'000;
  settings.answerTimeoutMicros = 500'000;
  return settings;
}

std::vector<CheckResult> check(const std::vector<std::string>& addresses,
                               const CheckSettings& settings,
                               std::shared_ptr<Resolver> resolver = nullptr) {
  if (!resolver) resolver = std::make_shared<FakeResolver>();
  RecordingSink sink;
  EXPECT_TRUE(runChecks(targetsFor(addresses), settings, resolver, sink));
  // In list order: checks under way at once end in any order.
  std::vector<CheckResult> results = sink.results();
  std::stable_sort(results.begin(), results.end(), [](const CheckResult& a, const CheckResult& b) {
    return a.position < b.position;
  });
  return results;
}

// The checker's own clock: time() reads the kernel's coarse clock, which may still be in the
// last second for a few milliseconds after system_clock has entered the next.
int64_t wallClockNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct AnswerCase {
  const char* name;
  Behaviour behaviour;
  const char* firstLine;
  const char* stopReason;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class BoardThatAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BoardThatAnswers, IsAnsweredWithItsFirstLine) {
  TestBoard board("127.0.0.11", GetParam().behaviour);
  int64_t before = wallClockNow();
  std::vector<CheckResult> results = check({board.hostPort()}, answering());
  ASSERT_EQ(results.size(), 1u);
  const CheckResult& r = results[0];
  EXPECT_EQ(r.outcome, CheckOutcome::Answered) << r.detail;
  EXPECT_EQ(r.firstLine, GetParam().firstLine);
  EXPECT_EQ(r.detail, GetParam().stopReason);
  EXPECT_EQ(r.host, "127.0.0.11");
  EXPECT_EQ(r.port, board.port());
  EXPECT_EQ(r.address, "127.0.0.11");
  EXPECT_GE(r.connectMicros, 0);
  EXPECT_GE(r.checkedAt, before);
  EXPECT_LE(r.checkedAt, wallClockNow());
  EXPECT_EQ(r.board.fields[0], "Board 1");
  EXPECT_EQ(board.connections(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardThatAnswers,
    ::testing::Values(
        AnswerCase{"BannerAtOnce", Behaviour::Banner, testing::TEST_BANNER_TEXT, ""},
        // The banner comes only once all four options are refused.
        AnswerCase{"TelnetFirst", Behaviour::TelnetFirst, testing::TEST_BANNER_TEXT, ""},
        // The banner comes only after the answer ESC [ 25 ; 80 R.
        AnswerCase{"AsksCursorPosition", Behaviour::AsksCursor, testing::TEST_BANNER_TEXT, ""},
        AnswerCase{"StartsCompression", Behaviour::Compresses, "Partial",
                   "began compressing its output unasked"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Checker, AnswersTheCursorRequestWith25By80) {
  TestBoard board("127.0.0.12", Behaviour::AsksCursor);
  check({board.hostPort()}, answering());
  EXPECT_NE(board.received().find("\x1b[25;80R"), std::string::npos);
}

// Each kind of board is checked its own way: SSH by its identification line, sending nothing;
// RLogin and raw by connecting; the port rule holds for every kind.
TEST(Checker, EachKindOfBoardIsCheckedItsOwnWay) {
  TestBoard ssh("127.0.0.20", Behaviour::Ssh);
  TestBoard telnetOnSsh("127.0.0.21", Behaviour::Banner);
  TestBoard rlogin("127.0.0.22", Behaviour::Silent);
  TestBoard raw("127.0.0.23", Behaviour::Silent);
  ClosedPort closed("127.0.0.24");
  std::vector<CheckResult> results =
      check({"ssh://" + ssh.hostPort(), "ssh://" + telnetOnSsh.hostPort(),
             "rlogin://" + rlogin.hostPort(), "raw://" + raw.hostPort(),
             "raw://" + closed.hostPort(), "ssh://127.0.0.20", "rlogin://127.0.0.22:21"},
            unanswering());
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[0].outcome, CheckOutcome::Answered);
  EXPECT_EQ(results[0].firstLine, testing::TEST_SSH_BANNER);
  EXPECT_EQ(ssh.received(), "");  // not a telnet refusal, not a cursor answer
  EXPECT_EQ(results[1].outcome, CheckOutcome::Silent);
  EXPECT_EQ(results[1].detail, "sent no SSH identification (\"SSH-...\")");
  EXPECT_EQ(results[1].firstLine, testing::TEST_BANNER_TEXT);
  EXPECT_EQ(results[2].outcome, CheckOutcome::Answered);
  EXPECT_EQ(results[2].detail, "connected");
  EXPECT_GE(results[2].connectMicros, 0);
  EXPECT_EQ(rlogin.connections(), 1);
  EXPECT_EQ(results[3].outcome, CheckOutcome::Answered);
  EXPECT_EQ(results[4].outcome, CheckOutcome::Refused);
  EXPECT_EQ(results[5].outcome, CheckOutcome::NotChecked);
  EXPECT_EQ(results[5].detail, "refused by policy: port 22");
  EXPECT_EQ(results[6].detail, "refused by policy: port 21");
}

TEST(Checker, BoardThatAcceptsAndSaysNothingIsSilent) {
  TestBoard board("127.0.0.13", Behaviour::Silent);
  std::vector<CheckResult> results = check({board.hostPort()}, unanswering());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, CheckOutcome::Silent);
  EXPECT_EQ(results[0].detail, "sent nothing within 0.5 s");
  EXPECT_EQ(results[0].address, "127.0.0.13");
  EXPECT_GE(results[0].connectMicros, 0);
  EXPECT_EQ(results[0].firstLine, "");
  EXPECT_EQ(board.connections(), 1);
}

TEST(Checker, ClosedPortIsRefused) {
  ClosedPort port("127.0.0.14");
  std::vector<CheckResult> results = check({port.hostPort()}, answering());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, CheckOutcome::Refused);
  EXPECT_EQ(results[0].detail, "connection refused");
  EXPECT_EQ(results[0].address, "127.0.0.14");
  EXPECT_LT(results[0].connectMicros, 0);
}

TEST(Checker, ConnectThatNeverCompletesTimesOut) {
  UnansweredPort port("127.0.0.15");
  ASSERT_TRUE(port.full()) << "the accept queue never filled, so a connect would not hang";
  std::vector<CheckResult> results = check({port.hostPort()}, unanswering());
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, CheckOutcome::TimedOut);
  EXPECT_EQ(results[0].detail, "no connection within 1 s");
  EXPECT_EQ(results[0].address, "127.0.0.15");
  EXPECT_LT(results[0].connectMicros, 0);
}

TEST(Checker, NamesThatDoNotResolve) {
  auto resolver = std::make_shared<FakeResolver>();
  resolver->fail("broken.test", "Temporary failure in name resolution");
  std::vector<CheckResult> results =
      check({"nowhere.test:2323", "broken.test"}, answering(), resolver);
  ASSERT_EQ(results.size(), 2u);
  // The two lookups run at once: their results come in either order.
  if (results[0].host != "nowhere.test") std::swap(results[0], results[1]);
  EXPECT_EQ(results[0].outcome, CheckOutcome::NoSuchHost);
  EXPECT_EQ(results[0].detail, "Name or service not known");
  EXPECT_EQ(results[0].host, "nowhere.test");
  EXPECT_EQ(results[0].address, "");
  EXPECT_EQ(results[1].host, "broken.test");
  EXPECT_EQ(results[1].outcome, CheckOutcome::Unreachable);
  EXPECT_EQ(results[1].detail, "name lookup failed: Temporary failure in name resolution");
}

TEST(Checker, BoardsWithoutAnAddressAreReportedFirstAndNeverStarted) {
  TestBoard board("127.0.0.16", Behaviour::Banner);
  auto resolver = std::make_shared<FakeResolver>();
  RecordingSink sink;
  ASSERT_TRUE(runChecks(targetsFor({board.hostPort(), "555-555-0142", "", "127.0.0.16:22"}),
                        answering(), resolver, sink));
  ASSERT_EQ(sink.results().size(), 4u);
  EXPECT_EQ(sink.results()[0].position, 2);
  EXPECT_EQ(sink.of(2).outcome, CheckOutcome::NotChecked);
  EXPECT_EQ(sink.of(2).detail, "a phone number");
  EXPECT_EQ(sink.of(3).detail, "no address");
  // The port rule holds with allowPrivate, before any lookup.
  EXPECT_EQ(sink.of(4).outcome, CheckOutcome::NotChecked);
  EXPECT_EQ(sink.of(4).detail, "refused by policy: port 22");
  EXPECT_EQ(sink.of(4).port, 22);
  EXPECT_EQ(sink.of(1).outcome, CheckOutcome::Answered);
  EXPECT_EQ(sink.started(), std::vector<int>{1});
  EXPECT_EQ(resolver->asked(), std::vector<std::string>{"127.0.0.16"});
}

TEST(Checker, LoopbackIsRefusedWithoutAllowPrivate) {
  TestBoard board("127.0.0.17", Behaviour::Banner);
  auto resolver = std::make_shared<FakeResolver>();
  resolver->add("loop.test", "127.0.0.17");
  CheckSettings settings = answering();
  settings.allowPrivate = false;
  std::vector<CheckResult> results =
      check({board.hostPort(), "loop.test:" + std::to_string(board.port())}, settings, resolver);
  ASSERT_EQ(results.size(), 2u);
  for (const CheckResult& r : results) {
    EXPECT_EQ(r.outcome, CheckOutcome::NotChecked);
    EXPECT_EQ(r.detail, "refused by policy: loopback address");
    EXPECT_EQ(r.address, "127.0.0.17");
    EXPECT_TRUE(r.privateRefused);
  }
  EXPECT_EQ(board.connections(), 0);
}

TEST(Checker, NeverTwoChecksToOneHostAtOnce) {
  auto meter = std::make_shared<ConcurrencyMeter>();
  TestBoard twice("127.0.0.2", Behaviour::Silent, meter);
  TestBoard shared("127.0.0.3", Behaviour::Silent, meter);
  std::vector<std::unique_ptr<TestBoard>> others;
  for (const char* address : {"127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
    others.push_back(std::make_unique<TestBoard>(address, Behaviour::Silent, meter));
  }
  auto resolver = std::make_shared<FakeResolver>();
  // Two names for one address count as one host too.
  resolver->add("one.test", "127.0.0.3");
  resolver->add("two.test", "127.0.0.3");
  std::string sharedPort = std::to_string(shared.port());
  std::vector<std::string> addresses = {twice.hostPort(), "telnet://" + twice.hostPort(),
                                        "one.test:" + sharedPort, "TWO.test " + sharedPort};
  for (const auto& board : others) addresses.push_back(board->hostPort());

  std::vector<CheckResult> results = check(addresses, unanswering(), resolver);
  ASSERT_EQ(results.size(), addresses.size());
  for (const CheckResult& r : results) EXPECT_EQ(r.outcome, CheckOutcome::Silent) << r.position;
  EXPECT_EQ(twice.connections(), 2);
  EXPECT_EQ(twice.peakConcurrent(), 1);
  EXPECT_EQ(shared.connections(), 2);
  EXPECT_EQ(shared.peakConcurrent(), 1);
  // Other hosts were checked beside them.
  EXPECT_GE(meter->peak(), 2);
  // Each name was looked up once, and never again for the connect.
  std::vector<std::string> asked = resolver->asked();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "one.test"), 1);
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "TWO.test"), 1);
}

TEST(Checker, ABoardWhoseHostIsBusyLeavesItsPlaceToTheNext) {
  TestBoard busy("127.0.0.7", Behaviour::Silent);
  TestBoard other("127.0.0.8", Behaviour::Silent);
  RecordingSink sink;
  CheckSettings settings = unanswering();
  settings.jobs = 2;
  ASSERT_TRUE(runChecks(targetsFor({busy.hostPort(), busy.hostPort(), other.hostPort()}), settings,
                        std::make_shared<FakeResolver>(), sink));
  // Board 2 waits for board 1 without holding the second place: board 3 starts first.
  EXPECT_EQ(sink.started(), (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(busy.peakConcurrent(), 1);
}

TEST(Checker, AtMostJobsChecksAtOnce) {
  auto meter = std::make_shared<ConcurrencyMeter>();
  std::vector<std::unique_ptr<TestBoard>> boards;
  std::vector<std::string> addresses;
  for (int i = 0; i < 6; ++i) {
    boards.push_back(
        std::make_unique<TestBoard>("127.0.0." + std::to_string(20 + i), Behaviour::Silent, meter));
    addresses.push_back(boards.back()->hostPort());
  }
  CheckSettings settings = unanswering();
  settings.jobs = 2;
  std::vector<CheckResult> results = check(addresses, settings);
  ASSERT_EQ(results.size(), 6u);
  for (const auto& board : boards) EXPECT_EQ(board->connections(), 1);
  EXPECT_LE(meter->peak(), 2);
}

TEST(Checker, AHangingLookupHoldsUpNoOtherBoard) {
  std::vector<std::unique_ptr<TestBoard>> boards;
  for (const char* address : {"127.0.0.31", "127.0.0.32", "127.0.0.33", "127.0.0.34"}) {
    boards.push_back(std::make_unique<TestBoard>(address, Behaviour::Banner));
  }
  auto resolver = std::make_shared<FakeResolver>();
  resolver->hang("slow.test", "127.0.0.31");
  std::vector<std::string> addresses = {"slow.test:" + std::to_string(boards[0]->port())};
  for (size_t i = 1; i < boards.size(); ++i) addresses.push_back(boards[i]->hostPort());

  // The slow lookup answers only once the three others have finished: the run can end at all
  // only if they did not wait for it. A watchdog lets it go in the end so that a broken
  // checker fails the test instead of hanging it.
  RecordingSink sink;
  sink.onFinished = [&](const CheckResult&) {
    if (sink.results().size() == 3) resolver->release();
  };
  std::promise<void> ran;
  std::thread watchdog([resolver, done = ran.get_future()] {
    done.wait_for(std::chrono::seconds(20));
    resolver->release();
  });
  CheckSettings settings = answering();
  settings.jobs = 2;
  bool complete = runChecks(targetsFor(addresses), settings, resolver, sink);
  ran.set_value();
  watchdog.join();
  ASSERT_TRUE(complete);
  ASSERT_EQ(sink.results().size(), 4u);
  EXPECT_EQ(sink.results().back().position, 1);
  for (const CheckResult& r : sink.results()) {
    EXPECT_EQ(r.outcome, CheckOutcome::Answered) << r.position << ": " << r.detail;
  }
}

TEST(Checker, ALookupThatOutlastsTheConnectTimeTimesOut) {
  auto resolver = std::make_shared<FakeResolver>();
  resolver->hang("stuck.test", "127.0.0.35");
  CheckSettings settings = unanswering();
  settings.connectTimeoutMicros = 500'000;
  std::vector<CheckResult> results = check({"stuck.test"}, settings, resolver);
  resolver->release();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, CheckOutcome::TimedOut);
  EXPECT_EQ(results[0].detail, "no answer from the name lookup within 0.5 s");
  EXPECT_EQ(results[0].address, "");
}

TEST(Checker, StopsWhenTheStopDescriptorIsReadable) {
  TestBoard board("127.0.0.36", Behaviour::Silent);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
  RecordingSink sink;
  CheckSettings settings = answering();
  EXPECT_FALSE(runChecks(targetsFor({board.hostPort(), "555-555-0142"}), settings,
                         std::make_shared<FakeResolver>(), sink, pipeFds[0]));
  // The board that needs no connection is reported; the one under way is dropped.
  ASSERT_EQ(sink.results().size(), 1u);
  EXPECT_EQ(sink.results()[0].position, 2);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
}  // namespace razized
