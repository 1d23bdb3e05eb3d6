// The main window's catalog work, in the order the user asked for it.
//
// What a click does to the window alone (the tab page, the slider, the page
// state, clearing a list) is done by its handler at once. Only the work that
// needs the catalog queues here: queries, sent one at a time in click order
// on the catalog thread and applied on the GUI thread in the same order, and
// steps, GUI work that reads results still to come (a paging decision that
// needs a pending count, selecting the first row of a page on its way). A
// step runs once everything queued before it has been applied; what it asks
// for comes right after it, before what was asked for later. So a quick run
// of clicks ends as the same clicks would one by one.
//
// A page load that has not been sent when a later load of the same view is
// asked for at a click is dropped, with the first-row selection that
// followed it: the later page replaces that list anyway.
#pragma once

#include <QObject>
#include <array>
#include <deque>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "browser/category.h"
#include "catalogdb/catalog_thread.h"

namespace qimubox {

class CatalogSteps {
 public:
  // What a queued item does, for the dropping rules and the pending counts.
  enum class Kind { Page, Count, SelectFirstRow, Step, Other };

  // Results are applied only while `receiver` exists.
  CatalogSteps(CatalogThread& catalog, QObject& receiver) : catalog_(catalog), receiver_(receiver) {}

  // Queues a query of `kind` for `view` (-1 for none). `prepare` runs on the
  // GUI thread when the query's turn comes and returns the work, a callable
  // taking the catalog connection, which runs on the catalog thread; `apply`
  // gets its result on the GUI thread.
  template <class Prepare, class Apply>
  void query(Kind kind, int view, Prepare prepare, Apply apply) {
    using Work = std::invoke_result_t<Prepare&>;
    using Result = std::invoke_result_t<Work&, CatalogThread::Connection&>;
    if (kind == Kind::Page) dropUnsentPage(view);
    add(kind, view, [this, kind, view, prepare = std::move(prepare), apply = std::move(apply)]() mutable {
      queryOut_ = true;
      catalog_.run(
          &receiver_,
          [work = prepare()](CatalogThread::Connection& connection, const std::stop_token&) mutable {
            return work(connection);
          },
          [this, kind, view, apply = std::move(apply)](Result result) mutable {
            queryOut_ = false;
            applied(kind, view);
            runItem([&] { apply(std::move(result)); });
            advance();
          });
    });
  }

  // Queues GUI work for `view` (-1 for every view) behind everything queued.
  void step(Kind kind, int view, std::function<void()> action);

  // A count of `view` is queued or out.
  bool countPending(int view) const { return pending(counts_, view); }
  // A step of `view`, or one of every view, is queued: what a click does to
  // the view's page must wait for it.
  bool stepPending(int view) const { return stepsForEveryView_ > 0 || pending(steps_, view); }
  // A step of any view is queued.
  bool anyStepPending() const;
  // A page load of any view is queued or out.
  bool pageLoadPending() const;
  // Nothing asked for is still waiting or out.
  bool idle() const { return !queryOut_ && queue_.empty(); }

 private:
  struct Item {
    Kind kind;
    int view;
    std::function<void()> start;
  };
  using PerView = std::array<int, kCategoryCount>;

  static bool pending(const PerView& counts, int view);
  void add(Kind kind, int view, std::function<void()> start);
  void dropUnsentPage(int view);
  // Counts `kind` for `view` as pending (+1) or done (-1).
  void track(Kind kind, int view, int change);
  void applied(Kind kind, int view) { track(kind, view, -1); }
  // Runs `item`; what it asks for goes to the front of the queue.
  void runItem(const std::function<void()>& item);
  void advance();

  CatalogThread& catalog_;
  QObject& receiver_;
  std::deque<Item> queue_;
  std::vector<Item> askedWhileRunning_;
  PerView counts_{};
  PerView steps_{};
  PerView pages_{};
  int stepsForEveryView_ = 0;
  bool running_ = false;
  bool queryOut_ = false;
};

}  // namespace qimubox
