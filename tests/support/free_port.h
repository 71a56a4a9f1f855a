#pragma once
// Starting a peer program or a server on a loopback TCP port the system
// gives. A port found free and let go can be taken by any other process
// before the peer binds it; the peer then fails to come up, and it is
// started again on another port.

#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace testsupport {

// What one start on a port came to.
enum class PeerStart {
  kUp,         // listening on the port
  kPortTaken,  // did not come up on the port: try another
  kFailed,     // cannot come up on any port (the program is missing): give up
};

// The kind of port a peer takes.
enum class PortKind { kTcp, kUdp };

// Picks a loopback port the system gives and calls `start` with it; while
// `start` says kPortTaken, picks a new port and calls it again, up to
// `attempts` times. The port the peer came up on, or 0.
uint16_t StartOnFreePort(const std::function<PeerStart(uint16_t port)>& start, int attempts = 8,
                         PortKind kind = PortKind::kTcp);

// For a spawned program: waits until the process `pid` listens on the TCP
// `port` (or holds the UDP one) (true), or has ended (false; `exit_code`, when given, gets its exit
// code, -1 when a signal ended it). An ended program is left for
// StopProgram to reap, so that its id is never used after the reaping.
bool WaitUntilProgramListens(pid_t pid, uint16_t port, int* exit_code = nullptr, PortKind kind = PortKind::kTcp);

}  // namespace testsupport
