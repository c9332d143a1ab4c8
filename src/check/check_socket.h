// The checker's few socket calls: a non-blocking connect, its result, reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "check/check_result.h"
#include "net/address_policy.h"
#include "net/socket.h"

namespace razized {

// What a failed connect means for the board.
CheckOutcome outcomeOfConnectError(int error);
// True when another address of the same host may still answer (no route to this one).
bool worthAnotherAddress(int error);

enum class ReadEnd { More, Closed, Failed };
// Reads what is there into out (at most limit bytes); More when the socket is still open.
ReadEnd readSome(int fd, std::string& out, size_t limit);
// Writes as much of bytes as the socket takes; returns how many, or -1 when it failed.
ssize_t writeSome(int fd, std::string_view bytes);

}  // namespace razized
