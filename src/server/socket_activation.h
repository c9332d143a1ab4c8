// A listening socket handed over by systemd (socket activation through LISTEN_PID/LISTEN_FDS).
#pragma once

#include <sys/types.h>

#include <string>

namespace razized {

// The first descriptor of the handed-over sockets.
inline constexpr int HANDED_OVER_FIRST_FD = 3;

// How many sockets, from descriptor 3 on, the values of LISTEN_PID and LISTEN_FDS hand to
// process self: 0 when either is missing or they are meant for another process, -1 when
// LISTEN_PID is not a process number or, for this process, LISTEN_FDS is not a count.
int handedOverSocketCount(const char* listenPid, const char* listenFds, pid_t self);

// The listening socket systemd passed to this process, ready for the server's poll loop
// (non-blocking, closed on exec); -1 when none was passed. The variables are taken out of the
// environment either way, so that no process started later takes the socket for its own. A
// socket that is not one listening TCP or stream socket, or more than one, leaves -1 and says
// why in error.
int takeHandedOverListener(std::string& error);

}  // namespace razized
