/*
 * Runs one job at a time on a std::jthread and tracks its end through a promise that the thread
 * fulfils as soon as the job returns, so running() is already false when the ended callback runs.
 */
#include "updater/download_thread.h"

#include <system_error>

namespace qimubox {

DownloadThread::~DownloadThread() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

bool DownloadThread::running() const {
  // With no future yet, before any start, nothing counts as running; the zero-second wait only
  // polls the promise's state.
  return finished_.valid() && finished_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool DownloadThread::start(Job job, std::function<void()> ended) {
  if (running()) return false;
  if (thread_.joinable()) thread_.join();  // a finished job's thread, about to end
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  try {
    thread_ = std::jthread(
        [job = std::move(job), ended = std::move(ended), done = std::move(done)](std::stop_token stop) mutable {
          job(std::move(stop));
          done.set_value();
          if (ended) ended();
        });
  } catch (const std::system_error&) {
    return false;
  }
  finished_ = std::move(finished);
  return true;
}

bool DownloadThread::requestStop() { return running() && thread_.request_stop(); }

}  // namespace qimubox
