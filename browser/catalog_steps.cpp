#include "browser/catalog_steps.h"

namespace qimubox {

void CatalogSteps::add(std::function<void()> item) {
  if (running_) {
    askedWhileRunning_.push_back(std::move(item));
    return;
  }
  queue_.push_back(std::move(item));
  advance();
}

void CatalogSteps::runItem(const std::function<void()>& item) {
  running_ = true;
  item();
  running_ = false;
  queue_.insert(queue_.begin(), std::make_move_iterator(askedWhileRunning_.begin()),
                std::make_move_iterator(askedWhileRunning_.end()));
  askedWhileRunning_.clear();
}

void CatalogSteps::advance() {
  // A step that shows a message box runs an event loop of its own: a click
  // in it only queues, and this loop goes on afterwards.
  while (!queryOut_ && !running_ && !queue_.empty()) {
    std::function<void()> item = std::move(queue_.front());
    queue_.pop_front();
    runItem(item);
  }
}

}  // namespace qimubox
