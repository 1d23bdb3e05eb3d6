// The one catalog connection on a thread of its own. The thread opens it,
// runs every piece of work in the order it was asked for, and results come
// back to the GUI thread as plain data, in the same order. The GUI thread
// never waits on the server: closing stops a round trip under way at once.
#pragma once

#include <QObject>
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

  // The catalog thread's view of the connection: none until a job opens it
  // (with the stop token it is given, so that close ends its round trips).
  using Connection = std::unique_ptr<DbConnection>;

  // Runs `work(connection, stopToken)` on the catalog thread; `done` gets
  // its result on the GUI thread, unless `guard` is gone by then or the
  // catalog was closed. GUI thread only.
  template <class Work, class Done>
  void run(QObject* guard, Work work, Done done) {
    worker_.run(
        guard, std::stop_token(),
        [this, work = std::move(work)](const std::stop_token& stop) mutable { return work(connection_, stop); },
        std::move(done));
  }

  // Ends the thread: a round trip under way gives up at once, work not yet
  // begun is dropped, and no result still on its way is applied; then the
  // connection is closed. The thread takes no work afterwards. Idempotent.
  void close();
  bool closed() const { return worker_.stopped(); }

 private:
  // Declared before the worker, which goes first: only the worker's jobs
  // touch it until then.
  Connection connection_;
  WorkerPool worker_{1};
};

}  // namespace qimubox
