// The checker's run: a poll loop over non-blocking connects and reads, name lookups on worker
// threads that post their answers to an eventfd, and the rules of who may start when.
#include "check/checker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "check/check_socket.h"
#include "check/ssh_banner.h"
#include "model/address.h"

namespace razized {

namespace {

int64_t nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t wallClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string seconds(int64_t micros) {
  int64_t tenths = (micros + 50'000) / 100'000;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
  return text + " s";
}

// strerror's text as the report writes reasons: "connection refused".
std::string errorText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// One host, however it is written: a numeric address in its canonical form, or the name in
// lower case without a trailing dot.
std::string hostKey(const std::string& host) {
  if (std::optional<IpAddress> numeric = IpAddress::parse(host)) return numeric->toString();
  std::string key = lowerCase(host);
  if (!key.empty() && key.back() == '.') key.pop_back();
  return key;
}

// Where the worker threads leave their answers. Shared with them, so it outlives a run whose
// lookups were given up.
struct LookupChannel {
  std::mutex mutex;
  std::vector<std::pair<uint64_t, Resolution>> answers;
  Descriptor eventFd;

  LookupChannel() : eventFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!eventFd) throw std::system_error(errno, std::generic_category(), "eventfd");
  }

  void post(uint64_t id, Resolution resolution) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      answers.emplace_back(id, std::move(resolution));
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(eventFd.get(), &one, sizeof one);
  }

  std::vector<std::pair<uint64_t, Resolution>> take() {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(eventFd.get(), &count, sizeof count);
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::pair<uint64_t, Resolution>> out;
    out.swap(answers);
    return out;
  }
};

class CheckRun {
 public:
  CheckRun(const std::vector<CheckTarget>& targets, const CheckSettings& settings,
           std::shared_ptr<Resolver> resolver, ResultSink& sink, int stopFd)
      : targets_(targets),
        settings_(settings),
        resolver_(std::move(resolver)),
        sink_(sink),
        stopFd_(stopFd),
        channel_(std::make_shared<LookupChannel>()) {}

  bool run();

 private:
  enum class Phase { LookingUp, WaitingForAddress, Connecting, Reading, Done };

  struct Job {
    uint64_t id = 0;
    const CheckTarget* target = nullptr;
    CheckResult result;
    std::string hostKey;
    Phase phase = Phase::LookingUp;
    int64_t deadline = 0;              // of the phase under way; none while waiting for the address
    std::vector<IpAddress> addresses;  // allowed by the policy, to try in order
    size_t nextAddress = 0;
    std::optional<IpAddress> current;  // the address connecting to or connected to
    Descriptor fd;
    int64_t connectStarted = 0;
    AddressKind kind = AddressKind::Telnet;
    std::unique_ptr<ProbeSession> probe;  // a telnet board's answer
    std::unique_ptr<SshBanner> ssh;       // an SSH board's
    std::string unsent;
  };

  struct Queued {
    const CheckTarget* target;
    Address address;
  };

  void prepare();
  void startJobs();
  void startLookup(const Queued& queued);
  void takeLookups();
  void onLookup(Job& job, const Resolution& resolution);
  void connectNext(Job& job);
  void onConnectReady(Job& job);
  void onConnected(Job& job);
  void onReadable(Job& job);
  void onSshReadable(Job& job);
  void flush(Job& job);
  void onDeadline(Job& job);
  void finish(Job& job, CheckOutcome outcome, std::string detail);
  void finishReading(Job& job, const std::string& silentDetail);
  void sweep();
  bool hostBusy(const std::string& key) const;
  bool addressBusy(const IpAddress& address, const Job& except) const;
  int pollTimeoutMs() const;

  const std::vector<CheckTarget>& targets_;
  CheckSettings settings_;
  std::shared_ptr<Resolver> resolver_;
  ResultSink& sink_;
  int stopFd_;
  std::shared_ptr<LookupChannel> channel_;
  std::deque<Queued> queue_;
  std::list<Job> jobs_;
  uint64_t nextId_ = 1;
};

bool CheckRun::run() {
  prepare();
  startJobs();
  std::vector<pollfd> fds;
  std::vector<Job*> fdJobs;
  while (!jobs_.empty() || !queue_.empty()) {
    fds.clear();
    fdJobs.clear();
    fds.push_back({channel_->eventFd.get(), POLLIN, 0});
    if (stopFd_ >= 0) fds.push_back({stopFd_, POLLIN, 0});
    size_t firstJob = fds.size();
    for (Job& job : jobs_) {
      short events = 0;
      if (job.phase == Phase::Connecting) events = POLLOUT;
      if (job.phase == Phase::Reading) events = POLLIN | (job.unsent.empty() ? 0 : POLLOUT);
      if (events == 0) continue;
      fds.push_back({job.fd.get(), events, 0});
      fdJobs.push_back(&job);
    }
    int ready = poll(fds.data(), fds.size(), pollTimeoutMs());
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (stopFd_ >= 0 && fds[1].revents != 0) {
      for (Job& job : jobs_) job.fd.reset();
      return false;
    }
    if (fds[0].revents != 0) takeLookups();
    for (size_t i = firstJob; i < fds.size(); ++i) {
      Job& job = *fdJobs[i - firstJob];
      if (fds[i].revents == 0 || job.phase == Phase::Done) continue;
      if (job.phase == Phase::Connecting) {
        onConnectReady(job);
      } else if (job.phase == Phase::Reading) {
        if (fds[i].revents & POLLOUT) flush(job);
        if (job.phase == Phase::Reading && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
          onReadable(job);
        }
      }
    }
    int64_t now = nowMicros();
    for (Job& job : jobs_) {
      if (job.phase != Phase::Done && job.phase != Phase::WaitingForAddress &&
          job.deadline <= now) {
        onDeadline(job);
      }
    }
    sweep();
    startJobs();
  }
  return true;
}

CheckResult startedResult(const CheckTarget& target) {
  CheckResult result;
  result.position = target.position;
  result.board = target.board;
  result.addressField = target.addressField;
  result.checkedAt = wallClockSeconds();
  return result;
}

void CheckRun::prepare() {
  for (const CheckTarget& target : targets_) {
    Address parsed = addressOf(target.addressField, fieldOf(target.board, FIELD_LEFT4));
    if (!parsed.connectable()) {
      sink_.finished(notCheckedResult(target, parsed.reason));
      continue;
    }
    if (parsed.singleLabel) {
      sink_.finished(notCheckedResult(target, "not an internet address"));
      continue;
    }
    std::string portRule = portRefusal(parsed.port);
    if (!portRule.empty()) {
      CheckResult result = notCheckedResult(target, "refused by policy: " + portRule);
      result.host = parsed.host;
      result.port = parsed.port;
      sink_.finished(result);
      continue;
    }
    queue_.push_back(Queued{&target, parsed});
  }
}

bool CheckRun::hostBusy(const std::string& key) const {
  return std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& job) {
    return job.phase != Phase::Done && job.hostKey == key;
  });
}

bool CheckRun::addressBusy(const IpAddress& address, const Job& except) const {
  return std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& job) {
    return &job != &except && (job.phase == Phase::Connecting || job.phase == Phase::Reading) &&
           job.current && *job.current == address;
  });
}

// Starts the first queued boards whose host is free, while there is room.
void CheckRun::startJobs() {
  for (auto it = queue_.begin(); it != queue_.end() && jobs_.size() < size_t(settings_.jobs);) {
    if (hostBusy(hostKey(it->address.host))) {
      ++it;
      continue;
    }
    Queued queued = *it;
    it = queue_.erase(it);
    startLookup(queued);
  }
}

void CheckRun::startLookup(const Queued& queued) {
  Job& job = jobs_.emplace_back();
  job.id = nextId_++;
  job.target = queued.target;
  job.result = startedResult(*queued.target);
  job.result.host = queued.address.host;
  job.result.port = queued.address.port;
  job.kind = queued.address.kind;
  job.hostKey = hostKey(queued.address.host);
  job.phase = Phase::LookingUp;
  job.deadline = nowMicros() + settings_.connectTimeoutMicros;
  sink_.started(*queued.target);
  std::thread([channel = channel_, resolver = resolver_, host = queued.address.host, id = job.id] {
    channel->post(id, resolver->resolve(host));
  }).detach();
}

void CheckRun::takeLookups() {
  for (auto& [id, resolution] : channel_->take()) {
    for (Job& job : jobs_) {
      if (job.id == id && job.phase == Phase::LookingUp) onLookup(job, resolution);
    }
  }
}

void CheckRun::onLookup(Job& job, const Resolution& resolution) {
  if (resolution.status == Resolution::Status::NoSuchHost) {
    finish(job, CheckOutcome::NoSuchHost, resolution.error);
    return;
  }
  if (resolution.status == Resolution::Status::Failed || resolution.addresses.empty()) {
    finish(job, CheckOutcome::Unreachable, "name lookup failed: " + resolution.error);
    return;
  }
  std::string refusal;
  for (const IpAddress& address : resolution.addresses) {
    std::string why =
        policyRefusal(address, job.result.port, settings_.allowPrivate, settings_.ownAddresses);
    if (why.empty()) {
      job.addresses.push_back(address);
    } else if (refusal.empty()) {
      refusal = why;
      job.result.address = address.toString();
    }
  }
  if (job.addresses.empty()) {
    job.result.privateRefused = std::any_of(
        resolution.addresses.begin(), resolution.addresses.end(), [&](const IpAddress& address) {
          return policyRefusal(address, job.result.port, true, settings_.ownAddresses).empty();
        });
    finish(job, CheckOutcome::NotChecked, refusal);
    return;
  }
  job.result.address.clear();
  connectNext(job);
}

// Connects to the next allowed address, or waits while another check is on that address.
void CheckRun::connectNext(Job& job) {
  // The connect time runs from the first attempt, over every address tried.
  if (job.phase != Phase::Connecting) job.deadline = nowMicros() + settings_.connectTimeoutMicros;
  while (job.nextAddress < job.addresses.size()) {
    const IpAddress& address = job.addresses[job.nextAddress];
    if (addressBusy(address, job)) {
      job.phase = Phase::WaitingForAddress;
      return;
    }
    ++job.nextAddress;
    job.current = address;
    job.result.address = address.toString();
    job.connectStarted = nowMicros();
    int error = 0;
    job.fd = startConnect(address, job.result.port, error);
    if (job.fd && error == 0) {
      onConnected(job);
      return;
    }
    if (job.fd) {
      job.phase = Phase::Connecting;
      return;
    }
    if (!worthAnotherAddress(error) || job.nextAddress >= job.addresses.size()) {
      finish(job, outcomeOfConnectError(error), errorText(error));
      return;
    }
  }
}

void CheckRun::onConnectReady(Job& job) {
  int error = connectResult(job.fd.get());
  if (error == 0) {
    onConnected(job);
    return;
  }
  job.fd.reset();
  if (worthAnotherAddress(error) && job.nextAddress < job.addresses.size()) {
    connectNext(job);
    return;
  }
  finish(job, outcomeOfConnectError(error), errorText(error));
}

void CheckRun::onConnected(Job& job) {
  int64_t now = nowMicros();
  job.result.connectMicros = now - job.connectStarted;
  // RLogin and raw boards are checked by connecting: they send nothing until they are spoken
  // to in their own protocol, which a check does not speak.
  if (job.kind == AddressKind::Rlogin || job.kind == AddressKind::Raw) {
    finish(job, CheckOutcome::Answered, "connected");
    return;
  }
  job.phase = Phase::Reading;
  job.deadline = now + settings_.answerTimeoutMicros;
  if (job.kind == AddressKind::Ssh) {
    job.ssh = std::make_unique<SshBanner>();
  } else {
    job.probe = std::make_unique<ProbeSession>(settings_.byteLimit);
  }
}

void CheckRun::onReadable(Job& job) {
  if (job.ssh) {
    onSshReadable(job);
    return;
  }
  std::string bytes;
  ReadEnd end = readSome(job.fd.get(), bytes, settings_.byteLimit - job.probe->bytesReceived());
  if (!bytes.empty()) {
    job.probe->receive(bytes);
    job.unsent += job.probe->takeOutgoing();
    flush(job);
    if (job.probe->finished()) {
      finish(job, CheckOutcome::Answered, job.probe->stopReason());
      return;
    }
  }
  if (end == ReadEnd::Closed) finishReading(job, "closed the connection without sending anything");
  if (end == ReadEnd::Failed) finishReading(job, "reset the connection without sending anything");
}

// An SSH board answers with its identification line; anything else is not an answer.
void CheckRun::onSshReadable(Job& job) {
  std::string bytes;
  ReadEnd end = readSome(job.fd.get(), bytes, SSH_BANNER_SEARCH_BYTES);
  job.ssh->feed(bytes);
  if (job.ssh->found()) {
    finish(job, CheckOutcome::Answered, "");
  } else if (job.ssh->givenUp()) {
    finishReading(job, "");
  } else if (end == ReadEnd::Closed) {
    finishReading(job, "closed the connection without sending anything");
  } else if (end == ReadEnd::Failed) {
    finishReading(job, "reset the connection without sending anything");
  }
}

void CheckRun::flush(Job& job) {
  if (job.unsent.empty()) return;
  ssize_t sent = writeSome(job.fd.get(), job.unsent);
  if (sent < 0) {
    job.unsent.clear();  // the board went away; the read says how
  } else {
    job.unsent.erase(0, static_cast<size_t>(sent));
  }
}

void CheckRun::onDeadline(Job& job) {
  switch (job.phase) {
    case Phase::LookingUp:
      finish(job, CheckOutcome::TimedOut,
             "no answer from the name lookup within " + seconds(settings_.connectTimeoutMicros));
      break;
    case Phase::Connecting:
      finish(job, CheckOutcome::TimedOut,
             "no connection within " + seconds(settings_.connectTimeoutMicros));
      break;
    case Phase::Reading:
      finishReading(job, "sent nothing within " + seconds(settings_.answerTimeoutMicros));
      break;
    case Phase::WaitingForAddress:
    case Phase::Done:
      break;
  }
}

// The end of the reading: a telnet board answered if it sent any byte at all; an SSH board only
// with its identification line.
void CheckRun::finishReading(Job& job, const std::string& silentDetail) {
  if (job.ssh) {
    finish(
        job, CheckOutcome::Silent,
        job.ssh->bytesReceived() > 0 ? "sent no SSH identification (\"SSH-...\")" : silentDetail);
    return;
  }
  if (job.probe->bytesReceived() > 0) {
    finish(job, CheckOutcome::Answered, job.probe->stopReason());
  } else {
    finish(job, CheckOutcome::Silent, silentDetail);
  }
}

void CheckRun::finish(Job& job, CheckOutcome outcome, std::string detail) {
  job.fd.reset();
  if (job.probe) job.result.firstLine = job.probe->firstLine();
  if (job.ssh) job.result.firstLine = job.ssh->firstLine();
  job.result.outcome = outcome;
  job.result.detail = std::move(detail);
  job.phase = Phase::Done;
  sink_.finished(job.result);
}

// Drops finished checks, and lets checks that waited for an address go on.
void CheckRun::sweep() {
  jobs_.remove_if([](const Job& job) { return job.phase == Phase::Done; });
  for (Job& job : jobs_) {
    if (job.phase == Phase::WaitingForAddress &&
        !addressBusy(job.addresses[job.nextAddress], job)) {
      connectNext(job);
    }
  }
  jobs_.remove_if([](const Job& job) { return job.phase == Phase::Done; });
}

int CheckRun::pollTimeoutMs() const {
  int64_t now = nowMicros();
  std::optional<int64_t> soonest;
  for (const Job& job : jobs_) {
    if (job.phase == Phase::Done || job.phase == Phase::WaitingForAddress) continue;
    if (!soonest || job.deadline < *soonest) soonest = job.deadline;
  }
  if (!soonest) return -1;
  int64_t left = *soonest - now;
  if (left <= 0) return 0;
  return static_cast<int>(std::min<int64_t>((left + 999) / 1000, 60'000));
}

}  // namespace

CheckResult notCheckedResult(const CheckTarget& target, std::string reason) {
  CheckResult result = startedResult(target);
  result.outcome = CheckOutcome::NotChecked;
  result.detail = std::move(reason);
  return result;
}

bool runChecks(const std::vector<CheckTarget>& targets, const CheckSettings& settings,
               std::shared_ptr<Resolver> resolver, ResultSink& sink, int stopFd) {
  CheckSettings sane = settings;
  sane.jobs = std::max(1, sane.jobs);
  CheckRun run(targets, sane, std::move(resolver), sink, stopFd);
  return run.run();
}

}  // namespace razized
