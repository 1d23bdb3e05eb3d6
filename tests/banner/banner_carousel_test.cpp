// The banner carousel on a real main form: the slots in turn with their
// pictures, titles and dots, the period and the waits, the link opened by a
// press, and the window going away while the carousel waits. The schedule is
// asserted on a clock the tests move by hand; the program's own timers are
// used where the event loop itself is the subject.
#include "banner/banner_carousel.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "forms/form_control.h"
#include "forms/main_form.h"
#include "platform/gbk_convert.h"
#include "platform/worker_pool.h"
#include "tests/support/eventually.h"
#include "tests/support/local_http_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/png_bytes.h"
#include "tests/support/scripted_seams.h"
#include "web/picture_source.h"

namespace qimubox {
namespace {

constexpr int grey = 12632256;
constexpr int orange = 33023;

// The colour of slot k's picture (from 1), so that a test can tell them apart.
QRgb slotColour(int slot) { return qRgb(slot * 40, 255 - slot * 30, 100); }

std::string pngOf(QRgb colour) { return testing::pngOf(colour, 520, 88); }

// 标题 followed by the slot number.
std::string titleOf(int slot) { return "\xB1\xEA\xCC\xE2" + std::to_string(slot); }

std::array<BannerSlot, 6> numberedSlots(const std::string& picturePrefix) {
  std::array<BannerSlot, 6> slots;
  for (int slot = 1; slot <= 6; ++slot) {
    slots[slot - 1] = {picturePrefix + std::to_string(slot), "http://link/" + std::to_string(slot), titleOf(slot)};
  }
  return slots;
}

class BannerCarouselTest : public ::testing::Test {
 protected:
  struct Shown {
    int slot;
    std::int64_t atMs;  // on the test's clock, from the first tick
  };

  // Makes the carousel over `pictures` (by default in-memory pictures, every
  // fetch recorded) on timers of the test's clock, records every slot it
  // shows, and gives it its first tick as the window's set-up does (`时钟1`
  // started with 1 ms). From then on time moves only by advance().
  BannerCarousel& start(BannerTiming timing = {}, std::array<BannerSlot, 6> slots = numberedSlots("pic"),
                        PictureSource* pictures = nullptr) {
    std::unique_ptr<Timer> tick = clock_.timer(testing::ManualClock::Kind::periodic);
    Timer& firstTick = *tick;
    auto* carousel = new BannerCarousel(*form_, std::move(slots), pictures ? *pictures : pictures_, timing,
                                        std::move(tick), clock_.timer(testing::ManualClock::Kind::singleShot));
    record(*carousel);
    firstTick.start(1);
    firstTickAt_ = clock_.now() + 1;
    clock_.advance(1);
    return *carousel;
  }
  // The carousel as the window makes it, on `时钟1` and a Qt timer of its own.
  BannerCarousel& startOnQtTimers(BannerTiming timing = {}) {
    auto* carousel = new BannerCarousel(*form_, numberedSlots("pic"), pictures_, timing);
    record(*carousel);
    form_->bannerTimer().start(1);
    return *carousel;
  }
  void record(BannerCarousel& carousel) {
    QObject::connect(&carousel, &BannerCarousel::slotShown, &carousel, [this](int slot) {
      shown_.push_back({slot, clock_.now() - firstTickAt_});
    });
  }
  void advance(std::int64_t milliseconds) { clock_.advance(milliseconds); }
  bool waitForShown(std::size_t count, int limitMs = 5000) { return QIMUBOX_WAIT_FOR(shown_.size() >= count, limitMs); }

  // Waits until what `pictures` fetches for `address` has been handed out:
  // a request joins a fetch under way, after the requests before it, and is
  // otherwise served from the cache or by a fetch of its own.
  bool settled(PictureSource& pictures, const std::string& address) {
    auto delivered = std::make_shared<bool>(false);
    pictures.request(form_.get(), address, [delivered](const std::string&) { *delivered = true; });
    return QIMUBOX_WAIT_FOR(*delivered, testing::kEventuallyMilliseconds);
  }

  std::vector<std::string> fetched() {
    const std::lock_guard<std::mutex> hold(fetchesLock_);
    return fetches_;
  }

  PictureBox& banner() { return formControl<PictureBox>(*form_, "图片框3"); }
  TransparentLabel& dot(int slot) {
    const char* const dots[] = {"标签10", "标签11", "标签12", "标签13", "标签14", "标签15"};
    return formControl<TransparentLabel>(*form_, dots[slot - 1]);
  }
  std::vector<int> dotColours() {
    std::vector<int> colours;
    for (int slot = 1; slot <= 6; ++slot) colours.push_back(dot(slot).backgroundColor());
    return colours;
  }
  // The colours of the six dots when slot `shown` is the orange one.
  static std::vector<int> dotsShowing(int shown) {
    std::vector<int> colours(6, grey);
    colours[static_cast<std::size_t>(shown - 1)] = orange;
    return colours;
  }
  std::string title() { return fromDisplay(formControl<TransparentLabel>(*form_, "透明标签37").text()); }
  // The shown picture's colour, 0 when none is shown.
  QRgb pictureColour() {
    const QPixmap picture = banner().pixmap();
    return picture.isNull() ? 0 : picture.toImage().pixel(10, 10);
  }

  std::mutex fetchesLock_;
  std::vector<std::string> fetches_;
  PictureSource pictures_{[this](const std::string& address, const std::stop_token&) {
    {
      const std::lock_guard<std::mutex> hold(fetchesLock_);
      fetches_.push_back(address);
    }
    return pngOf(slotColour(address.back() - '0'));
  }};
  testing::ManualClock clock_;  // outlives the carousel's timers, which go with the form
  std::int64_t firstTickAt_ = 0;
  std::unique_ptr<MainForm> form_ = std::make_unique<MainForm>();
  testing::RecordedShellOpens shellOpens_;
  std::vector<Shown> shown_;
};

TEST_F(BannerCarouselTest, FirstTickSetsThePeriodOfTheFormTimer) {
  EXPECT_EQ(dotColours(), std::vector<int>(6, grey));
  BannerCarousel& carousel = startOnQtTimers();
  ASSERT_TRUE(waitForShown(1));
  EXPECT_EQ(shown_[0].slot, 1);
  // The window shows 时钟1's period: the carousel keeps it on the form's timer.
  EXPECT_EQ(form_->bannerTimer().interval(), 19000);
  EXPECT_TRUE(form_->bannerTimer().isActive());
  EXPECT_FALSE(form_->bannerTimer().isSingleShot());
  EXPECT_EQ(form_->bannerTimer().timerType(), Qt::PreciseTimer);
  EXPECT_TRUE(carousel.isRotating());
}

TEST_F(BannerCarouselTest, DotsAndTitleArePaintedOverThePicture) {
  start();
  ASSERT_EVENTUALLY(pictureColour() == slotColour(1));
  // What the user sees: the banner as painted, its style sheet included.
  const QImage painted = banner().grab().toImage();
  const auto centreOf = [](const QWidget& control) { return control.geometry().center(); };
  EXPECT_EQ(painted.pixel(centreOf(dot(1))), qRgb(255, 128, 0));
  for (int slot = 2; slot <= 6; ++slot) EXPECT_EQ(painted.pixel(centreOf(dot(slot))), qRgb(192, 192, 192)) << slot;
  // The title lets the picture show through beside its text.
  const QRect title = formControl<TransparentLabel>(*form_, "透明标签37").geometry();
  EXPECT_EQ(painted.pixel(title.right() - 2, title.center().y()), slotColour(1));
}

TEST_F(BannerCarouselTest, ProductionTimingIsNineteenSecondsWithWaitsOfTwoAndAHalf) {
  BannerCarousel& carousel = start();
  for (int rotation = 0; rotation < 2; ++rotation) {
    const std::int64_t began = 19000 * rotation;
    for (int slot = 1; slot <= 6; ++slot) {
      const std::size_t showings = static_cast<std::size_t>(6 * rotation + slot);
      if (showings > 1) {
        // Slot 1 waits for the tick, which comes a period after the last one.
        const std::int64_t gap = slot == 1 ? 19000 - 5 * 2500 : 2500;
        advance(gap - 1);
        EXPECT_EQ(shown_.size(), showings - 1) << "rotation " << rotation << ", slot " << slot << " came early";
        advance(1);
      }
      ASSERT_EQ(shown_.size(), showings) << "rotation " << rotation << ", slot " << slot << " is late";
      EXPECT_EQ(shown_.back().slot, slot);
      EXPECT_EQ(shown_.back().atMs, began + 2500 * (slot - 1));
      EXPECT_EQ(carousel.isRotating(), slot < 6);
    }
  }
}

TEST_F(BannerCarouselTest, EachSlotFollowsTheWaitWithItsPictureTitleAndDot) {
  start();
  for (int slot = 1; slot <= 6; ++slot) {
    if (slot > 1) advance(2500);
    ASSERT_EQ(shown_.size(), static_cast<std::size_t>(slot));
    EXPECT_EQ(shown_.back().slot, slot);
    EXPECT_EQ(dotColours(), dotsShowing(slot)) << "slot " << slot;
    EXPECT_EQ(title(), titleOf(slot));
    EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(slot));
  }
}

TEST_F(BannerCarouselTest, SlotSixStaysUntilTheNextPeriodThenSlotOneComesBack) {
  BannerCarousel& carousel = start();
  advance(5 * 2500);
  EXPECT_EQ(dotColours(), dotsShowing(6));
  EXPECT_FALSE(carousel.isRotating());
  advance(19000 - 5 * 2500 - 1);
  EXPECT_EQ(dotColours(), dotsShowing(6));
  EXPECT_EQ(title(), titleOf(6));
  advance(1);
  EXPECT_EQ(dotColours(), dotsShowing(1));
  EXPECT_EQ(title(), titleOf(1));
  ASSERT_EQ(shown_.size(), 7u);
  EXPECT_EQ(shown_[6].atMs, 19000);
  EXPECT_TRUE(carousel.isRotating());
}

TEST_F(BannerCarouselTest, RotationLongerThanThePeriodIsNotOverlappedAndTheNextFollowsAtOnce) {
  constexpr int wait = 2500;
  start({3000, wait});  // a rotation takes 5 × 2500 ms: four ticks come during it
  for (int slot = 1; slot <= 6; ++slot) ASSERT_TRUE(settled(pictures_, "pic" + std::to_string(slot)));
  advance(2 * 5 * wait);
  ASSERT_EQ(shown_.size(), 13u);
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    EXPECT_EQ(shown_[i].slot, static_cast<int>(i % 6) + 1) << "showing " << i;
    // The ticks that came during a rotation start the next one as soon as
    // slot 6 is shown, not a period later, and never on top of it.
    EXPECT_EQ(shown_[i].atMs, static_cast<std::int64_t>(i / 6 * 5 + i % 6) * wait) << "showing " << i;
  }
  // The pictures came once; later rotations show them from the cache.
  EXPECT_EQ(pictures_.fetchesStarted(), 6);
  EXPECT_EQ(fetched().size(), 6u);
}

TEST_F(BannerCarouselTest, MissingPictureShowsAnEmptyBannerWithItsTitleAndDot) {
  // Addresses without a picture: the fetcher returns empty bytes or bytes
  // that are no picture.
  std::array<BannerSlot, 6> slots = numberedSlots("pic");
  slots[1].pictureAddress = "";
  PictureSource pictures([&](const std::string& address, const std::stop_token&) {
    if (address.empty()) return std::string();
    return address == "pic3" ? std::string("not a picture") : pngOf(slotColour(address.back() - '0'));
  });
  start({}, slots, &pictures);
  EXPECT_EVENTUALLY(banner().hasPicture());
  // Every picture of the rotation has been fetched and handed back by now.
  for (const BannerSlot& slot : slots) ASSERT_TRUE(settled(pictures, slot.pictureAddress)) << slot.pictureAddress;
  for (int slot : {2, 3}) {
    advance(2500);
    ASSERT_TRUE(settled(pictures, slots[slot - 1].pictureAddress));
    EXPECT_FALSE(banner().hasPicture()) << "slot " << slot;
    EXPECT_EQ(title(), titleOf(slot));
    EXPECT_EQ(dotColours(), dotsShowing(slot));
  }
  advance(2500);
  EXPECT_TRUE(banner().hasPicture());
}

// A picture that comes late is shown if its slot is still up, and never
// over a later slot.
TEST_F(BannerCarouselTest, LatePictureGoesToItsSlotOnlyWhileItIsShown) {
  std::atomic<bool> releaseOne{false};
  std::atomic<bool> releaseThree{false};
  const auto waitFor = [](const std::atomic<bool>& flag, const std::stop_token& stop) {
    while (!flag && sleepUnlessStopped(std::chrono::milliseconds(2), stop)) {
    }
  };
  PictureSource pictures([&](const std::string& address, const std::stop_token& stop) {
    if (address == "pic1") waitFor(releaseOne, stop);
    if (address == "pic3") waitFor(releaseThree, stop);
    return pngOf(slotColour(address.back() - '0'));
  });
  start({}, numberedSlots("pic"), &pictures);
  EXPECT_FALSE(banner().hasPicture());
  releaseOne = true;  // slot 1's picture comes while slot 1 is up
  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(1));
  advance(2 * 2500);
  EXPECT_EQ(dotColours(), dotsShowing(3));
  EXPECT_FALSE(banner().hasPicture());
  advance(2500);
  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(4));
  releaseThree = true;  // slot 3's picture comes while slot 4 is up
  ASSERT_TRUE(settled(pictures, "pic3"));
  EXPECT_EQ(dotColours(), dotsShowing(4));
  EXPECT_EQ(pictureColour(), slotColour(4));
}

struct PressCase {
  const char* name;
  int showing;         // slot shown when the press comes; 0 before the first tick
  const char* target;  // object pressed inside the banner
  Qt::MouseButton button;
  std::vector<std::string> opened;  // addresses handed to the shell
};

class BannerPressTest : public BannerCarouselTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(BannerPressTest, OpensTheLinkOfTheOrangeDot) {
  const PressCase& press = GetParam();
  std::array<BannerSlot, 6> slots = numberedSlots("pic");
  slots[4].linkAddress = "smb://host/share/setup.exe";  // not a web page: never opened
  if (press.showing == 0) {
    new BannerCarousel(*form_, slots, pictures_);
  } else {
    start({}, slots);
    advance(2500 * (press.showing - 1));
    ASSERT_EQ(dotColours(), dotsShowing(press.showing));
  }
  auto* target = form_->findChild<QWidget*>(QString::fromUtf8(press.target));
  ASSERT_NE(target, nullptr);
  QTest::mousePress(target, press.button, Qt::NoModifier, QPoint(5, 5));
  std::vector<std::string> opened;
  for (const ShellOpenRequest& request : shellOpens_.opened()) {
    EXPECT_EQ(request.verb, "open");
    opened.push_back(request.address);
  }
  EXPECT_EQ(opened, press.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, BannerPressTest,
    ::testing::Values(PressCase{"BeforeFirstTick", 0, "图片框3", Qt::LeftButton, {}},
                      PressCase{"SlotOne", 1, "图片框3", Qt::LeftButton, {"http://link/1"}},
                      PressCase{"SlotThree", 3, "图片框3", Qt::LeftButton, {"http://link/3"}},
                      PressCase{"SlotThreeOnItsTitle", 3, "透明标签37", Qt::LeftButton, {"http://link/3"}},
                      PressCase{"SlotThreeOnAnotherDot", 3, "标签15", Qt::LeftButton, {"http://link/3"}},
                      PressCase{"SlotThreeRightButton", 3, "图片框3", Qt::RightButton, {}},
                      PressCase{"SlotFiveFileShareLink", 5, "图片框3", Qt::LeftButton, {}}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

TEST_F(BannerCarouselTest, FirstOrangeDotDecidesWhenSeveralAreOrange) {
  BannerCarousel carousel(*form_, numberedSlots("pic"), pictures_);
  dot(4).setBackgroundColor(orange);
  dot(2).setBackgroundColor(orange);
  dot(1).setBackgroundColor(orange + 1);  // almost orange is not orange
  carousel.openBannerLink();
  ASSERT_EQ(shellOpens_.opened().size(), 1u);
  EXPECT_EQ(shellOpens_.opened()[0].address, "http://link/2");
}

TEST_F(BannerCarouselTest, DeletingTheWindowDuringAWaitEndsTheCarousel) {
  QPointer<BannerCarousel> carousel = &start({500, 100});
  advance(100);
  ASSERT_EQ(shown_.size(), 2u);  // slot 2 shown, the wait before slot 3 running
  form_.reset();
  EXPECT_TRUE(carousel.isNull());
  // The wait that was running, and the next ticks, must not come back to the
  // freed window: every timer went with it.
  advance(10000);
  EXPECT_EQ(shown_.size(), 2u);
}

// The window closing and the event loop ending are about Qt's own timers and
// event loop, so these run on the window's timers.

TEST_F(BannerCarouselTest, ClosedWindowKeepsRotatingUntilDeleted) {
  form_->show();
  startOnQtTimers({5000, 60});
  ASSERT_TRUE(waitForShown(1));
  form_->close();
  ASSERT_TRUE(waitForShown(3));
  EXPECT_EQ(dotColours(), dotsShowing(shown_.back().slot));
}

TEST_F(BannerCarouselTest, EventLoopQuitDuringAWaitReturnsAtOnce) {
  constexpr int wait = 10000;
  startOnQtTimers({60000, wait});
  ASSERT_TRUE(waitForShown(1));
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec();
  // Nothing held the loop inside the wait: had it, slot 2 would be showing
  // by the time the loop ended.
  EXPECT_EQ(dotColours(), dotsShowing(1));
  form_.reset();
}

// The default fetcher against a picture server on loopback: each picture is
// requested once and then shown from the cache; one that could not be had is
// asked for again at the next rotation.
TEST_F(BannerCarouselTest, DefaultFetcherShowsTheServedPicturesAndNothingForMissingOnes) {
  std::mutex mutex;
  std::vector<std::string> requested;
  testing::LocalHttpServer server;  // after what its route uses, so it stops first
  server.routes().Get(R"(/banner(\d)\.png)", [&](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(mutex);
      requested.push_back(request.path);
    }
    const int slot = request.matches[1].str()[0] - '0';
    if (slot == 3) {
      response.status = 404;
      return;
    }
    response.set_content(pngOf(slotColour(slot)), "image/png");
  });
  const auto timesRequested = [&](const std::string& path) {
    std::lock_guard lock(mutex);
    return std::count(requested.begin(), requested.end(), path);
  };
  server.start();
  ASSERT_GT(server.port(), 0);

  std::array<BannerSlot, 6> slots = numberedSlots(server.url("/banner"));
  for (BannerSlot& slot : slots) slot.pictureAddress += ".png";
  slots[1].pictureAddress = "";
  PictureSource pictures;
  start({}, slots, &pictures);

  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(1));
  advance(5 * 2500);
  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(6));
  // The missing picture's fetches of this rotation are over before the next.
  ASSERT_TRUE(settled(pictures, slots[2].pictureAddress));
  const auto missingAsked = timesRequested("/banner3.png");
  EXPECT_GE(missingAsked, 1);
  advance(19000 - 5 * 2500);
  EXPECT_EQ(dotColours(), dotsShowing(1));
  EXPECT_EQ(pictureColour(), slotColour(1));  // from the cache, at once
  advance(2500);
  ASSERT_TRUE(settled(pictures, slots[1].pictureAddress));
  EXPECT_FALSE(banner().hasPicture());
  EXPECT_EQ(title(), titleOf(2));
  advance(2500);
  ASSERT_TRUE(settled(pictures, slots[2].pictureAddress));
  EXPECT_FALSE(banner().hasPicture());
  EXPECT_EQ(title(), titleOf(3));
  form_.reset();

  server.stop();
  // Slot 2 has no address and is never requested. The served pictures are
  // requested once and shown from the cache after; the missing one is asked
  // for again.
  for (const char* served : {"/banner1.png", "/banner4.png", "/banner5.png", "/banner6.png"}) {
    EXPECT_EQ(timesRequested(served), 1) << served;
  }
  EXPECT_GT(timesRequested("/banner3.png"), missingAsked);
  EXPECT_EQ(requested.size(), 4u + static_cast<std::size_t>(timesRequested("/banner3.png")));
}

}  // namespace
}  // namespace qimubox
