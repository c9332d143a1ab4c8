// The door test fixture and its list-file helpers.
#include "door_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "boards/list_file.h"
#include "door/door.h"
#include "files/files.h"

namespace razized {

BoardRecord sampleBoard(int n) {
  std::string k = std::to_string(n);
  BoardRecord r;
  r.fields = {"Board " + k, k.substr(0, 2), "Sysop " + k, "1:2/" + k,  "+1-555-" + k,
              "28800",      "node" + k,     "24h",        "Note " + k, "More " + k};
  return r;
}

std::vector<BoardRecord> sampleBoards(int count) {
  std::vector<BoardRecord> out;
  for (int n = 1; n <= count; ++n) out.push_back(sampleBoard(n));
  return out;
}

std::string listFileText(const std::vector<BoardRecord>& boards, const std::string& lineEnd) {
  std::string out;
  for (const BoardRecord& b : boards) {
    for (const std::string& f : b.fields) out += f + lineEnd;
  }
  return out;
}

std::vector<BoardRecord> boardsInListText(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  std::vector<BoardRecord> out;
  for (size_t i = 0; i < lines.size(); i += FIELD_COUNT) {
    BoardRecord r;
    for (size_t f = 0; f < FIELD_COUNT && i + f < lines.size(); ++f) r.fields[f] = lines[i + f];
    out.push_back(r);
  }
  return out;
}

std::vector<int> runInChildren(int count, const std::function<int(int)>& node) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(node(i));
    children.push_back(pid);
  }
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) {
      codes.push_back(-1);
    } else {
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
  }
  return codes;
}

void DoorTest::SetUp() {
  resetDoorState();
  bindHost(&host);
}

void DoorTest::TearDown() {
  bindHost(nullptr);
  resetDoorState();
}

std::string DoorTest::listPath() const {
  return joinPath(host.directory(), LIST_FILE_NAME);
}

void DoorTest::writeList(const std::string& bytes) const {
  std::ofstream out(listPath(), std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << "cannot write " << listPath();
}

void DoorTest::writeBoards(const std::vector<BoardRecord>& boards,
                           const std::string& lineEnd) const {
  writeList(listFileText(boards, lineEnd));
}

std::string DoorTest::readList() const {
  std::ifstream in(listPath(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool DoorTest::listExists() const {
  struct stat st {};
  return ::stat(listPath().c_str(), &st) == 0;
}

void DoorTest::loadList() {
  ASSERT_TRUE(loadBoardTable([](int32_t) {}));
}

void DoorTest::loadSampleBoards(int count) {
  writeBoards(sampleBoards(count));
  loadList();
  ASSERT_EQ(boardCount, count);
}

std::vector<BoardRecord> DoorTest::tableBoards() const {
  std::vector<BoardRecord> out;
  for (int i = 1; i <= boardCount; ++i) out.push_back(boardRecordAt(i));
  return out;
}

void DoorTest::steps(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) host.type(k).emptyPolls(1);
}

void DoorTest::answers(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) host.answer(t);
}

RunEnd DoorTest::run() {
  RunEnd end = runDoor(host, listObserver);
  bindHost(&host);
  return end;
}

}  // namespace razized
