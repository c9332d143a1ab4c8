// Measures the real server with many idle callers: CPU over a stretch of time, memory per node.
// Usage: serve_measure [callers (default 64)] [seconds (default 20)]. Run by hand; not a test.
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "serve_harness.h"

using namespace razized;

namespace {

// A caller is idle once the menu bar is on its screen.
bool atMenu(const VtScreen& screen) {
  // The label is matched letter by letter, digit zero and small i included, so a change to its
  // spelling or row makes each wait for the menu time out.
  return screen.rowText(22).find("C0NTiNU") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  int callers = argc > 1 ? std::atoi(argv[1]) : 64;
  int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  // atoi gives 0 for text that is not a number, so this range check also catches "abc" and ends
  // with the usage line.
  if (callers < 1 || callers > SERVE_MAX_NODES_LIMIT || seconds < 1) {
    std::fprintf(stderr, "usage: serve_measure [callers] [seconds]\n");
    return 2;
  }
  // Every caller is a socket of this process too.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // The soft limit may be raised up to the hard one without privileges. An unlimited hard limit is
  // replaced by a finite figure.
  rlim_t wanted = files.rlim_max == RLIM_INFINITY ? 65536 : files.rlim_max;
  if (files.rlim_cur < wanted) {
    files.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  TempDir dir;
  writeFile(dir.file("RAZIZED.DAT"),
            "Seed Board\n1\n555-0100\n33600\nMystic\nSysop\nTown\n24h\n"
            "a note\nanother\n");
  // Port 0 leaves the choice to the system, and the callers ask the server for it. There are as
  // many nodes as callers, and the share per address is lifted because they all call from this
  // machine.
  std::unique_ptr<ServerProcess> server =
      ServerProcess::binary({"--port", "0", "--max-nodes", std::to_string(callers),
                             "--max-per-address", "0", "--data", dir.path()},
                            dir.file("server.log"));
  if (!server) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }

  std::vector<std::unique_ptr<Caller>> all;
  for (int i = 0; i < callers; ++i) {
    all.push_back(std::make_unique<Caller>(server->port(), CallerTerminal::Cp437));
    if (!all.back()->waitFor(atMenu, 20000)) {
      std::fprintf(stderr, "caller %d never reached the menu\n", i + 1);
      return 1;
    }
  }

  // One list of nodes serves both samples, so the difference covers the same processes.
  std::vector<pid_t> nodes = server->children();
  uint64_t serverBefore = cpuNanoseconds(server->pid());
  uint64_t nodesBefore = cpuNanoseconds(nodes);
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // The sleep may last longer than asked, so the share of a core is worked out from the time that
  // really passed.
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  uint64_t serverUsed = cpuNanoseconds(server->pid()) - serverBefore;
  uint64_t nodesUsed = cpuNanoseconds(nodes) - nodesBefore;

  uint64_t pssTotal = 0;
  uint64_t pssMax = 0;
  for (pid_t pid : nodes) {
    uint64_t pss = pssKilobytes(pid);
    // PSS divides a shared page among the processes that map it, so the sum over the nodes does
    // not count shared pages once per node.
    pssTotal += pss;
    if (pss > pssMax) pssMax = pss;
  }
  uint64_t serverPss = pssKilobytes(server->pid());

  std::printf("idle callers: %zu nodes, measured over %.1f s\n", nodes.size(), wall);
  // For example, 10 ms of CPU over 20 s is 100 * 1e7 / 2e10, or 0.05% of one core.
  std::printf("CPU: server %.3f ms, all nodes %.3f ms, together %.4f%% of one core\n",
              serverUsed / 1e6, nodesUsed / 1e6, 100.0 * (serverUsed + nodesUsed) / (wall * 1e9));
  std::printf(
      "memory (PSS): server %llu kB, nodes %llu kB in all, %.0f kB per node (largest %llu kB)\n",
      static_cast<unsigned long long>(serverPss), static_cast<unsigned long long>(pssTotal),
      nodes.empty() ? 0.0 : static_cast<double>(pssTotal) / nodes.size(),
      static_cast<unsigned long long>(pssMax));

  server->signal(SIGTERM);
  std::optional<int> code = server->waitExit(15000);
  std::printf("server stopped: %s\n", code ? ("exit " + std::to_string(*code)).c_str() : "no");
  // An empty code, when the server did not stop in time, is not equal to 0 and so also gives 1.
  return code == 0 ? 0 : 1;
}
