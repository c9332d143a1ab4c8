// Measures how long the door takes to end after its line closes: a passthru socket as Synchronet
// gives a socket door, closed at the menu, in the add form and while the info screen fades in.
// Prints the times; asserts nothing (the hang-up tests assert that the door ends).
//
//   hangup_measure [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "screen_states.h"
#include "temp_dir.h"

namespace razized {
namespace {

constexpr int SCREEN_MS = 8000;

bool atMenu(const VtScreen& s) {
  return s.rowText(22).find("D\u03b5L\u03b5T\u03b5 B0ARD") != std::string::npos;
}

bool press(DoorProcess& door, const std::string& keys,
           const std::function<bool(const VtScreen&)>& state) {
  door.send(keys);
  return door.waitFor(state, SCREEN_MS);
}

bool toAddForm(DoorProcess& door) {
  return press(door, RIGHT, [](const VtScreen& s) { return pickerOn(s, 2, 5); }) &&
         press(door, RIGHT,
               [](const VtScreen& s) { return selectedItem(s) == 3 && highlightedRow(s) == 0; }) &&
         press(door, "\r", [](const VtScreen& s) { return s.cursor() == std::make_pair(19, 11); });
}

bool toInfoFadingIn(DoorProcess& door) {
  return press(door, RIGHT, [](const VtScreen& s) { return pickerOn(s, 2, 5); }) &&
         press(door, "\r", [](const VtScreen& s) {
           return s.text().find("alpha.example") != std::string::npos;
         });
}

struct Moment {
  const char* name;
  std::function<bool(DoorProcess&)> reach;
};

// Microseconds from the socket closing to the process seen gone, or -1.
int64_t oneRun(const Moment& moment) {
  TempDir dir;
  writeFile(dir.path() + "/RAZIZED.DAT",
            "Alpha BBS\n2\nalpha.example\n33600\nSynchronet\nalpha sysop\nTestville\n24h\nalpha "
            "note one\nalpha note two\n");
  std::string dropFile = dir.path() + "/DOOR32.SYS";
  writeFile(dropFile,
            "2\r\n3\r\n38400\r\nSynchronet BBS for Linux  Version 3.22a\r\n1\r\nReal Name\r\n"
            "syncer\r\n50\r\n60\r\n1\r\n1\r\n");
  StartOptions options;
  options.args = {"-D", dropFile, "--raw", "--data", dir.path()};
  auto door = DoorProcess::onPassthru(options);
  if (!door->waitFor(atMenu, SCREEN_MS) || !moment.reach(*door)) return -1;
  door->hangUp();
  if (!door->waitExit(SCREEN_MS)) return -1;
  return door->exitSeenAtMicros() - door->hungUpAtMicros();
}

}  // namespace
}  // namespace razized

int main(int argc, char** argv) {
  using namespace razized;
  int runs = argc > 1 ? std::atoi(argv[1]) : 10;
  const Moment moments[] = {
      {"menu", [](DoorProcess&) { return true; }},
      {"add form", toAddForm},
      {"info fade-in", toInfoFadingIn},
  };
  std::printf("%-14s %6s %8s %8s %8s  (ms from the socket closing to the exit)\n", "moment", "runs",
              "min", "median", "max");
  for (const Moment& moment : moments) {
    std::vector<int64_t> times;
    for (int i = 0; i < runs; ++i) {
      int64_t micros = oneRun(moment);
      if (micros >= 0) times.push_back(micros);
    }
    if (times.empty()) {
      std::printf("%-14s: no run reached the moment\n", moment.name);
      continue;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-14s %6zu %8.2f %8.2f %8.2f\n", moment.name, times.size(), times.front() / 1e3,
                times[times.size() / 2] / 1e3, times.back() / 1e3);
  }
  return 0;
}
