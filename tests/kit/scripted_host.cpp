// The scripted test host: replays an input script and records every call the door makes.
#include "scripted_host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace razized {

ScriptedHost::ScriptedHost() : temp_(std::in_place), directory_(temp_->path()) {
  caller_.flags = CALLER_FLAG_DOOR;
}

ScriptedHost::ScriptedHost(std::string directory) : directory_(std::move(directory)) {
  caller_.flags = CALLER_FLAG_DOOR;
}

ScriptedHost& ScriptedHost::type(std::string_view bytes) {
  if (!bytes.empty()) script_.push_back(Step{Step::Bytes, std::string(bytes), 0, 0, {}});
  return *this;
}

ScriptedHost& ScriptedHost::emptyPolls(int count) {
  if (count > 0) script_.push_back(Step{Step::Empty, {}, 0, count, {}});
  return *this;
}

ScriptedHost& ScriptedHost::localKey(int16_t code) {
  return call([this, code] {
    if (handler_ == nullptr) throw std::logic_error("local key scripted before a handler exists");
    localResults_.push_back(handler_(code));
  });
}

ScriptedHost& ScriptedHost::call(std::function<void()> action) {
  script_.push_back(Step{Step::Action, {}, 0, 0, std::move(action)});
  return *this;
}

ScriptedHost& ScriptedHost::answer(std::string text) {
  answers_.push_back(std::move(text));
  return *this;
}

std::vector<HostEvent> ScriptedHost::eventsOf(HostEvent::Kind kind) const {
  std::vector<HostEvent> out;
  std::copy_if(events_.begin(), events_.end(), std::back_inserter(out),
               [kind](const HostEvent& e) { return e.kind == kind; });
  return out;
}

std::string ScriptedHost::outputSince(size_t fromEvent, size_t toEvent) const {
  std::string out;
  for (size_t i = fromEvent; i < events_.size() && i < toEvent; ++i) {
    if (events_[i].kind == HostEvent::Write) out += events_[i].text;
    if (events_[i].kind == HostEvent::ClearToEol) out += "\x1b[K";
  }
  return out;
}

size_t ScriptedHost::findEvent(HostEvent::Kind kind, size_t from) const {
  for (size_t i = from; i < events_.size(); ++i) {
    if (events_[i].kind == kind) return i;
  }
  return events_.size();
}

size_t ScriptedHost::findWrite(std::string_view contained, size_t from) const {
  for (size_t i = from; i < events_.size(); ++i) {
    if (events_[i].kind == HostEvent::Write &&
        events_[i].text.find(contained) != std::string::npos) {
      return i;
    }
  }
  return events_.size();
}

HostEvent& ScriptedHost::record(HostEvent::Kind kind) {
  HostEvent event{};
  event.kind = kind;
  event.timeMs = clock_;
  event.poll = polls_;
  events_.push_back(std::move(event));
  return events_.back();
}

void ScriptedHost::write(std::string_view bytes) {
  record(HostEvent::Write).text = std::string(bytes);
  output_.append(bytes);
  screen_.feedCp437(bytes);
}

void ScriptedHost::control(char byte) {
  write(std::string_view(&byte, 1));
  events_.back().control = true;
}

ScriptedHost& ScriptedHost::atTime(uint64_t ms, std::function<void()> action) {
  timed_.emplace(ms, std::move(action));
  return *this;
}

void ScriptedHost::delay(uint32_t milliseconds) {
  record(HostEvent::Delay).value = milliseconds;
  clock_ += milliseconds;
  if (realDelays_) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  while (!timed_.empty() && timed_.begin()->first <= clock_) {
    std::function<void()> action = std::move(timed_.begin()->second);
    timed_.erase(timed_.begin());
    action();
  }
}

void ScriptedHost::menuFunction(int16_t function, const char* argument) {
  HostEvent& e = record(HostEvent::MenuFunction);
  e.value = function;
  e.text = argument != nullptr ? argument : "";
}

void ScriptedHost::inputField(char* buffer, int16_t maxLength, int16_t flags) {
  HostEvent& e = record(HostEvent::InputField);
  e.value = maxLength;
  e.flags = flags;
  e.cursor = screen_.cursor();
  if (answers_.empty()) {
    hungUp_ = true;
    throw RunEnded{RunEnd::HungUp};
  }
  std::string text = std::move(answers_.front());
  answers_.pop_front();
  size_t keep = std::min(text.size(), static_cast<size_t>(std::max<int16_t>(maxLength, 0)));
  std::memcpy(buffer, text.data(), keep);
  buffer[keep] = '\0';
  events_.back().text = text.substr(0, keep);
}

void ScriptedHost::installHandler(int16_t kind, KeyHandler hook) {
  record(HostEvent::InstallHandler).value = kind;
  if (kind == HANDLER_LOCAL_KEY) handler_ = hook;
}

void ScriptedHost::showFile(const char* name, const char* argument) {
  (void)argument;
  std::string shown = name != nullptr ? name : "";
  record(HostEvent::ShowFile).text = shown;
  shown_.push_back(shown);
  auto it = backdrops_.find(shown);
  if (it != backdrops_.end()) screen_.feedCp437(it->second);
}

uint8_t ScriptedHost::peekKey() {
  ++polls_;
  while (!script_.empty()) {
    Step& step = script_.front();
    switch (step.kind) {
      case Step::Bytes: {
        uint8_t byte = static_cast<uint8_t>(step.bytes[step.used++]);
        if (step.used == step.bytes.size()) script_.pop_front();
        return byte;
      }
      case Step::Empty:
        if (--step.polls == 0) script_.pop_front();
        return 0;
      case Step::Action: {
        std::function<void()> action = std::move(step.action);
        script_.pop_front();
        action();
        break;
      }
    }
  }
  if (++idleAtEnd_ >= HANG_UP_POLLS) {
    hungUp_ = true;
    throw RunEnded{RunEnd::HungUp};
  }
  return 0;
}

ScriptedHost& ScriptedHost::wait(uint64_t ms) {
  call([this, ms] { clock_ += ms; });
  return emptyPolls(1);
}

DeleteRight ScriptedHost::mayDelete(const HostBoardFields& board) {
  return mayDelete_ ? mayDelete_(board) : DeleteRight::Allowed;
}

void ScriptedHost::clearToEol() {
  record(HostEvent::ClearToEol);
  output_ += "\x1b[K";
  screen_.feedCp437("\x1b[K");
}

void ScriptedHost::log(std::string_view line) {
  record(HostEvent::Log).text = std::string(line);
  logs_.emplace_back(line);
}

void ScriptedHost::recordListChange(DoorChange change, std::span<const std::string> lines,
                                    const HostNeighbours& around) {
  listChangeNeighbours_.push_back(around);
  HostEvent& e = record(HostEvent::ListChangeRecorded);
  e.value = static_cast<int64_t>(change);
  if (!lines.empty()) e.text = lines.front();
  listChanges_.push_back({change, std::vector<std::string>(lines.begin(), lines.end())});
  if (onListChange_) onListChange_();
}

std::string ScriptedHost::checkLine(const HostBoardFields& board) {
  checkLinesAsked_.push_back(board);
  return checkLines_ ? checkLines_(board) : std::string();
}

}  // namespace razized
