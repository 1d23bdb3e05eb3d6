// The main window's catalog work, in the order the user asked for it.
//
// A step runs on the GUI thread; a query runs on the catalog thread and its
// result is applied on the GUI thread. Each step and query starts only when
// everything asked for before it has been applied, so a quick run of clicks
// ends as the same clicks would one by one. Work asked for while a step or
// an applied result runs comes right after it, before what was asked for
// later. The window stays live while a query is out.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "catalogdb/catalog_thread.h"

namespace qimubox {

class CatalogSteps {
 public:
  // Results are applied only while `receiver` exists.
  CatalogSteps(CatalogThread& catalog, QObject& receiver) : catalog_(catalog), receiver_(receiver) {}

  void step(std::function<void()> action) { add(std::move(action)); }

  template <class Result>
  void query(std::function<Result(CatalogThread::Connection&)> work, std::function<void(Result)> apply) {
    add([this, work = std::move(work), apply = std::move(apply)] {
      queryOut_ = true;
      catalog_.run(
          &receiver_,
          [work](CatalogThread::Connection& connection, const std::stop_token&) { return work(connection); },
          [this, apply](Result result) {
            queryOut_ = false;
            runItem([&] { apply(std::move(result)); });
            advance();
          });
    });
  }

  // Nothing asked for is still waiting or out.
  bool idle() const { return !queryOut_ && queue_.empty(); }

 private:
  void add(std::function<void()> item);
  // Runs `item`; what it asks for goes to the front of the queue.
  void runItem(const std::function<void()>& item);
  void advance();

  CatalogThread& catalog_;
  QObject& receiver_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::function<void()>> askedWhileRunning_;
  bool running_ = false;
  bool queryOut_ = false;
};

}  // namespace qimubox
