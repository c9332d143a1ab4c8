// The real program's server end to end: callers on loopback telnet add and delete boards.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "charset/charset.h"
#include "harness.h"
#include "history/history.h"
#include "loopback_board.h"
#include "screen_states.h"
#include "serve_harness.h"

namespace razized {
namespace {

// Where the add form asks for each field.
constexpr std::array<std::pair<int, int>, 10> FORM_PLACES = {{{19, 11},
                                                              {19, 12},
                                                              {19, 13},
                                                              {19, 14},
                                                              {55, 11},
                                                              {55, 12},
                                                              {55, 13},
                                                              {55, 14},
                                                              {19, 16},
                                                              {19, 17}}};

// Text of the built-in add form's backdrop.
constexpr const char* FORM_MARK = "Leave the board name empty";

using Record = std::array<std::string, 10>;

// A board whose every field is within what the form takes and the file keeps.
Record boardNamed(const std::string& name, int n) {
  std::string k = std::to_string(n);
  return {name,         k.substr(0, 2), "555-01" + k, "33600",     "Mystic",
          "Sysop " + k, "Town " + k,    "24h",        "note " + k, "more " + k};
}

std::string fileText(const std::vector<Record>& records) {
  std::string text;
  for (const Record& r : records) {
    for (const std::string& field : r) text += field + "\n";
  }
  return text;
}

// The list file as records; false when it is not whole ten-line records.
bool parseList(const std::string& text, std::vector<Record>& records, std::string& why) {
  records.clear();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      why = "last line has no line end";
      return false;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() % 10 != 0) {
    why = std::to_string(lines.size()) + " lines";
    return false;
  }
  for (size_t i = 0; i < lines.size(); i += 10) {
    Record r;
    std::copy(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(i) + 10,
              r.begin());
    records.push_back(r);
  }
  return true;
}

std::vector<Record> sorted(std::vector<Record> records) {
  std::sort(records.begin(), records.end());
  return records;
}

// What the server said to a call before it hung up; nullopt when it kept the call 5 s.
std::optional<std::string> turnedAway(uint16_t port) {
  auto call = TelnetClient::connectLoopback(port);
  bool closed = eventually(
      [&] {
        call->poll(20);
        return call->closed();
      },
      5000);
  if (!closed) return std::nullopt;
  return call->received();
}

// Drives one caller through the door; each step returns false and says why when it fails.
class Visit {
 public:
  Visit(uint16_t port, CallerTerminal terminal = CallerTerminal::Cp437) : caller_(port, terminal) {}

  Caller& caller() { return caller_; }
  const std::string& failure() const { return failure_; }
  void send(std::string_view keys) { caller_.send(keys); }

  bool reachMenu() {
    return check(caller_.waitFor([](const VtScreen& s) { return selectedItem(s) == 1; }),
                 "the menu never came");
  }

  // Moves the bar to item; a picker that opens on the way is left with left or right (both
  // the menu and the picker take them).
  bool select(int item) {
    for (int step = 0; step < 8; ++step) {
      int now = selectedItem(caller_.screen());
      if (now == item) return true;
      if (now == 0) return check(false, "no menu bar on the screen");
      caller_.send(now < item ? RIGHT : LEFT);
      caller_.waitFor([&](const VtScreen& s) {
        int next = selectedItem(s);
        return next != 0 && next != now;
      });
    }
    return check(false, "cannot select item " + std::to_string(item));
  }

  // Adds a board through the form; with typeFields < 10 it hangs up after that many fields.
  bool addBoard(const Record& board, int typeFields = 10) {
    if (!select(3)) return false;
    caller_.send(ENTER);
    for (int i = 0; i < typeFields; ++i) {
      auto [col, row] = FORM_PLACES[static_cast<size_t>(i)];
      if (!check(caller_.waitFor([&](const VtScreen& s) {
            return s.cursor() == std::make_pair(col, row) &&
                   s.text().find(FORM_MARK) != std::string::npos;
          }),
                 "field " + std::to_string(i + 1) + " was not asked")) {
        return false;
      }
      caller_.send(board[static_cast<size_t>(i)] + ENTER);
    }
    if (typeFields < 10) return true;
    return check(caller_.waitFor([](const VtScreen& s) {
      return selectedItem(s) == 3 && s.text().find(FORM_MARK) == std::string::npos;
    }),
                 "no menu after adding " + board[0]);
  }

  // Deletes the board of that name, finding it with the picker.
  bool deleteBoard(const std::string& name) {
    if (!select(4)) return false;
    std::string direction = DOWN;
    bool turned = false;
    for (int step = 0; step < 400; ++step) {
      if (!check(caller_.waitFor([](const VtScreen& s) { return highlightedRow(s) != 0; }),
                 "the picker shows no board")) {
        return false;
      }
      int row = highlightedRow(caller_.screen());
      std::string here = cellsText(caller_.screen(), 3, row, 25);
      if (here == name) {
        caller_.send(ENTER);
        return check(caller_.waitFor([](const VtScreen& s) { return selectedItem(s) == 1; }),
                     "no menu after deleting " + name);
      }
      caller_.send(direction);
      bool moved = caller_.waitFor(
          [&](const VtScreen& s) {
            int r = highlightedRow(s);
            return r != 0 && (r != row || cellsText(s, 3, r, 25) != here);
          },
          1500);
      if (!moved) {
        if (turned) return check(false, name + " is not in the list");
        direction = UP;
        turned = true;
      }
    }
    return check(false, "gave up looking for " + name);
  }

  bool leave() {
    if (!select(1)) return false;
    caller_.send(ENTER);
    return check(caller_.waitClosed(15000), "the door did not end after the credits");
  }

 private:
  bool check(bool ok, const std::string& why) {
    if (!ok && failure_.empty()) failure_ = why + "; screen:\n" + caller_.screen().text();
    return ok;
  }

  Caller caller_;
  std::string failure_;
};

class ServeDoorTest : public ::testing::Test {
 protected:
  void seed(const std::vector<Record>& boards) { writeFile(listPath(), fileText(boards)); }

  void start(int maxNodes, std::vector<std::string> extra = {}) {
    // Every caller here calls from 127.0.0.1: no limit per address.
    std::vector<std::string> args{
        "--port", "0",         "--max-nodes",       std::to_string(maxNodes),
        "--data", dir_.path(), "--max-per-address", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = ServerProcess::binary(args, dir_.file("server.log"));
    ASSERT_TRUE(server_) << readFile(dir_.file("server.log"))
                         << readFile(dir_.file("server.log.stderr"));
  }

  std::string listPath() const { return dir_.file("RAZIZED.DAT"); }

  std::vector<Record> listRecords() {
    std::vector<Record> records;
    std::string why;
    std::string text = readFile(listPath());
    EXPECT_TRUE(parseList(text, records, why)) << "the list file is not whole: " << why;
    return records;
  }

  void stopServer() {
    server_->signal(SIGTERM);
    EXPECT_EQ(server_->waitExit(10000), 0) << server_->log();
  }

  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServeDoorTest, ManyCallersAtOnceAddAndDeleteAndTheListHoldsExactlyTheirBoards) {
  constexpr int CALLERS = 16;
  std::vector<Record> seeds = {boardNamed("Seed One", 1), boardNamed("Seed Two", 2)};
  seed(seeds);
  start(CALLERS);

  std::vector<std::string> failures(CALLERS);
  std::vector<std::thread> threads;
  for (int i = 0; i < CALLERS; ++i) {
    threads.emplace_back([&, i] {
      try {
        Visit visit(server_->port(), i % 2 ? CallerTerminal::Utf8 : CallerTerminal::Cp437);
        std::string tag = (i < 10 ? "0" : "") + std::to_string(i);
        bool ok = visit.reachMenu() && visit.addBoard(boardNamed("Gone " + tag, 100 + i)) &&
                  visit.addBoard(boardNamed("Kept " + tag, 200 + i)) &&
                  visit.deleteBoard("Gone " + tag) && visit.leave();
        if (!ok) failures[static_cast<size_t>(i)] = visit.failure();
      } catch (const std::exception& e) {
        failures[static_cast<size_t>(i)] = e.what();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < CALLERS; ++i) {
    EXPECT_EQ(failures[static_cast<size_t>(i)], "") << "caller " << i;
  }

  std::vector<Record> expected = seeds;
  for (int i = 0; i < CALLERS; ++i) {
    std::string tag = (i < 10 ? "0" : "") + std::to_string(i);
    expected.push_back(boardNamed("Kept " + tag, 200 + i));
  }
  EXPECT_EQ(sorted(listRecords()), sorted(expected));
  ASSERT_TRUE(server_->waitForLog("(left through the menu)", 5000, CALLERS)) << server_->log();
  stopServer();
}

// The node process serving a caller, from the server's log line for its call.
pid_t nodeProcess(const ServerProcess& server, const TelnetClient& client) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(client.fd(), reinterpret_cast<sockaddr*>(&address), &length);
  std::string marker =
      "call from 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + ", process ";
  pid_t pid = 0;
  eventually(
      [&] {
        std::string log = server.log();
        size_t at = log.find(marker);
        if (at == std::string::npos) return false;
        pid = static_cast<pid_t>(std::stol(log.substr(at + marker.size())));
        return true;
      },
      5000);
  return pid;
}

// Watches the data directory and kills a node as soon as its rewrite of the list begins.
class RewriteKiller {
 public:
  explicit RewriteKiller(const std::string& dir) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    inotify_add_watch(fd_, dir.c_str(), IN_CREATE | IN_MODIFY);
  }
  ~RewriteKiller() { close(fd_); }
  RewriteKiller(const RewriteKiller&) = delete;
  RewriteKiller& operator=(const RewriteKiller&) = delete;

  // Forgets the events seen so far.
  void drain() {
    char buffer[4096];
    while (read(fd_, buffer, sizeof buffer) > 0) {
    }
  }

  // Waits for the temporary list file to be created (or first written, with onWrite) and kills
  // pid at once. True when it saw that and sent the kill.
  bool killOn(pid_t pid, bool onWrite, int timeoutMs) {
    if (pid <= 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    alignas(inotify_event) char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        std::string name = event->len ? event->name : "";
        bool wanted = onWrite ? (event->mask & IN_MODIFY) : (event->mask & IN_CREATE);
        if (wanted && name.rfind("RAZIZED.DAT.tmp", 0) == 0) {
          kill(pid, SIGKILL);
          return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int fd_;
};

TEST_F(ServeDoorTest, AHangUpInTheFormAndNodesKilledMidRewriteLoseNoCompletedChange) {
  std::vector<Record> seeds = {boardNamed("Seed One", 1), boardNamed("Seed Two", 2)};
  seed(seeds);
  start(4);
  std::vector<Record> completed = seeds;
  std::vector<Record> maybe;

  {
    Visit quitter(server_->port());
    ASSERT_TRUE(quitter.reachMenu() && quitter.addBoard(boardNamed("Half Typed", 3), 4))
        << quitter.failure();
    quitter.caller().hangUp();
    ASSERT_TRUE(server_->waitForLog("exit 4 (hung up or stopped)")) << server_->log();
  }

  RewriteKiller killer(dir_.path());
  for (int round = 0; round < 4; ++round) {
    Visit visit(server_->port(), round % 2 ? CallerTerminal::Utf8 : CallerTerminal::Cp437);
    pid_t node = nodeProcess(*server_, visit.caller().telnet());
    ASSERT_GT(node, 0) << server_->log();
    Record done = boardNamed("Done " + std::to_string(round), 10 + round);
    ASSERT_TRUE(visit.reachMenu() && visit.addBoard(done)) << visit.failure();
    completed.push_back(done);
    // Drain the events of that completed rewrite before the one to be cut short.
    killer.drain();
    Record cut = boardNamed("Cut " + std::to_string(round), 20 + round);
    ASSERT_TRUE(visit.addBoard(cut, 9)) << visit.failure();
    visit.send(cut[9] + ENTER);
    EXPECT_TRUE(killer.killOn(node, round >= 2, 5000)) << "no rewrite seen in round " << round;
    maybe.push_back(cut);
    ASSERT_TRUE(server_->waitForLog("killed by signal 9 (Killed)", 5000, round + 1))
        << server_->log();
    EXPECT_TRUE(visit.caller().waitClosed(5000));
  }

  // The lock of a killed node is gone with it: the next caller still saves.
  Visit after(server_->port());
  Record last = boardNamed("After", 99);
  ASSERT_TRUE(after.reachMenu() && after.addBoard(last) && after.leave()) << after.failure();
  completed.push_back(last);

  std::vector<Record> records = listRecords();
  int cutKept = 0;
  for (const Record& r : maybe)
    cutKept += static_cast<int>(std::count(records.begin(), records.end(), r));
  int leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().rfind("RAZIZED.DAT.tmp", 0) == 0) ++leftovers;
  }
  std::cout << "rewrites cut short: " << maybe.size() << ", of which saved anyway: " << cutKept
            << ", temporary files left: " << leftovers << "\n";
  for (const Record& r : completed) {
    EXPECT_EQ(std::count(records.begin(), records.end(), r), 1) << r[0] << " was completed";
  }
  for (const Record& r : records) {
    bool known = std::count(completed.begin(), completed.end(), r) == 1 ||
                 std::count(maybe.begin(), maybe.end(), r) == 1;
    EXPECT_TRUE(known) << "unexpected record " << r[0];
    EXPECT_NE(r[0], "Half Typed");
  }
  stopServer();
}

TEST_F(ServeDoorTest, OneCallerTooManyGetsTheBusyLineAndTheOthersGoOn) {
  seed({});
  start(2);
  Visit first(server_->port());
  Visit second(server_->port());
  ASSERT_TRUE(first.reachMenu()) << first.failure();
  ASSERT_TRUE(second.reachMenu()) << second.failure();

  EXPECT_EQ(turnedAway(server_->port()),
            std::optional<std::string>("All 2 nodes are busy. Please call again later.\r\n"));

  Record a = boardNamed("First Board", 1);
  Record b = boardNamed("Second Board", 2);
  EXPECT_TRUE(first.addBoard(a) && first.leave()) << first.failure();
  EXPECT_TRUE(second.addBoard(b) && second.leave()) << second.failure();
  EXPECT_EQ(sorted(listRecords()), sorted({a, b}));
  stopServer();
}

// The settings file gives serve its data directory and options; the command line wins.
TEST_F(ServeDoorTest, TheSettingsFileIsReadAndTheCommandLineWins) {
  seed({});
  std::string config = dir_.file("razized.conf");
  writeFile(config, "data = \"" + dir_.path() +
                        "\"\n[serve]\nport = 0\nmax-nodes = 1\nmax-per-address = 0\n"
                        "log = \"" +
                        dir_.file("not-this.log") + "\"\n");
  // The harness gives --log on the command line: that log wins over the file's.
  server_ = ServerProcess::binary({"--config", config}, dir_.file("server.log"));
  ASSERT_TRUE(server_) << readFile(dir_.file("server.log"))
                       << readFile(dir_.file("server.log.stderr"));
  Visit first(server_->port());
  ASSERT_TRUE(first.reachMenu()) << first.failure();
  EXPECT_EQ(turnedAway(server_->port()),
            std::optional<std::string>("All 1 node is busy. Please call again later.\r\n"))
      << "max-nodes from the file";
  Record board = boardNamed("Config Board", 1);
  EXPECT_TRUE(first.addBoard(board) && first.leave()) << first.failure();
  EXPECT_EQ(listRecords(), std::vector<Record>{board}) << "the data directory from the file";
  EXPECT_FALSE(fileExists(dir_.file("not-this.log")));
  stopServer();
}

// A caller of the server has no name: the history's Who is their address, and the log's line
// for the delete says how to put the board back.
TEST_F(ServeDoorTest, ADeleteIsRecordedWithTheCallersAddressAndLoggedWithItsRestore) {
  Record doomed = boardNamed("Doomed Board", 1);
  seed({doomed, boardNamed("Kept Board", 2)});
  start(2);
  Visit visit(server_->port());
  ASSERT_TRUE(visit.reachMenu()) << visit.failure();
  ASSERT_TRUE(visit.deleteBoard("Doomed Board") && visit.leave()) << visit.failure();
  stopServer();
  auto history = History::openForReading(dir_.path());
  ASSERT_TRUE(history.ok() && history.value)
      << (history.ok() ? "no history" : history.error->message);
  auto changes = history.value->changes();
  ASSERT_TRUE(changes.ok());
  ASSERT_EQ(changes.value.size(), 1u);
  const Change& change = changes.value[0];
  EXPECT_EQ(change.kind, ChangeKind::Deleted);
  EXPECT_EQ(change.actor.name, "127.0.0.1");
  ASSERT_EQ(change.boards.size(), 1u);
  std::string id = std::to_string(change.boards[0].id);
  EXPECT_NE(server_->log().find("history: deleted board \"Doomed Board\" has ID " + id +
                                "; razized restore " + id + " puts it back"),
            std::string::npos)
      << server_->log();
}

TEST_F(ServeDoorTest, SigtermEndsCallersMidVisitAndTheServerExitsZero) {
  seed({boardNamed("Seed", 1)});
  start(4);
  Visit atMenu(server_->port());
  Visit inForm(server_->port());
  ASSERT_TRUE(atMenu.reachMenu()) << atMenu.failure();
  ASSERT_TRUE(inForm.reachMenu() && inForm.addBoard(boardNamed("Never", 2), 3)) << inForm.failure();
  server_->signal(SIGTERM);
  EXPECT_EQ(server_->waitExit(10000), 0) << server_->log();
  EXPECT_TRUE(atMenu.caller().waitClosed(2000));
  EXPECT_TRUE(inForm.caller().waitClosed(2000));
  std::string log = server_->log();
  EXPECT_EQ(countOf(log, "exit 4 (hung up or stopped)"), 2) << log;
  EXPECT_EQ(countOf(log, "killing it"), 0) << "nodes end on SIGTERM by themselves: " << log;
  EXPECT_EQ(sorted(listRecords()), sorted({boardNamed("Seed", 1)}));
}

TEST_F(ServeDoorTest, IdleCallersCostNextToNoCpu) {
  constexpr int CALLERS = 16;
  seed({boardNamed("Seed", 1)});
  start(CALLERS);
  std::vector<std::unique_ptr<Visit>> visits;
  for (int i = 0; i < CALLERS; ++i) {
    visits.push_back(std::make_unique<Visit>(server_->port()));
    ASSERT_TRUE(visits.back()->reachMenu()) << visits.back()->failure();
  }
  std::vector<pid_t> pids = server_->children();
  ASSERT_EQ(pids.size(), static_cast<size_t>(CALLERS));
  pids.push_back(server_->pid());
  uint64_t used = cpuNanosecondsOver(pids, 2000);
  std::cout << "CPU of the server and " << CALLERS << " idle nodes over 2 s: " << used / 1000
            << " us\n";
  // One node that polled without sleeping would use the whole 2 s by itself.
  EXPECT_LT(used, 200'000'000u);
  stopServer();
}

// serve takes the door's --show-checks: a caller's info screen says what the check found.
TEST_F(ServeDoorTest, ShowChecksReachesEveryCallersInfoScreen) {
  Record board = boardNamed("Checked BBS", 1);
  board[2] = "checked.example.org";
  seed({board});
  {
    auto opened = History::open(dir_.path(), HistoryUse::Command);
    ASSERT_TRUE(opened.ok()) << opened.error->message;
    CheckRecord check;
    check.board.fields = board;
    check.at = static_cast<int64_t>(std::time(nullptr)) - 3 * SECONDS_PER_DAY - 3600;
    check.verdict = CheckVerdict::Failed;
    check.outcome = "refused";
    ASSERT_TRUE(opened.value->recordChecks({check}).ok());
  }
  start(2, {"--show-checks"});
  Visit visit(server_->port());
  ASSERT_TRUE(visit.reachMenu() && visit.select(2)) << visit.failure();
  visit.send("\r");
  // Three days, or four just after midnight.
  ASSERT_TRUE(visit.caller().waitFor([](const VtScreen& s) {
    return s.rowText(18).find("no answer for ") != std::string::npos;
  })) << visit.caller().screen().text();
  EXPECT_EQ(visit.caller().screen().cell(19, 18).ch, U'n');
  stopServer();
}

// serve takes --gateway: two callers on two nodes call the same board at once, each node its
// own call, and each comes back to its list.
TEST_F(ServeDoorTest, EachNodeMakesItsOwnCall) {
  e2e::LoopbackBoard board("Welcome to Loop\r\n");
  board.answer();
  Record record = boardNamed("Loop BBS", 1);
  record[2] = board.address();
  seed({record});
  start(2, {"--gateway", "--allow-private"});
  Visit first(server_->port());
  Visit second(server_->port());
  for (Visit* visit : {&first, &second}) {
    ASSERT_TRUE(visit->reachMenu() && visit->select(2)) << visit->failure();
    visit->send("\r");
    ASSERT_TRUE(visit->caller().waitFor([](const VtScreen& s) {
      return s.rowText(21).find("C: call this board") != std::string::npos;
    })) << visit->caller().screen().text();
    visit->send("C");
    ASSERT_TRUE(visit->caller().waitForText("Welcome to Loop")) << visit->caller().screen().text();
  }
  first.send("one\r");
  second.send("two\r");
  for (auto [visit, typed] : {std::pair{&first, "one"}, std::pair{&second, "two"}}) {
    std::string echo = typed;
    ASSERT_TRUE(visit->caller().waitFor([echo](const VtScreen& s) {
      return s.text().find(echo) != std::string::npos;
    })) << visit->caller().screen().text();
    visit->send("\x1d");
    ASSERT_TRUE(visit->caller().waitFor([](const VtScreen& s) {
      return selectedItem(s) == 2 && s.text().find("Loop BBS") != std::string::npos;
    })) << visit->caller().screen().text();
  }
  // Each caller's keys went on its own call only.
  EXPECT_FALSE(first.caller().screen().text().find("two") != std::string::npos);
  EXPECT_EQ(board.calls(), 2);
  stopServer();
}

struct CharsetCase {
  const char* what;
  CallerTerminal terminal;
  const char* option;  // --charset, or "" to let the server probe
  bool expectUtf8;     // what the door sends
  bool expectProbe;    // whether the cursor request was sent
  std::string typed;   // a board name as this terminal sends it
  std::string stored;  // the same name in the list file (CP437)
  friend void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << c.what << ": typed [" << hexBytes(c.typed) << "], stored [" << hexBytes(c.stored) << "]";
  }
};

class ServeCharsetTest : public ServeDoorTest, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(ServeCharsetTest, TheDoorSpeaksTheCallersCharset) {
  const CharsetCase& c = GetParam();
  seed({});
  std::vector<std::string> extra;
  if (*c.option) extra = {"--charset", c.option};
  start(2, extra);
  Visit visit(server_->port(), c.terminal);
  ASSERT_TRUE(visit.reachMenu()) << visit.failure();
  const std::string& out = visit.caller().output();
  EXPECT_EQ(out.find("\x1b[6n") != std::string::npos, c.expectProbe);
  EXPECT_EQ(out.find("C0NTiNU\xCE\xB5") != std::string::npos, c.expectUtf8);
  EXPECT_EQ(out.find("C0NTiNU\xEE") != std::string::npos, !c.expectUtf8);
  Record board = boardNamed(c.typed, 1);
  ASSERT_TRUE(visit.addBoard(board) && visit.leave()) << visit.failure();
  std::vector<Record> records = listRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, ServeCharsetTest,
    ::testing::Values(CharsetCase{"Utf8Answers", CallerTerminal::Utf8, "", true, true,
                                  "Caf\xC3\xA9 \xC3\x85s", "Caf\x82 \x8Fs"},
                      CharsetCase{"Cp437Answers", CallerTerminal::Cp437, "", false, true,
                                  "Caf\x82 \x8Fs", "Caf\x82 \x8Fs"},
                      CharsetCase{"SilentIsCp437", CallerTerminal::Silent, "", false, true,
                                  "Caf\x82", "Caf\x82"},
                      CharsetCase{"ForcedUtf8", CallerTerminal::Cp437, "utf8", true, false,
                                  "Caf\xC3\xA9", "Caf\x82"},
                      CharsetCase{"ForcedCp437", CallerTerminal::Utf8, "cp437", false, false,
                                  "Caf\x82", "Caf\x82"}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace razized
