// Peak memory while the picture source fetches three pictures at once from a
// host that never ends their bodies (each as fast as loopback carries it).
// The host runs in a child process, so the figures are the client's alone.
// Reports the peak resident memory, how long the fetches took to give up, and
// the same without the picture limit for `unbounded` seconds (what an
// endless body costs when only the deadline ends it).
//
// Usage: picture_memory_bench [rounds] [unbounded seconds]   (default 3, 5)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/local_http_server.h"
#include "tests/support/process_memory.h"
#include "web/picture_source.h"
#include "web/web_request.h"

namespace qimubox {
namespace {

// Serves endless bodies until killed; writes its port into `portPipe`.
[[noreturn]] void serveEndlessBodies(int portPipe) {
  testing::LocalHttpServer host;
  host.routes().Get(R"(/endless/(\d+)\.png)", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("image/png", [](std::size_t, httplib::DataSink& sink) {
      static const std::string piece(256 * 1024, 'p');
      return sink.write(piece.data(), piece.size());
    });
  });
  host.start();
  const int port = host.port();
  if (::write(portPipe, &port, sizeof port) != sizeof port) ::_exit(1);
  ::pause();
  ::_exit(0);
}

// Three endless pictures at once through `source`; prints one line.
void fetchThree(const char* label, PictureSource& source, const std::string& base, int round) {
  QObject receiver;
  int delivered = 0;
  testing::resetPeakMemory();
  const double startMiB = testing::residentMiB("VmRSS:");
  QElapsedTimer clock;
  clock.start();
  for (int picture = 1; picture <= 3; ++picture) {
    source.request(&receiver, base + "/endless/" + std::to_string(round * 10 + picture) + ".png",
                   [&delivered](const std::string&) { ++delivered; });
  }
  while (delivered < 3 && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::printf("%s round %d: %d of 3 given up after %lld ms; peak %.1f MiB (%.1f MiB over the start)\n", label, round,
              delivered, static_cast<long long>(clock.elapsed()), testing::residentMiB("VmHWM:"),
              testing::residentMiB("VmHWM:") - startMiB);
  std::fflush(stdout);
}

int run(const std::string& base, int rounds, int unboundedSeconds) {
  std::printf("three endless picture bodies at once; picture limit %zu MiB\n", kPictureByteLimit >> 20);
  for (int round = 1; round <= rounds; ++round) {
    PictureSource pictures;
    fetchThree("limited", pictures, base, round);
  }
  if (unboundedSeconds > 0) {
    // Only the deadline ends these, as before the limit.
    PictureSource unbounded([unboundedSeconds](const std::string& address, const std::stop_token& stop) {
      WebRequest request;
      request.url = address;
      request.stop = stop;
      return sendWebRequest(request, std::chrono::seconds(unboundedSeconds));
    });
    fetchThree("no limit, deadline only", unbounded, base, rounds + 1);
  }
  return 0;
}

}  // namespace
}  // namespace qimubox

int main(int argc, char** argv) {
  int portPipe[2];
  if (::pipe(portPipe) != 0) return 1;
  const pid_t host = ::fork();
  if (host == 0) qimubox::serveEndlessBodies(portPipe[1]);
  int port = 0;
  if (::read(portPipe[0], &port, sizeof port) != sizeof port) return 1;
  QCoreApplication application(argc, argv);
  const int result = qimubox::run("http://127.0.0.1:" + std::to_string(port), argc > 1 ? std::stoi(argv[1]) : 3,
                                  argc > 2 ? std::stoi(argv[2]) : 5);
  ::kill(host, SIGKILL);
  ::waitpid(host, nullptr, 0);
  return result;
}
