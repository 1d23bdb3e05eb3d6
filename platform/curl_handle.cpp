/*
 * Helpers around libcurl easy handles: a bounded append for write callbacks, a size cap set before
 * the transfer, handle and header-list makers, and a stop binding. CurlStopBinding routes
 * libcurl's socket opening and closing through itself, so it knows every live socket. When the
 * stop token fires, it shuts them all down and refuses new ones. libcurl's later close callback
 * then removes each socket and closes it.
 */
#include "platform/curl_handle.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace qimubox {

bool appendWithinLimit(BoundedBody& body, const char* data, std::size_t size) {
  // The limit is tested by subtracting, so a huge size cannot overflow. For example, with a limit
  // of 100 and 90 bytes held, a size of 11 exceeds the 10 left and is refused.
  if (body.maxBytes > 0 && size > body.maxBytes - body.bytes.size()) return false;
  body.bytes.append(data, size);
  return true;
}

void refuseLongerBodies(CURL* curl, std::size_t maxBytes) {
  if (maxBytes > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
}

CurlHandle makeCurlHandle() {
  static std::once_flag once;
  // call_once runs the global set-up once, even when the first handles are made on several threads
  // at the same moment.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return CurlHandle(curl_easy_init(), &curl_easy_cleanup);
}

CurlHeaderList emptyHeaderList() { return CurlHeaderList(nullptr, &curl_slist_free_all); }

void appendHeader(CurlHeaderList& list, const std::string& line) {
  // Release comes before reset because curl_slist_append returns the head it was given for a
  // non-empty list. Resetting to that same pointer while still owning it would free the list. On
  // failure the old list stays owned.
  if (curl_slist* grown = curl_slist_append(list.get(), line.c_str())) {
    (void)list.release();
    list.reset(grown);
  }
}

namespace {

void shutDownSocket(curl_socket_t socket) {
#ifdef _WIN32
  shutdown(socket, SD_BOTH);
#else
  shutdown(socket, SHUT_RDWR);
#endif
}

void closeNativeSocket(curl_socket_t socket) {
#ifdef _WIN32
  closesocket(socket);
#else
  ::close(socket);
#endif
}

}  // namespace

void CurlStopBinding::attach(CURL* curl, const std::stop_token& stop) {
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &CurlStopBinding::openSocket);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &CurlStopBinding::closeSocket);
  curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
  // If the stop was already requested, std::stop_callback runs shutDownAll here in its
  // constructor. That sets stopped_ before any socket exists.
  onStop_.emplace(stop, [this] { shutDownAll(); });
}

curl_socket_t CurlStopBinding::openSocket(void* binding, curlsocktype, curl_sockaddr* address) {
  auto* self = static_cast<CurlStopBinding*>(binding);
  const std::lock_guard<std::mutex> hold(self->mutex_);
  // CURL_SOCKET_BAD makes libcurl fail the connection, so any socket requested after a stop fails
  // at once.
  if (self->stopped_) return CURL_SOCKET_BAD;
  const curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
  // The socket is recorded under the lock shutDownAll takes, so either the stop sees it or it is
  // made after stopped_ and refused.
  if (socket != CURL_SOCKET_BAD) self->sockets_.push_back(socket);
  return socket;
}

int CurlStopBinding::closeSocket(void* binding, curl_socket_t socket) {
  auto* self = static_cast<CurlStopBinding*>(binding);
  {
    const std::lock_guard<std::mutex> hold(self->mutex_);
    // The socket is erased before it is closed, so shutDownAll never shuts down a descriptor
    // number the system may already have reused.
    std::erase(self->sockets_, socket);
  }
  closeNativeSocket(socket);
  return 0;
}

void CurlStopBinding::shutDownAll() {
  const std::lock_guard<std::mutex> hold(mutex_);
  stopped_ = true;
  // Sockets are shut down, not closed: they stay libcurl's to close through closeSocket, and
  // shutdown only wakes any wait on them.
  for (const curl_socket_t socket : sockets_) shutDownSocket(socket);
}

}  // namespace qimubox
