// Worker threads owned by the object that starts them, and the one way work
// comes back from them.
//
// A job runs on a worker with a stop token; its result is handed to a
// callback on the pool's own thread (the GUI thread) by a queued call, and
// only when the callback's receiver still exists then. Jobs that block in a
// network or database wait end early when their stop is requested: such
// waits read the job's token through currentStopToken().
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

namespace qimubox {

// The stop token of the job running on this thread; a token that is never
// requested elsewhere.
std::stop_token currentStopToken();

// Waits `duration` unless the current job's stop comes first; false then.
bool sleepUnlessStopped(std::chrono::milliseconds duration);

class WorkerPool : public QObject {
 public:
  // `threads` workers. With one worker, jobs run, and their results come
  // back, in the order they were submitted.
  explicit WorkerPool(int threads, QObject* parent = nullptr);
  // Stops and joins (see stop).
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  using Job = std::function<void(std::stop_token)>;

  // Queues `job`; it runs on a worker unless the pool stops first.
  void submit(Job job);

  // Queues `work`; when it has run, `done` gets its result on the pool's
  // thread if `receiver` still exists and the pool has not been stopped, also
  // not between the result's queueing and its delivery.
  template <class Result>
  void submit(QObject* receiver, std::function<Result(std::stop_token)> work, std::function<void(Result)> done) {
    submit([this, receiver = QPointer<QObject>(receiver), work = std::move(work),
            done = std::move(done)](std::stop_token stop) {
      Result result = work(stop);
      if (stop.stop_requested()) return;
      handBack([this, receiver, done, result = std::move(result)] {
        if (receiver && !stopped()) done(result);
      });
    });
  }

  // Requests every worker's stop, drops the queued jobs and joins the
  // workers. Jobs see their stop token and end their waits at once; results
  // not yet handed back are dropped. Idempotent; the pool takes no jobs after.
  void stop();

 private:
  void runWorker(const std::stop_token& stop);
  bool stopped() const;
  // Queues `call` on the pool's thread; dropped if the pool goes first.
  void handBack(std::function<void()> call);

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> jobs_;
  bool stopped_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace qimubox
