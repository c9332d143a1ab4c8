// A scripted host for tests: input from a script, a virtual clock, a transcript and a screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "temp_dir.h"
#include "vt_screen.h"

namespace razized {

// One call the door made to the host.
struct HostEvent {
  enum Kind {
    Write,
    Delay,
    MenuFunction,
    InputField,
    InstallHandler,
    ShowFile,
    ClearToEol,
    Log,
    ListChangeRecorded,
  };
  Kind kind;
  std::string text;     // Write: the bytes; MenuFunction: its argument; ShowFile: the name;
                        // InputField: the answer given; Log: the line;
                        // ListChangeRecorded: the board's name
  int64_t value = 0;    // Delay: ms; MenuFunction: the function; InputField: maxLength;
                        // InstallHandler: the kind
  int16_t flags = 0;    // InputField: its flags
  uint64_t timeMs = 0;  // the virtual clock when the call began
  uint64_t poll = 0;    // polls made before the call
  std::pair<int, int> cursor{0, 0};  // InputField: where the screen's cursor stood
  bool control = false;              // Write: a control byte of the door's, not text
};

// One change the door handed to recordListChange.
struct ListChangeCall {
  DoorChange change;
  std::vector<std::string> lines;
  bool operator==(const ListChangeCall&) const = default;
};

class ScriptedHost : public Host {
 public:
  // Consecutive empty polls past the end of the script after which the caller hangs up.
  static constexpr uint64_t HANG_UP_POLLS = 200000;

  // The host's directory a fresh temporary one, removed with the host.
  ScriptedHost();
  // The host's directory one the caller keeps (a fuzzer's scratch directory, say).
  explicit ScriptedHost(std::string directory);

  // Input script, consumed in order by peekKey.
  ScriptedHost& type(std::string_view bytes);        // one byte per poll
  ScriptedHost& emptyPolls(int count);               // that many polls give 0
  ScriptedHost& localKey(int16_t code);              // the door's local key handler gets code
  ScriptedHost& call(std::function<void()> action);  // runs action when the script gets there
  // The virtual clock moves on by ms, with one poll that finds nothing.
  ScriptedHost& wait(uint64_t ms);
  // Answers for inputField, in order.
  ScriptedHost& answer(std::string text);
  // Runs action once, in the first delay that brings the virtual clock to ms or past it (an
  // action may throw RunEnded, as a hang-up during that delay would).
  ScriptedHost& atTime(uint64_t ms, std::function<void()> action);
  // Runs action at each recordListChange, before it returns: to look at the list as the door
  // leaves it when it records a change.
  void onListChange(std::function<void()> action) { onListChange_ = std::move(action); }
  // Each delay also passes in real time: for door runs in several processes that wait on
  // each other, which must not spin.
  void setRealDelays(bool on) { realDelays_ = on; }

  // Setup.
  void setFlags(uint32_t flags) { caller_.flags = flags; }
  void setDirectory(std::string directory) { directory_ = std::move(directory); }
  // What checkLine answers for a board; without it, nothing (a host that shows no checks).
  void setCheckLines(std::function<std::string(const HostBoardFields&)> lines) {
    checkLines_ = std::move(lines);
  }
  // The sysop's choices for callers (by default the door as it always was).
  void setFindByTyping(bool on) { findByTyping_ = on; }
  void setMayAdd(bool on) { mayAdd_ = on; }
  void setMayDelete(std::function<DeleteRight(const HostBoardFields&)> rule) {
    mayDelete_ = std::move(rule);
  }
  // Bytes drawn on the screen when the door shows this screen file.
  void setBackdrop(const std::string& name, std::string bytes) {
    backdrops_[name] = std::move(bytes);
  }

  // Results.
  const VtScreen& screen() const { return screen_; }
  const std::string& output() const { return output_; }  // every byte written, in order
  const std::vector<HostEvent>& events() const { return events_; }
  std::vector<HostEvent> eventsOf(HostEvent::Kind kind) const;
  const std::vector<std::string>& logLines() const { return logs_; }
  const std::vector<ListChangeCall>& listChanges() const { return listChanges_; }
  // For each of listChanges, the boards around it that the door gave.
  const std::vector<HostNeighbours>& listChangeNeighbours() const { return listChangeNeighbours_; }
  const std::vector<std::string>& shownFiles() const { return shown_; }
  // The boards checkLine was asked about, in order.
  const std::vector<HostBoardFields>& checkLinesAsked() const { return checkLinesAsked_; }
  uint64_t now() const { return clock_; }
  uint64_t polls() const { return polls_; }
  bool hungUp() const { return hungUp_; }
  bool scriptDone() const { return script_.empty(); }
  size_t answersLeft() const { return answers_.size(); }
  KeyHandler handler() const { return handler_; }
  // Results the local key handler gave, in order.
  const std::vector<int16_t>& localKeyResults() const { return localResults_; }
  // Bytes written (clearToEol as "\x1b[K") by the events from index fromEvent up to, not
  // including, toEvent; take events().size() earlier as a mark.
  std::string outputSince(size_t fromEvent, size_t toEvent = SIZE_MAX) const;
  // Index of the first event at or after from that matches, or events().size().
  size_t findEvent(HostEvent::Kind kind, size_t from = 0) const;
  size_t findWrite(std::string_view contained, size_t from = 0) const;

  // Host.
  void write(std::string_view bytes) override;
  // Kept in the transcript as a one-byte Write marked control, and fed to the screen.
  void control(char byte) override;
  void delay(uint32_t milliseconds) override;
  void menuFunction(int16_t function, const char* argument) override;
  void inputField(char* buffer, int16_t maxLength, int16_t flags) override;
  void installHandler(int16_t kind, KeyHandler hook) override;
  void showFile(const char* name, const char* argument) override;
  uint8_t peekKey() override;
  void clearToEol() override;
  const CallerRecord& callerRecord() const override { return caller_; }
  const std::string& directory() const override { return directory_; }
  void log(std::string_view line) override;
  void recordListChange(DoorChange change, std::span<const std::string> lines,
                        const HostNeighbours& around) override;
  std::string checkLine(const HostBoardFields& board) override;
  uint64_t clockMillis() override { return clock_; }
  bool findByTyping() override { return findByTyping_; }
  bool mayAdd() override { return mayAdd_; }
  DeleteRight mayDelete(const HostBoardFields& board) override;

 private:
  struct Step {
    enum Kind { Bytes, Empty, Action } kind;
    std::string bytes;
    size_t used = 0;
    int64_t polls = 0;
    std::function<void()> action;
  };
  HostEvent& record(HostEvent::Kind kind);

  std::optional<TempDir> temp_;
  CallerRecord caller_;
  std::string directory_;
  std::deque<Step> script_;
  std::deque<std::string> answers_;
  std::multimap<uint64_t, std::function<void()>> timed_;
  bool realDelays_ = false;
  std::map<std::string, std::string> backdrops_;
  VtScreen screen_{25, 80};
  std::string output_;
  std::vector<HostEvent> events_;
  std::vector<std::string> logs_;
  std::vector<ListChangeCall> listChanges_;
  std::vector<HostNeighbours> listChangeNeighbours_;
  std::function<void()> onListChange_;
  std::vector<std::string> shown_;
  std::vector<int16_t> localResults_;
  std::function<std::string(const HostBoardFields&)> checkLines_;
  std::vector<HostBoardFields> checkLinesAsked_;
  KeyHandler handler_ = nullptr;
  bool findByTyping_ = false;
  bool mayAdd_ = true;
  std::function<DeleteRight(const HostBoardFields&)> mayDelete_;
  uint64_t clock_ = 0;
  uint64_t polls_ = 0;
  uint64_t idleAtEnd_ = 0;
  bool hungUp_ = false;
};

}  // namespace razized
