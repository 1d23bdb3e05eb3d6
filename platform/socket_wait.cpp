/*
 * Waits on one socket through the platform's poll call (WSAPoll on Windows). It maps the wanted
 * readable and writable bits to poll events, then maps the returned events back to those bits,
 * adding error, hang-up and invalid-descriptor events as the failed bit; shutDownSocket ends both
 * directions without closing.
 */
#include "platform/socket_wait.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#include <sys/socket.h>
#endif

namespace qimubox {

namespace {

#ifdef _WIN32
using PollEntry = WSAPOLLFD;
int pollSockets(PollEntry* entries, unsigned count, int timeout) { return WSAPoll(entries, count, timeout); }
#else
using PollEntry = pollfd;
int pollSockets(PollEntry* entries, unsigned count, int timeout) { return poll(entries, count, timeout); }
#endif

}  // namespace

int waitForSocket(std::intptr_t socket, int wanted, int timeoutMilliseconds) {
  PollEntry entry{};
  entry.fd = static_cast<decltype(entry.fd)>(socket);
  if ((wanted & kSocketReadable) != 0) entry.events |= POLLIN;
  if ((wanted & kSocketWritable) != 0) entry.events |= POLLOUT;
  // A timeout and a poll error both give 0, so the two cannot be told apart here.
  if (pollSockets(&entry, 1, timeoutMilliseconds) <= 0) return 0;
  int ready = 0;
  if ((entry.revents & POLLIN) != 0) ready |= kSocketReadable;
  if ((entry.revents & POLLOUT) != 0) ready |= kSocketWritable;
  if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) ready |= kSocketFailed;
  return ready;
}

void shutDownSocket(std::intptr_t socket) {
#ifdef _WIN32
  shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
  shutdown(static_cast<int>(socket), SHUT_RDWR);
#endif
}

}  // namespace qimubox
