// Throughput of the resumable download engine against the curl command-line
// tool fetching the same file from the same local server, and the engine's
// peak memory; and the cost of checking a 1 GiB update package before it is
// renamed (a ZIP archive of stored entries, one of deflated entries, and a
// published SHA-256), download included, against curl alone. The files are
// made in a temporary folder and deleted after.
//
//   updater_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "updater/package_check.h"
#include "updater/resumable_download.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = 1024 * 1024;
const std::int64_t kSizes[] = {64 * kMiB, 1024 * kMiB};

fs::path benchFolder;
int serverPort = 0;

std::string fileName(std::int64_t size) { return std::to_string(size / kMiB) + "MiB.bin"; }
std::string urlOf(const std::string& name) { return "http://127.0.0.1:" + std::to_string(serverPort) + "/" + name; }
std::string urlOf(std::int64_t size) { return urlOf(fileName(size)); }

// The two 1 GiB packages: entries stored as they are, and entries deflated.
const char* const kPackages[] = {"stored.zip", "deflated.zip"};
constexpr int kPackageEntries = 16;

// Bytes that deflate to about half, as program files do.
std::string halfRandomBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    byte = static_cast<char>('A' + (seed & 0x0F));
  }
  return bytes;
}

// A package of about 1 GiB in the folder, made by libzip.
void makePackage(const char* name, bool deflated) {
  const std::size_t entryBytes =
      static_cast<std::size_t>(deflated ? 2 * 1024 / kPackageEntries : 1024 / kPackageEntries) * kMiB;
  std::vector<std::string> contents;
  int error = 0;
  zip_t* archive = zip_open((benchFolder / name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (int i = 0; i < kPackageEntries; ++i) {
    contents.push_back(halfRandomBytes(entryBytes, 2463534242u + static_cast<std::uint32_t>(i)));
    if (!deflated)
      for (std::size_t at = 0; at < entryBytes; at += 4) contents.back()[at] = static_cast<char>(at * 31 >> 7);
    zip_source_t* source = zip_source_buffer(archive, contents.back().data(), contents.back().size(), 0);
    const zip_int64_t index = zip_file_add(archive, ("bin/part" + std::to_string(i) + ".dat").c_str(), source, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
  }
  zip_close(archive);
}

void makeFile(std::int64_t size) {
  std::ofstream out(benchFolder / fileName(size), std::ios::binary);
  std::vector<char> block(kMiB);
  for (std::int64_t written = 0; written < size; written += kMiB) {
    for (std::size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<char>(written / kMiB + i);
    out.write(block.data(), kMiB);
  }
}

// Serves the folder's files (with ranges) from mapped memory; runs in a
// process of its own, so its pages never count towards the engine's memory.
[[noreturn]] void serveFiles(int portPipe) {
  httplib::Server server;
  server.Get(R"(/(\w+\.(?:bin|zip)))", [](const httplib::Request& request, httplib::Response& response) {
    const fs::path path = benchFolder / request.matches[1].str();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
      response.status = 404;
      return;
    }
    const std::size_t size = fs::file_size(path);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    const char* data = static_cast<const char*>(mapped);
    response.set_content_provider(
        size, "application/zip",
        [data](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(data + offset, std::min<std::size_t>(length, 256 * 1024));
        },
        [mapped, size](bool) { ::munmap(mapped, size); });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (::write(portPipe, &port, sizeof port) != sizeof port) ::_exit(1);
  server.listen_after_bind();
  ::_exit(0);
}

// Resets the high-water mark of this process's resident memory.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The high-water mark of resident memory since the last reset, in KiB.
double peakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}

void BM_EngineDownload(benchmark::State& state) {
  const std::int64_t size = state.range(0);
  const std::string temp = (benchFolder / "engine.temp").string();
  double peakGrowthKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(temp);
    resetPeakMemory();
    const double before = peakMemoryKiB();
    state.ResumeTiming();
    qimubox::DownloadState progress;
    const int result = qimubox::resumableDownload(urlOf(size), temp, 0, progress);
    state.PauseTiming();
    if (result != qimubox::kDownloadComplete || progress.downloadedBytes.load() != size)
      state.SkipWithError("download incomplete");
    peakGrowthKiB = std::max(peakGrowthKiB, peakMemoryKiB() - before);
    state.ResumeTiming();
  }
  fs::remove(temp);
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["peak_rss_growth_KiB"] = peakGrowthKiB;
}

// The curl tool saving `url` whole, the floor the engine is held against.
void timeCurlTool(benchmark::State& state, const std::string& url, std::int64_t bytes) {
  const std::string out = (benchFolder / "curl.out").string();
  const std::string command = "curl -s -o '" + out + "' '" + url + "'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  fs::remove(out);
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_CurlToolDownload(benchmark::State& state) { timeCurlTool(state, urlOf(state.range(0)), state.range(0)); }

// Download and check of package `range(0)` (0 stored, 1 deflated); with
// `range(1)` 1 the check is by a published SHA-256 instead of the archive's own.
void BM_DownloadAndCheckPackage(benchmark::State& state) {
  const std::string name = kPackages[state.range(0)];
  const std::string temp = (benchFolder / "package.temp").string();
  const std::string digest = state.range(1) == 1 ? qimubox::fileSha256((benchFolder / name).string()) : "";
  double checkSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(temp);
    state.ResumeTiming();
    qimubox::DownloadState progress;
    if (qimubox::resumableDownload(urlOf(name), temp, 0, progress) != qimubox::kDownloadComplete)
      state.SkipWithError("download incomplete");
    const auto checkStart = std::chrono::steady_clock::now();
    if (qimubox::checkPackage(temp, digest) != qimubox::PackageVerdict::Whole) state.SkipWithError("package damaged");
    checkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStart).count();
  }
  fs::remove(temp);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(benchFolder / name)));
  state.counters["check_ms"] = checkSeconds * 1000 / static_cast<double>(state.iterations());
}

void BM_CurlToolPackage(benchmark::State& state) {
  const std::string name = kPackages[state.range(0)];
  timeCurlTool(state, urlOf(name), static_cast<std::int64_t>(fs::file_size(benchFolder / name)));
}

BENCHMARK(BM_DownloadAndCheckPackage)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CurlToolPackage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_EngineDownload)
    ->Arg(64 * kMiB)
    ->Arg(1024 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CurlToolDownload)
    ->Arg(64 * kMiB)
    ->Arg(1024 * kMiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchFolder = fs::temp_directory_path() / ("qimubox-updater-bench-" + std::to_string(::getpid()));
  fs::create_directories(benchFolder);
  for (const std::int64_t size : kSizes) makeFile(size);
  makePackage(kPackages[0], false);
  makePackage(kPackages[1], true);

  int portPipe[2];
  if (::pipe(portPipe) != 0) return 1;
  const pid_t server = ::fork();
  if (server == 0) serveFiles(portPipe[1]);
  if (::read(portPipe[0], &serverPort, sizeof serverPort) != sizeof serverPort) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  fs::remove_all(benchFolder);
  return 0;
}
