// The updater's download thread: one job at a time, stopped cooperatively.
#pragma once

#include <functional>
#include <future>
#include <stop_token>
#include <thread>

namespace qimubox {

class DownloadThread {
 public:
  using Job = std::function<void(std::stop_token)>;

  DownloadThread() = default;
  // Stops a running job and waits for it.
  ~DownloadThread();
  DownloadThread(const DownloadThread&) = delete;
  DownloadThread& operator=(const DownloadThread&) = delete;

  // Starts `job` on a new thread; `ended` runs on that thread once the job has
  // returned, when running() is already false. False when a job is still
  // running or the system could not make a thread.
  bool start(Job job, std::function<void()> ended);

  // Asks the running job to stop and returns at once; the job ends by itself.
  // False when there is no running job to ask.
  bool requestStop();

  bool running() const;

 private:
  std::jthread thread_;
  std::future<void> finished_;
};

}  // namespace qimubox
