/*
 * Keeps one queue of catalog items and starts them in order while no query is out and no item is
 * running. Per-view pending counters are kept alongside for the paging code to read. A query
 * blocks the queue until its result is applied, while a step runs inline and the loop goes on.
 * Items asked for while an item runs are put back at the front of the queue.
 */
#include "browser/catalog_steps.h"

#include <algorithm>
#include <iterator>

#include "platform/gui_thread.h"

namespace qimubox {

bool CatalogSteps::pending(const PerView& counts, int view) {
  return view >= 0 && view < kCategoryCount && counts[static_cast<std::size_t>(view)] > 0;
}

bool CatalogSteps::anyStepPending() const {
  return stepsForEveryView_ > 0 || std::any_of(steps_.begin(), steps_.end(), [](int count) { return count > 0; });
}

bool CatalogSteps::pageLoadPending() const {
  return std::any_of(pages_.begin(), pages_.end(), [](int count) { return count > 0; });
}

void CatalogSteps::track(Kind kind, int view, int change) {
  // A step for every view is counted separately; the range check then keeps -1 out of the per-view
  // arrays.
  if (kind == Kind::Step && view < 0) stepsForEveryView_ += change;
  if (view < 0 || view >= kCategoryCount) return;
  const auto at = static_cast<std::size_t>(view);
  switch (kind) {
    case Kind::Count:
      counts_[at] += change;
      break;
    case Kind::Page:
      pages_[at] += change;
      break;
    case Kind::Step:
      steps_[at] += change;
      break;
    case Kind::SelectFirstRow:
    case Kind::Other:
      break;
  }
}

void CatalogSteps::step(Kind kind, int view, std::function<void()> action) {
  // The step is marked applied before its action runs, so the action no longer sees itself as
  // pending.
  add(kind, view, [this, kind, view, action = std::move(action)] {
    applied(kind, view);
    runItem(action);
  });
}

void CatalogSteps::add(Kind kind, int view, std::function<void()> start) {
  requireGuiThread("CatalogSteps");
  track(kind, view, +1);
  Item item{kind, view, std::move(start)};
  if (running_) {
    askedWhileRunning_.push_back(std::move(item));
    return;
  }
  queue_.push_back(std::move(item));
  advance();
}

void CatalogSteps::dropUnsentPage(int view) {
  // Only at a click: work asked for by a running step belongs to it.
  if (running_) return;
  const auto superseded = [view](const Item& item) {
    return item.view == view && (item.kind == Kind::Page || item.kind == Kind::SelectFirstRow);
  };
  // Each dropped page load is taken off the counters, or pageLoadPending would stay true with
  // nothing left to apply.
  for (const Item& item : queue_) {
    if (superseded(item)) track(item.kind, item.view, -1);
  }
  std::erase_if(queue_, superseded);
}

void CatalogSteps::runItem(const std::function<void()>& item) {
  running_ = true;
  item();
  running_ = false;
  // For example, if step A asks for page load P and selection S while C waits, the queue becomes
  // P, S, C.
  queue_.insert(queue_.begin(), std::make_move_iterator(askedWhileRunning_.begin()),
                std::make_move_iterator(askedWhileRunning_.end()));
  askedWhileRunning_.clear();
}

void CatalogSteps::advance() {
  // A step that shows a message box runs an event loop of its own: a click
  // in it only queues, and this loop goes on afterwards.
  while (!queryOut_ && !running_ && !queue_.empty()) {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    item.start();
  }
}

}  // namespace qimubox
