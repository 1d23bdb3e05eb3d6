// Worker threads owned by the object that starts them, and the one way work
// leaves the GUI thread and its result comes back.
//
// A job runs on a worker with a stop token; its result is handed to a
// callback on the pool's own thread (the GUI thread) by a queued call, and
// only when the job's guard object still exists and the pool has not been
// stopped, also not between the result's queueing and its delivery. Jobs that
// block in a network or database wait pass their token on, and the wait ends
// as soon as the stop is requested.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gui_thread.h"

namespace qimubox {

// Waits `duration` unless `stop` comes first; false then.
bool sleepUnlessStopped(std::chrono::milliseconds duration, const std::stop_token& stop);

// The stop of one job: requested when its pool stops and, when its caller
// gave a stop of its own, when that is requested. Without one it is the
// worker's own token, which stays good for as long as the pool runs (a
// connection opened by one job keeps it for the jobs after).
class JobStop {
 public:
  JobStop(const std::stop_token& worker, const std::stop_token& caller);
  JobStop(const JobStop&) = delete;
  JobStop& operator=(const JobStop&) = delete;

  std::stop_token token() const { return combined_ ? combined_->source.get_token() : worker_; }

 private:
  struct Request {
    std::stop_source source;
    void operator()() const noexcept { source.request_stop(); }
  };
  struct Combined {
    Combined(const std::stop_token& worker, const std::stop_token& caller)
        : fromWorker(worker, Request{source}), fromCaller(caller, Request{source}) {}
    std::stop_source source;
    std::stop_callback<Request> fromWorker;
    std::stop_callback<Request> fromCaller;
  };
  std::stop_token worker_;
  std::optional<Combined> combined_;
};

class WorkerPool : public QObject {
 public:
  // `threads` workers. With one worker, jobs run, and their results come
  // back, in the order they were asked for.
  explicit WorkerPool(int threads, QObject* parent = nullptr);
  // Stops and joins (see stop).
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work(stopToken)` on a worker; then `done` gets its result (the
  // type `work` returns; nothing for void) on the pool's thread, unless by
  // then `guard` is gone or the pool has stopped. The token given to `work`
  // is requested when the pool stops or `stop` is requested; what the work
  // returns then is still delivered, so a caller that stops a job hears how
  // it ended. Call it on the pool's thread.
  template <class Work, class Done>
  void run(QObject* guard, std::stop_token stop, Work work, Done done) {
    using Result = std::invoke_result_t<Work&, std::stop_token>;
    enqueue([this, guard = QPointer<QObject>(guard), stop = std::move(stop), work = std::move(work),
             done = std::move(done)](const std::stop_token& workerStop) mutable {
      const JobStop jobStop(workerStop, stop);
      if constexpr (std::is_void_v<Result>) {
        work(jobStop.token());
        handBack(guard, [done = std::move(done)]() mutable { done(); });
      } else {
        handBack(guard,
                 [done = std::move(done), result = work(jobStop.token())]() mutable { done(std::move(result)); });
      }
    });
  }

  // Requests every worker's stop, drops the queued jobs and joins the
  // workers. Jobs see their stop token and end their waits at once; results
  // not yet applied are dropped. Idempotent; the pool takes no jobs after.
  void stop();
  bool stopped() const;

 private:
  using Job = std::function<void(const std::stop_token&)>;

  void enqueue(Job job);
  void runWorker(const std::stop_token& stop);
  // Queues `call` on the pool's thread; dropped if the guard or the pool goes
  // or the pool stops first.
  void handBack(const QPointer<QObject>& guard, std::function<void()> call);

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> jobs_;
  bool stopped_ = false;
  std::vector<std::jthread> workers_;
};

}  // namespace qimubox
