// The one catalog connection on a thread of its own. The thread opens it,
// runs every piece of work in the order it was asked for, and results come
// back to the GUI thread as plain data, in the same order. The GUI thread
// never waits on the server: closing stops a round trip under way at once.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <stop_token>
#include <utility>

#include "catalogdb/db_connection.h"
#include "platform/worker_pool.h"

namespace qimubox {

class CatalogThread {
 public:
  CatalogThread();
  // Closes (see close).
  ~CatalogThread();
  CatalogThread(const CatalogThread&) = delete;
  CatalogThread& operator=(const CatalogThread&) = delete;

  // The catalog thread's view of the connection: none until a job opens it.
  using Connection = std::unique_ptr<DbConnection>;

  // Runs `work` on the catalog thread; `done` gets its result on the GUI
  // thread, unless `receiver` is gone by then or the catalog was closed.
  template <class Result>
  void run(QObject* receiver, std::function<Result(Connection&)> work, std::function<void(Result)> done) {
    worker_.submit<Result>(
        receiver, [this, work = std::move(work)](std::stop_token) { return work(connection_); }, std::move(done));
  }

  // Gives the thread a connection opened elsewhere, after the work already
  // asked for.
  void adopt(Connection connection);

  // Ends the thread: a round trip under way gives up at once, work not yet
  // begun is dropped; then the connection is closed. The thread takes no
  // work afterwards. Idempotent.
  void close();
  bool closed() const { return closed_; }

 private:
  // Declared before the worker, which goes first: only the worker's jobs
  // touch it until then.
  Connection connection_;
  WorkerPool worker_{1};
  bool closed_ = false;
};

}  // namespace qimubox
