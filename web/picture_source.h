// Pictures by address for the windows (entry icons, banner pictures): fetched
// on a small pool of workers, kept in a bounded in-memory cache, handed to
// the GUI thread. A picture asked for again while it is fresh in the cache
// costs no fetch; one asked for while it is being fetched is fetched once.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/worker_pool.h"

namespace qimubox {

// Returns a picture's bytes for its address, empty when it cannot be had.
// Runs on a worker thread; ends early, with nothing, when `stop` is requested.
using PictureFetcher = std::function<std::string(const std::string& address, const std::stop_token& stop)>;

// No icon or banner picture is larger; a longer body is a picture that
// cannot be had, so a hostile host cannot fill the memory.
inline constexpr std::size_t kPictureByteLimit = std::size_t{8} << 20;

// The default fetcher: one web request giving only the address (default
// headers, time-outs, redirects followed, at most kPictureByteLimit bytes);
// only the body is used.
std::string fetchPicture(const std::string& address, const std::stop_token& stop);

struct PictureCacheLimits {
  int workers = 3;
  std::size_t cacheBytes = std::size_t{32} << 20;  // least recently used pictures go first
  std::chrono::milliseconds freshFor = std::chrono::minutes(10);
};

// The time a picture's freshness is measured by.
using PictureClock = std::function<std::chrono::steady_clock::time_point()>;

// GUI thread only.
class PictureSource {
 public:
  explicit PictureSource(PictureFetcher fetch = fetchPicture, PictureCacheLimits limits = {},
                         PictureClock now = std::chrono::steady_clock::now);
  PictureSource(const PictureSource&) = delete;
  PictureSource& operator=(const PictureSource&) = delete;

  using Delivery = std::function<void(const std::string& bytes)>;

  // Hands the picture of `address` to `deliver`: at once when a fresh copy
  // is cached, otherwise when it has been fetched, and then only while
  // `receiver` exists. Empty bytes when it cannot be had; those are not kept.
  void request(QObject* receiver, const std::string& address, Delivery deliver);
  // Fetches the picture into the cache, delivering nothing.
  void prefetch(const std::string& address);

  // Fetches started, for measuring the cache.
  int fetchesStarted() const { return fetchesStarted_; }
  // No fetch is under way: every picture asked for has been handed out.
  bool idle() const { return waiting_.empty(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Cached {
    std::string bytes;
    Clock::time_point fetched;
    std::list<std::string>::iterator recency;  // into recency_
  };
  struct Waiter {
    QPointer<QObject> receiver;
    Delivery deliver;
  };

  const std::string* freshCopy(const std::string& address);
  // Starts a fetch of `address` unless one is under way.
  void fetch(const std::string& address);
  void arrived(const std::string& address, const std::string& bytes);
  void keep(const std::string& address, const std::string& bytes);
  void forget(const std::string& address);

  const PictureFetcher fetch_;
  const PictureCacheLimits limits_;
  const PictureClock now_;
  std::unordered_map<std::string, Cached> cache_;
  std::list<std::string> recency_;  // most recently used first
  std::size_t cachedBytes_ = 0;
  std::unordered_map<std::string, std::vector<Waiter>> waiting_;  // by address, while it is fetched
  int fetchesStarted_ = 0;
  // Last: its workers stop before the cache goes.
  WorkerPool workers_;
};

}  // namespace qimubox
