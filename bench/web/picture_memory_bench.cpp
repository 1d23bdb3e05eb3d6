// Peak memory while the picture source fetches three pictures at once from a
// host that never ends their bodies (each as fast as loopback carries it).
// Reports the peak resident memory over the start, how long the fetches took
// to give up, and the bytes the host got to send.
//
// Usage: picture_memory_bench [rounds]   (default 3)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/local_http_server.h"
#include "web/picture_source.h"

namespace qimubox {
namespace {

// Resets the high-water mark of this process's resident memory.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double residentMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  return 0;
}

int run(int rounds) {
  std::atomic<std::size_t> sent{0};
  testing::LocalHttpServer host;
  host.routes().Get(R"(/endless/(\d+)\.png)", [&sent](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("image/png", [&sent](std::size_t, httplib::DataSink& sink) {
      static const std::string piece(256 * 1024, 'p');
      if (!sink.write(piece.data(), piece.size())) return false;
      sent += piece.size();
      return true;
    });
  });
  host.start();

  std::printf("picture limit %zu MiB, three endless bodies at once\n", kPictureByteLimit >> 20);
  for (int round = 1; round <= rounds; ++round) {
    PictureSource pictures;
    QObject receiver;
    int delivered = 0;
    sent = 0;
    resetPeakMemory();
    const double startMiB = residentMiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    for (int picture = 1; picture <= 3; ++picture) {
      pictures.request(&receiver, host.url("/endless/" + std::to_string(round * 10 + picture) + ".png"),
                       [&delivered](const std::string&) { ++delivered; });
    }
    while (delivered < 3 && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf(
        "round %d: %d of 3 given up after %lld ms; peak %.1f MiB over a start of %.1f MiB; host sent %.1f MiB\n", round,
        delivered, static_cast<long long>(clock.elapsed()), residentMiB("VmHWM:") - startMiB, startMiB,
        static_cast<double>(sent) / (1 << 20));
  }
  return 0;
}

}  // namespace
}  // namespace qimubox

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return qimubox::run(argc > 1 ? std::stoi(argv[1]) : 3);
}
