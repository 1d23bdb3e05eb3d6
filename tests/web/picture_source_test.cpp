// The picture cache with a fetcher of its own: which pictures it keeps and
// for how long, one fetch for many askers, and results for askers that are
// gone.
#include "web/picture_source.h"

#include <gtest/gtest.h>

#include <QObject>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tests/support/eventually.h"

namespace qimubox {
namespace {

using namespace std::chrono_literals;

// Answers from a table, counting its fetches per address. While held, every
// fetch waits until it is let go (or stopped).
class FakeFetcher {
 public:
  PictureFetcher fetcher() {
    return [this](const std::string& address, const std::stop_token& stop) { return fetch(address, stop); };
  }
  void answer(const std::string& address, std::string bytes) {
    const std::lock_guard<std::mutex> hold(mutex_);
    answers_[address] = std::move(bytes);
  }
  void hold() {
    const std::lock_guard<std::mutex> hold(mutex_);
    held_ = true;
  }
  void letGo() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      held_ = false;
    }
    wake_.notify_all();
  }
  int fetches(const std::string& address) const {
    const std::lock_guard<std::mutex> hold(mutex_);
    const auto found = fetches_.find(address);
    return found == fetches_.end() ? 0 : found->second;
  }

 private:
  std::string fetch(const std::string& address, const std::stop_token& stop) {
    std::unique_lock<std::mutex> hold(mutex_);
    ++fetches_[address];
    if (!wake_.wait(hold, stop, [this] { return !held_; })) return {};
    return answers_[address];
  }

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::map<std::string, std::string> answers_;
  std::map<std::string, int> fetches_;
  bool held_ = false;
};

class PictureSourceTest : public ::testing::Test {
 protected:
  // The picture of `address` as a receiver that stays gets it.
  std::optional<std::string> picture(const std::string& address) {
    std::optional<std::string> delivered;
    source_.request(&receiver_, address, [&](const std::string& bytes) { delivered = bytes; });
    if (!QIMUBOX_WAIT_FOR(delivered.has_value(), testing::kEventuallyMilliseconds)) return std::nullopt;
    return delivered;
  }
  void expectFetches(const std::map<std::string, int>& expected) {
    for (const auto& [address, count] : expected) EXPECT_EQ(fetcher_.fetches(address), count) << address;
  }

  FakeFetcher fetcher_;
  std::chrono::steady_clock::time_point now_;
  QObject receiver_;
  PictureSource source_{fetcher_.fetcher(), PictureCacheLimits{2, 300, 10min}, [this] { return now_; }};
};

TEST_F(PictureSourceTest, TheLeastRecentlyUsedPictureGoesFirstWhenTheBytesRunOut) {
  for (const char* address : {"a", "b", "c", "d"}) fetcher_.answer(address, std::string(100, *address));
  for (const char* address : {"a", "b", "c"}) ASSERT_EQ(picture(address), std::string(100, *address));
  // Asked for again, "a" is now used more recently than "b".
  ASSERT_EQ(picture("a"), std::string(100, 'a'));
  expectFetches({{"a", 1}, {"b", 1}, {"c", 1}});

  ASSERT_EQ(picture("d"), std::string(100, 'd'));  // 400 bytes would be over the limit: "b" goes
  for (const char* address : {"a", "c", "d", "b"}) ASSERT_EQ(picture(address), std::string(100, *address));
  expectFetches({{"a", 1}, {"b", 2}, {"c", 1}, {"d", 1}});
}

TEST_F(PictureSourceTest, APictureLargerThanTheCacheIsDeliveredAndNotKeptNorDoesItEvictOthers) {
  fetcher_.answer("small", "s");
  fetcher_.answer("large", std::string(301, 'L'));
  ASSERT_EQ(picture("small"), "s");
  ASSERT_EQ(picture("large"), std::string(301, 'L'));
  ASSERT_EQ(picture("large"), std::string(301, 'L'));
  ASSERT_EQ(picture("small"), "s");
  expectFetches({{"small", 1}, {"large", 2}});
}

TEST_F(PictureSourceTest, APictureIsFetchedAgainOnlyOnceItIsNoLongerFresh) {
  fetcher_.answer("a", "picture");
  ASSERT_EQ(picture("a"), "picture");
  now_ += 10min - 1ms;
  ASSERT_EQ(picture("a"), "picture");
  expectFetches({{"a", 1}});
  now_ += 2ms;
  fetcher_.answer("a", "newer picture");
  ASSERT_EQ(picture("a"), "newer picture");
  expectFetches({{"a", 2}});
  // Freshness counts from the new fetch.
  now_ += 10min - 1ms;
  ASSERT_EQ(picture("a"), "newer picture");
  expectFetches({{"a", 2}});
}

TEST_F(PictureSourceTest, EmptyBytesAreDeliveredButNotKept) {
  ASSERT_EQ(picture("missing"), "");
  ASSERT_EQ(picture("missing"), "");
  expectFetches({{"missing", 2}});
}

TEST_F(PictureSourceTest, AskersOfAPictureUnderWayShareItsOneFetch) {
  fetcher_.answer("a", "picture");
  fetcher_.hold();
  QObject other;
  std::optional<std::string> first;
  std::optional<std::string> second;
  source_.request(&receiver_, "a", [&](const std::string& bytes) { first = bytes; });
  ASSERT_EVENTUALLY(fetcher_.fetches("a") == 1);
  source_.prefetch("a");
  source_.request(&other, "a", [&](const std::string& bytes) { second = bytes; });
  fetcher_.letGo();
  ASSERT_EVENTUALLY(first.has_value() && second.has_value());
  EXPECT_EQ(*first, "picture");
  EXPECT_EQ(*second, "picture");
  expectFetches({{"a", 1}});
  EXPECT_EQ(source_.fetchesStarted(), 1);
}

// The selection that asked has moved on (its receiver is gone) when the
// picture comes: it gets nothing, while an asker still there gets it in the
// same hand-back.
TEST_F(PictureSourceTest, AResultForAnAskerThatIsGoneIsNotDelivered) {
  fetcher_.answer("a", "picture");
  fetcher_.hold();
  int deliveredToGone = 0;
  {
    QObject oldSelection;
    source_.request(&oldSelection, "a", [&](const std::string&) { ++deliveredToGone; });
  }
  std::optional<std::string> current;
  source_.request(&receiver_, "a", [&](const std::string& bytes) { current = bytes; });
  fetcher_.letGo();
  ASSERT_EVENTUALLY(current.has_value());
  EXPECT_EQ(*current, "picture");
  EXPECT_EQ(deliveredToGone, 0);
}

}  // namespace
}  // namespace qimubox
