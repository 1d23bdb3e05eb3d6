// Waiting for a socket to become ready, for clients that drive their own
// non-blocking I/O and must stay able to give up between waits.
#pragma once

#include <cstdint>

namespace qimubox {

// What to wait for, and what happened: a combination of these bits.
enum SocketReady : int {
  kSocketReadable = 1,
  kSocketWritable = 2,
  kSocketFailed = 4,  // an error or hang-up on the socket
};

// Waits up to `timeoutMilliseconds` until the socket (a file descriptor, or
// a SOCKET on Windows) is ready for one of `wanted`; returns what it is
// ready for, 0 when the time ran out.
int waitForSocket(std::intptr_t socket, int wanted, int timeoutMilliseconds);

// Ends both directions of the socket without closing it: every read on it
// then ends at once, blocking or not, and the owner still closes it.
void shutDownSocket(std::intptr_t socket);

}  // namespace qimubox
