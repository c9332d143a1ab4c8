// Many callers of a BBS hanging up at once, each door on a pty the BBS holds: whatever way the
// line ends (its other end closed, the process that controls the terminal gone, nobody reading
// any more), every door ends its visit by itself, with the hang-up as its exit code; and a line
// that stays open and silent is ended by the idle limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door_steps.h"
#include "test_time.h"

namespace razized::e2e {
namespace {

constexpr int DOORS = 10;

// How the BBS starts the door on its pty.
enum class Spawn {
  SessionLeader,   // the door leads its session, the pty its controlling terminal (forkpty)
  NotControlling,  // the door has a session of its own, but the pty is no controlling terminal
  UnderAWrapper,   // a process of the BBS leads the session and waits for the door, its child
  // The same, the pty no controlling terminal: no terminal's hang-up signal reaches the door.
  UnderAWrapperNotControlling,
  // The door leads its session, started with the hang-up signal ignored (nohup).
  HangUpIgnored,
};

int64_t monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// One door on a pty, and the screen its output draws.
class PtyDoor {
 public:
  PtyDoor(Spawn spawn, const std::vector<std::string>& args) {
    std::vector<std::string> all = {razizedBinary()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    static char term[] = "TERM=xterm";
    static char path[] = "PATH=/usr/bin:/bin";
    static char locale[] = "LC_ALL=C";
    // In a sanitizer build, LeakSanitizer stops the exiting door with ptrace to look for leaks.
    // When the BBS's process that led the session is gone, the kernel sends the orphaned group
    // SIGCONT, which cancels that stop, and the checker and the door then wait on each other for
    // ever. That is the checker's race, not the door's: the leak check stays on in the other
    // tests of a hang-up, where the door leads its own session. Other builds ignore this.
    static char noLeakCheck[] = "ASAN_OPTIONS=detect_leaks=0";
    char* envp[] = {term, path, locale, noLeakCheck, nullptr};
    winsize size{25, 80, 0, 0};
    int pidPipe[2];
    if (::pipe(pidPipe) != 0) return;
    if (spawn == Spawn::NotControlling || spawn == Spawn::UnderAWrapperNotControlling) {
      int slave = -1;
      if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
      pid_ = ::fork();
      if (pid_ == 0) {
        ::setsid();  // no controlling terminal: the slave, open already, does not become one
        ::close(master_);
        pid_t door = spawn == Spawn::NotControlling ? 0 : ::fork();
        if (door == 0) {
          ::dup2(slave, 0);
          ::dup2(slave, 1);
          ::dup2(slave, 2);
          ::execve(argv[0], argv.data(), envp);
          ::_exit(127);
        }
        ssize_t written = ::write(pidPipe[1], &door, sizeof door);
        (void)written;
        for (;;) ::pause();  // holds the session until it is killed
      }
      ::close(slave);
      door_ = pid_;
      if (spawn == Spawn::UnderAWrapperNotControlling &&
          ::read(pidPipe[0], &door_, sizeof door_) != static_cast<ssize_t>(sizeof door_)) {
        door_ = -1;
      }
    } else {
      pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
      if (pid_ == 0) {
        if (spawn == Spawn::HangUpIgnored) ::signal(SIGHUP, SIG_IGN);
        if (spawn == Spawn::UnderAWrapper) {
          pid_t door = ::fork();
          if (door == 0) {
            ::execve(argv[0], argv.data(), envp);
            ::_exit(127);
          }
          ssize_t written = ::write(pidPipe[1], &door, sizeof door);
          (void)written;
          for (;;) ::pause();  // holds the session until it is killed
        }
        ::execve(argv[0], argv.data(), envp);
        ::_exit(127);
      }
      door_ = pid_;
      if (spawn == Spawn::UnderAWrapper &&
          ::read(pidPipe[0], &door_, sizeof door_) != static_cast<ssize_t>(sizeof door_)) {
        door_ = -1;
      }
    }
    ::close(pidPipe[0]);
    ::close(pidPipe[1]);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  }
  ~PtyDoor() {
    for (pid_t pid : {door_, pid_}) {
      if (pid > 0 && !exited(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    closeLine();
  }
  PtyDoor(const PtyDoor&) = delete;
  PtyDoor& operator=(const PtyDoor&) = delete;

  bool started() const { return master_ >= 0 && door_ > 0; }
  // Reads what the door sent so far, unless the BBS stopped reading.
  void pump() {
    char buffer[4096];
    ssize_t n;
    while (reading_ && master_ >= 0 && (n = ::read(master_, buffer, sizeof buffer)) > 0) {
      screen_.feedCp437(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  const VtScreen& screen() const { return screen_; }
  void send(const std::string& keys) {
    ssize_t written = ::write(master_, keys.data(), keys.size());
    (void)written;
  }
  // From now on nothing the door sends is read: the pty fills up and its writes wait.
  void stopReading() { reading_ = false; }
  void closeLine() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // The process that leads the door's session, when it is not the door.
  pid_t wrapper() const { return door_ != pid_ ? pid_ : -1; }
  pid_t door() const { return door_; }
  // The door's exit code once it has ended (128 + signal when killed); nullopt while it runs.
  std::optional<int> exitCode() {
    if (!exit_) {
      int status = 0;
      if (::waitpid(door_, &status, WNOHANG) == door_) {
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return exit_;
  }

 private:
  bool exited(pid_t pid) {
    return pid == door_ ? exitCode().has_value() : ::waitpid(pid, nullptr, WNOHANG) != 0;
  }
  pid_t pid_ = -1;   // the child of the test: the door, or its wrapper
  pid_t door_ = -1;  // the door itself (a child of the test through the subreaper)
  int master_ = -1;
  VtScreen screen_;
  std::optional<int> exit_;
  bool reading_ = true;
};

// Waits until every door satisfies done, pumping their output; false once the time is up.
template <class Done>
bool waitForAll(std::vector<std::unique_ptr<PtyDoor>>& doors, int timeoutMs, Done done) {
  int64_t deadline = monotonicMs() + testMs(timeoutMs);
  for (;;) {
    bool all = true;
    for (auto& door : doors) {
      door->pump();
      all = all && done(*door);
    }
    if (all) return true;
    if (monotonicMs() >= deadline) return false;
    ::usleep(10000);
  }
}

struct HangUpsCase {
  const char* name;
  Spawn spawn;
  // Ends every door's line at once, as the BBS does when its callers go.
  void (*hangUp)(PtyDoor& door);
};

void PrintTo(const HangUpsCase& c, std::ostream* os) {
  *os << c.name;
}

void closeTheLine(PtyDoor& door) {
  door.closeLine();
}

// The BBS's process for the caller is gone; the pty stays open, and nobody reads it any more.
void killTheWrapper(PtyDoor& door) {
  ::kill(door.wrapper(), SIGKILL);
}

// The BBS signals the door itself and keeps the pty open, reading nothing more.
void hangUpSignal(PtyDoor& door) {
  ::kill(door.door(), SIGHUP);
}

class ManyHangUps : public ::testing::TestWithParam<HangUpsCase> {};

TEST_P(ManyHangUps, EndEveryDoorAtOnce) {
  const HangUpsCase& c = GetParam();
  // The doors a wrapper started come back to this process when their wrapper is gone.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::vector<std::unique_ptr<DoorData>> data;
  std::vector<std::unique_ptr<PtyDoor>> doors;
  for (int i = 0; i < DOORS; ++i) {
    data.push_back(std::make_unique<DoorData>());
    doors.push_back(std::make_unique<PtyDoor>(
        c.spawn, data.back()->args({"--stdio", "--node", std::to_string(i + 1)})));
    ASSERT_TRUE(doors.back()->started());
  }
  ASSERT_TRUE(waitForAll(doors, SCREEN_MS, [](PtyDoor& door) { return atMenu(door.screen()); }));
  for (auto& door : doors) c.hangUp(*door);
  // Well before the idle limit (300 s) could end them: the hang-up itself does.
  EXPECT_TRUE(waitForAll(doors, SCREEN_MS, [](PtyDoor& door) { return door.exitCode(); }));
  for (size_t i = 0; i < doors.size(); ++i) {
    EXPECT_EQ(doors[i]->exitCode(), std::optional<int>(EXIT_HUNG_UP)) << "door " << i + 1;
    EXPECT_NE(data[i]->logText().find("(exit 4)"), std::string::npos) << data[i]->logText();
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ManyHangUps,
    ::testing::Values(HangUpsCase{"PtyClosed", Spawn::SessionLeader, closeTheLine},
                      HangUpsCase{"PtyClosedNotControlling", Spawn::NotControlling, closeTheLine},
                      HangUpsCase{"PtyClosedUnderAWrapper", Spawn::UnderAWrapper, closeTheLine},
                      HangUpsCase{"WrapperGone", Spawn::UnderAWrapper, killTheWrapper},
                      HangUpsCase{"WrapperGoneNotControlling", Spawn::UnderAWrapperNotControlling,
                                  killTheWrapper},
                      HangUpsCase{"PtyClosedHangUpIgnored", Spawn::HangUpIgnored, closeTheLine},
                      HangUpsCase{"SighupWithThePtyOpen", Spawn::SessionLeader, hangUpSignal}),
    [](const auto& param) { return std::string(param.param.name); });

// The BBS stops reading the pty while the info screen fades in, and sends SIGHUP: the door,
// whose writes wait for room on the line, ends all the same.
TEST(ManyHangUps, SighupEndsADoorWhoseLineNobodyReads) {
  std::vector<std::unique_ptr<DoorData>> data;
  std::vector<std::unique_ptr<PtyDoor>> doors;
  for (int i = 0; i < DOORS; ++i) {
    data.push_back(std::make_unique<DoorData>());
    doors.push_back(std::make_unique<PtyDoor>(
        Spawn::SessionLeader, data.back()->args({"--stdio", "--node", std::to_string(i + 1)})));
    ASSERT_TRUE(doors.back()->started());
  }
  ASSERT_TRUE(waitForAll(doors, SCREEN_MS, [](PtyDoor& door) { return atMenu(door.screen()); }));
  for (auto& door : doors) door->send(RIGHT);
  ASSERT_TRUE(
      waitForAll(doors, SCREEN_MS, [](PtyDoor& door) { return pickerOn(door.screen(), 2, 5); }));
  for (auto& door : doors) door->send("\r");
  ASSERT_TRUE(waitForAll(doors, SCREEN_MS,
                         [](PtyDoor& door) { return screenHas(door.screen(), "alpha.example"); }));
  for (auto& door : doors) {
    door->stopReading();
    // Keys the door must echo and redraw for, filling the line it cannot write to.
    for (int i = 0; i < 200; ++i) door->send(std::string(RIGHT) + LEFT);
  }
  for (auto& door : doors) ::kill(door->door(), SIGHUP);
  EXPECT_TRUE(waitForAll(doors, SCREEN_MS, [](PtyDoor& door) { return door.exitCode(); }));
  for (size_t i = 0; i < doors.size(); ++i) {
    EXPECT_EQ(doors[i]->exitCode(), std::optional<int>(EXIT_HUNG_UP)) << "door " << i + 1;
  }
}

// A line that stays open and says nothing is ended by the idle limit, with its own exit code.
TEST(ManyHangUps, TheIdleLimitEndsADoorWhoseLineStaysOpenAndSilent) {
  DoorData data;
  std::vector<std::unique_ptr<PtyDoor>> doors;
  doors.push_back(
      std::make_unique<PtyDoor>(Spawn::SessionLeader, data.args({"--stdio", "--idle", "2"})));
  ASSERT_TRUE(doors[0]->started());
  ASSERT_TRUE(waitForAll(doors, SCREEN_MS, [](PtyDoor& door) { return atMenu(door.screen()); }));
  EXPECT_TRUE(waitForAll(doors, SCREEN_MS + 2000, [](PtyDoor& door) { return door.exitCode(); }));
  EXPECT_EQ(doors[0]->exitCode(), std::optional<int>(EXIT_IDLE));
}

}  // namespace
}  // namespace razized::e2e
