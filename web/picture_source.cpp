/*
 * Serves pictures from a time-limited, least-recently-used cache, fetching misses on a worker pool
 * and queuing deliveries by address. request and prefetch look in the cache through freshCopy,
 * which drops an expired entry and moves a hit to the front of the recency list; a miss goes to
 * fetch, which starts at most one job per address. arrived, run from the pool's completion
 * callback, stores non-empty results through keep and hands the bytes to each waiter whose
 * receiver still exists.
 */
#include "web/picture_source.h"

#include <utility>

#include "web/web_request.h"

namespace qimubox {

std::string fetchPicture(const std::string& address, const std::stop_token& stop) {
  WebRequest request;
  request.url = address;
  request.stop = stop;
  request.maxBodyBytes = kPictureByteLimit;
  return sendWebRequest(request);
}

PictureSource::PictureSource(PictureFetcher fetch, PictureCacheLimits limits, PictureClock now)
    : fetch_(std::move(fetch)), limits_(limits), now_(std::move(now)), workers_(limits.workers) {}

void PictureSource::request(QObject* receiver, const std::string& address, Delivery deliver) {
  requireGuiThread("PictureSource::request");
  if (const std::string* cached = freshCopy(address)) {
    deliver(*cached);
    return;
  }
  fetch(address);
  waiting_[address].push_back({QPointer<QObject>(receiver), std::move(deliver)});
}

void PictureSource::prefetch(const std::string& address) {
  requireGuiThread("PictureSource::prefetch");
  if (freshCopy(address) == nullptr) fetch(address);
}

const std::string* PictureSource::freshCopy(const std::string& address) {
  const auto found = cache_.find(address);
  if (found == cache_.end()) return nullptr;
  if (now_() - found->second.fetched > limits_.freshFor) {
    forget(address);
    return nullptr;
  }
  recency_.splice(recency_.begin(), recency_, found->second.recency);
  return &found->second.bytes;
}

void PictureSource::fetch(const std::string& address) {
  // One fetch per address at a time; its waiters share it.
  if (!waiting_.try_emplace(address).second) return;
  ++fetchesStarted_;
  workers_.run(
      &workers_, {}, [fetch = fetch_, address](const std::stop_token& stop) { return fetch(address, stop); },
      [this, address](const std::string& bytes) { arrived(address, bytes); });
}

void PictureSource::arrived(const std::string& address, const std::string& bytes) {
  if (!bytes.empty()) keep(address, bytes);
  // The waiters are moved out and the entry erased before any delivery, so a delivery that asks
  // for the same address again starts a new fetch.
  std::vector<Waiter> waiters = std::move(waiting_[address]);
  waiting_.erase(address);
  for (const Waiter& waiter : waiters) {
    if (waiter.receiver) waiter.deliver(bytes);
  }
}

void PictureSource::keep(const std::string& address, const std::string& bytes) {
  forget(address);
  // A picture larger than the whole cache is not kept; otherwise the least recently used entries
  // go until it fits.
  if (bytes.size() > limits_.cacheBytes) return;
  while (cachedBytes_ + bytes.size() > limits_.cacheBytes) forget(recency_.back());
  recency_.push_front(address);
  cache_.emplace(address, Cached{bytes, now_(), recency_.begin()});
  cachedBytes_ += bytes.size();
}

void PictureSource::forget(const std::string& address) {
  const auto found = cache_.find(address);
  if (found == cache_.end()) return;
  cachedBytes_ -= found->second.bytes.size();
  recency_.erase(found->second.recency);
  cache_.erase(found);
}

}  // namespace qimubox
