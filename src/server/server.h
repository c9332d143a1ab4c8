// The built-in telnet server: one forked node per caller, each running the door once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "runtime/door_options.h"
#include "runtime/session.h"

namespace razized {

inline constexpr int SERVE_DEFAULT_PORT = 2323;
inline constexpr int SERVE_DEFAULT_MAX_NODES = 16;
inline constexpr int SERVE_MAX_NODES_LIMIT = 1024;
// Nodes one address may hold at once: more calls from it get the busy line.
inline constexpr int SERVE_DEFAULT_MAX_PER_ADDRESS = 4;
// Descriptors the server may need at once, whatever the node count: it keeps none of a node's
// once the node has its socket (each node is a process with descriptors of its own). A soft
// limit below this is raised as far as the hard limit allows; the log says when it stays lower.
inline constexpr int SERVE_DESCRIPTORS = 64;
// A caller's visit without --minutes: an hour, so that no caller holds a node for ever.
inline constexpr int SERVE_DEFAULT_MINUTES = 60;

struct ServeOptions {
  std::string bindAddress = "127.0.0.1";
  int port = SERVE_DEFAULT_PORT;  // 0: any free port (the log says which)
  int maxNodes = SERVE_DEFAULT_MAX_NODES;
  int maxPerAddress = SERVE_DEFAULT_MAX_PER_ADDRESS;  // 0: no limit per address
  DoorOptions door;
  // How long nodes get to end after SIGTERM when the server stops, before they are killed.
  int stopGraceMs = 5000;
  // How long a window of the refusal log lasts: the first refused call from an address is
  // logged at once, the others of the window in one line with their count.
  int refusalLogWindowMs = 60000;
};

// Runs one session; the program passes runSession, tests a stand-in.
using SessionRunner = std::function<int(const SessionConfig&)>;

// The line a caller gets when every node is busy.
std::string busyLine(int maxNodes);

// The session of one node: the caller's telnet socket, character mode to negotiate, and the
// door's options (without --minutes, SERVE_DEFAULT_MINUTES); a charset of nullopt probes the
// caller's terminal. address: the caller's, the history's Who for a caller without a name.
SessionConfig nodeSessionConfig(const DoorOptions& door, std::optional<Charset> charset,
                                int socketFd, int node, const std::string& address = "");

// Runs the server until SIGTERM or SIGINT, then ends every node and returns 0; SIGHUP opens
// the log again.
// Returns EXIT_USAGE for bad options and EXIT_HOST_FAILED when the log cannot be opened or the
// address cannot be bound.
int serveMain(const ServeOptions& options, const SessionRunner& runner);

}  // namespace razized
