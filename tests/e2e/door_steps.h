// Steps of a visit shared by the end-to-end tests: a list to start from, what the screens show,
// and how to get to each screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exits/exit_codes.h"
#include "harness.h"
#include "screen_states.h"
#include "scripted_host.h"

namespace razized::e2e {

// Ten lines of one board whose fields all name it.
inline std::string boardLines(const std::string& name, const std::string& tag) {
  return name + "\n2\n" + tag + ".example\n33600\nSynchronet\n" + tag + " sysop\nTestville\n24h\n" +
         tag + " note one\n" + tag + " note two\n";
}

inline std::string sampleList() {
  return boardLines("Alpha BBS", "alpha") + boardLines("Beta BBS", "beta") +
         boardLines("Gamma BBS", "gamma");
}

// A DOOR32.SYS: comm type, handle, the caller's alias, minutes left and node.
inline std::string door32(const std::string& comm, const std::string& handle,
                          const std::string& alias, const std::string& minutes,
                          const std::string& node) {
  // The BBS's name has CP437 hearts, as many do.
  return comm + "\r\n" + handle + "\r\n38400\r\n\x03 Test BBS \x03\r\n12\r\nReal Name\r\n" + alias +
         "\r\n100\r\n" + minutes + "\r\n1\r\n" + node + "\r\n";
}

// A DOOR.SYS of its first 21 lines: the COM port, the caller's name and node.
inline std::string doorSys(const std::string& port, const std::string& name,
                           const std::string& node) {
  std::vector<std::string> lines = {port,  "38400", "8",        "1",    "Y",  "Y",  "Y",
                                    "Y",   "Y",     name,       "Town", "1",  "2",  "pw",
                                    "100", "12",    "01/01/99", "3600", "60", "GR", "24"};
  lines[3] = node;
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

inline bool rowHas(const VtScreen& s, int row, const std::string& text) {
  return s.rowText(row).find(text) != std::string::npos;
}
inline bool screenHas(const VtScreen& s, const std::string& text) {
  return s.text().find(text) != std::string::npos;
}
// The list page with its menu bar below.
inline bool atMenu(const VtScreen& s) {
  return rowHas(s, 22, "D\u03b5L\u03b5T\u03b5 B0ARD");
}
inline bool listShows(const VtScreen& s, int row, const std::string& name) {
  return atMenu(s) && rowHas(s, row, name);
}
// The add form, ready for the board's name.
inline bool addFormReady(const VtScreen& s) {
  return screenHas(s, "put a board on the list") && s.cursor() == std::make_pair(19, 11);
}

// A data directory with the sample list, and the log file beside it.
struct DoorData {
  TempDir dir;
  DoorData() { writeFile(list(), sampleList()); }
  // A visit's arguments: `first`, then this list's directory and this log.
  std::vector<std::string> args(std::vector<std::string> first = {}) const {
    first.insert(first.end(), {"--data", dir.path(), "--log", log()});
    return first;
  }
  std::string list() const { return dir.path() + "/RAZIZED.DAT"; }
  std::string log() const { return dir.path() + "/door.log"; }
  std::string listText() const { return readFile(list()); }
  std::string logText() const { return readFile(log()); }
  // The lines the door appended to the sample list: the fields of the boards it added.
  std::vector<std::string> addedFields() const {
    std::string text = listText();
    std::string added = text.substr(std::min(text.size(), sampleList().size()));
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = added.find('\n', start)) != std::string::npos; start = end + 1) {
      fields.push_back(added.substr(start, end - start));
    }
    return fields;
  }
};

// The door as a BBS starts it: on its telnet socket, or under --stdio in a pty.
inline std::unique_ptr<DoorProcess> startDoor(StartOptions options, bool socket) {
  if (socket) return DoorProcess::onSocket(options);
  options.args.insert(options.args.begin(), "--stdio");
  return DoorProcess::inPty(options);
}

inline constexpr int SCREEN_MS = 8000;  // the longest screen (info: 4 s of fading, 1.2 s of wipe)

// Sends keys, then waits until the screen shows the state they lead to.
inline void press(DoorProcess& door, const std::string& keys,
                  const std::function<bool(const VtScreen&)>& state) {
  door.send(keys);
  ASSERT_TRUE(door.waitFor(state, SCREEN_MS)) << door.screen().text();
}

// The picker of item 2 (info) or 4 (delete) open, its highlight on row.
inline std::function<bool(const VtScreen&)> pickerOnRow(int item, int row) {
  return [item, row](const VtScreen& s) { return pickerOn(s, item, row); };
}
// The menu bar with item selected, the picker closed.
inline std::function<bool(const VtScreen&)> barOn(int item) {
  return [item](const VtScreen& s) { return selectedItem(s) == item && highlightedRow(s) == 0; };
}

// From the menu with item 1 selected: open the first board's info screen and leave it.
inline void visitInfo(DoorProcess& door) {
  press(door, RIGHT, pickerOnRow(2, 5));
  if (::testing::Test::HasFatalFailure()) return;
  door.send("\r");
  ASSERT_TRUE(door.waitForText("alpha note two", SCREEN_MS)) << door.screen().text();
  door.send(" ");  // the details stay until a key
  ASSERT_TRUE(door.waitFor(
      [](const VtScreen& s) { return !screenHas(s, "alpha note two") && atMenu(s); }, SCREEN_MS))
      << door.screen().text();
}

// From the menu with item 1 selected: the add form, ready for the board's name.
inline void fromMenuToAddForm(DoorProcess& door) {
  press(door, RIGHT, pickerOnRow(2, 5));
  if (::testing::Test::HasFatalFailure()) return;
  press(door, RIGHT, barOn(3));
  if (::testing::Test::HasFatalFailure()) return;
  press(door, "\r", addFormReady);
}

// From the info picker: the add form, a new board typed in, back to the list.
inline void addBoard(DoorProcess& door, const std::string& typed) {
  press(door, RIGHT, barOn(3));  // the info picker's right key selects the add item
  if (::testing::Test::HasFatalFailure()) return;
  press(door, "\r", addFormReady);
  if (::testing::Test::HasFatalFailure()) return;
  door.send(typed);
  ASSERT_TRUE(
      door.waitFor([](const VtScreen& s) { return listShows(s, 8, "Delta BBS"); }, SCREEN_MS))
      << door.screen().text();
}

inline const std::string DELTA_TYPED =
    "Delta BBS\r3\rdelta.example\r14400\rMystic\rdelta sysop\rElsewhere\r9-5\rdelta one\r"
    "delta two\r";

// From the add item: the delete picker, the first board deleted.
inline void deleteFirstBoard(DoorProcess& door) {
  press(door, RIGHT, pickerOnRow(4, 5));
  if (::testing::Test::HasFatalFailure()) return;
  door.send("\r");
  ASSERT_TRUE(
      door.waitFor([](const VtScreen& s) { return listShows(s, 5, "Beta BBS"); }, SCREEN_MS))
      << door.screen().text();
}

// From the menu with item 1 selected: the credits and the end.
inline void leave(DoorProcess& door) {
  door.send("\r");
  ASSERT_TRUE(door.waitForText("KAT4L0GiX", SCREEN_MS)) << door.screen().text();
}

}  // namespace razized::e2e
