#include "platform/worker_pool.h"

namespace qimubox {

bool sleepUnlessStopped(std::chrono::milliseconds duration, const std::stop_token& stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> hold(mutex);
  // Nothing ever notifies: only the stop or the time ends the wait.
  wake.wait_for(hold, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

JobStop::JobStop(const std::stop_token& worker, const std::stop_token& caller) : worker_(worker) {
  if (caller.stop_possible()) combined_.emplace(worker, caller);
}

WorkerPool::WorkerPool(int threads, QObject* parent) : QObject(parent) {
  workers_.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    workers_.emplace_back([this](const std::stop_token& stop) { runWorker(stop); });
  }
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::enqueue(Job job) {
  requireGuiThread("WorkerPool::run");
  const std::lock_guard<std::mutex> hold(mutex_);
  if (stopped_) return;
  jobs_.push_back(std::move(job));
  wake_.notify_one();
}

void WorkerPool::stop() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    stopped_ = true;
    jobs_.clear();
  }
  for (std::jthread& worker : workers_) worker.request_stop();
  for (std::jthread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

bool WorkerPool::stopped() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return stopped_;
}

void WorkerPool::runWorker(const std::stop_token& stop) {
  std::unique_lock<std::mutex> hold(mutex_);
  while (wake_.wait(hold, stop, [this] { return !jobs_.empty(); })) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    hold.unlock();
    job(stop);
    job = nullptr;  // its captures go on this thread, outside the lock
    hold.lock();
  }
}

void WorkerPool::handBack(const QPointer<QObject>& guard, std::function<void()> call) {
  // The pool outlives its workers (stop joins them), so `this` is alive here;
  // the call is dropped if the pool is destroyed before it runs.
  runOnThreadOf(this, [this, guard, call = std::move(call)] {
    if (guard && !stopped()) call();
  });
}

}  // namespace qimubox
