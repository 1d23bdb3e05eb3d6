// The banner carousel on a real main form: the slots in turn with their
// pictures, titles and dots, the period and the waits (shortened here), the
// link opened by a press, and the window going away while the carousel waits.
#include "banner/banner_carousel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "forms/form_control.h"
#include "forms/main_form.h"
#include "platform/gbk_convert.h"
#include "tests/support/eventually.h"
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
    slots[slot - 1] = {picturePrefix + std::to_string(slot), "http://link/" + std::to_string(slot),
                       titleOf(slot)};
  }
  return slots;
}

class BannerCarouselTest : public ::testing::Test {
 protected:
  struct Shown {
    int slot;
    qint64 atMs;
  };

  BannerCarouselTest() { clock_.start(); }

  // Makes the carousel over `pictures` (by default in-memory pictures, every
  // fetch recorded), records every slot it shows, and starts `时钟1` as the
  // window's set-up does.
  BannerCarousel& start(BannerTiming timing, std::array<BannerSlot, 6> slots = numberedSlots("pic"),
                        PictureSource* pictures = nullptr) {
    // Connected before the carousel: a tick is recorded before the rotation it starts.
    QObject::connect(&form_->bannerTimer(), &QTimer::timeout, form_.get(), [this] { ticks_.push_back(clock_.elapsed()); });
    auto* carousel = new BannerCarousel(*form_, std::move(slots), pictures ? *pictures : pictures_, timing);
    QObject::connect(carousel, &BannerCarousel::slotShown, carousel,
                     [this](int slot) { shown_.push_back({slot, clock_.elapsed()}); });
    form_->bannerTimer().start(1);
    return *carousel;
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
  bool waitForSlot(int slot, int limitMs = 5000) {
    return QTest::qWaitFor([&] { return dot(slot).backgroundColor() == orange; }, limitMs);
  }
  std::string title() { return fromDisplay(formControl<TransparentLabel>(*form_, "透明标签37").text()); }
  // The shown picture's colour, 0 when none is shown.
  QRgb pictureColour() {
    const QPixmap picture = banner().pixmap();
    return picture.isNull() ? 0 : picture.toImage().pixel(10, 10);
  }

  std::mutex fetchesLock_;
  std::vector<std::string> fetches_;
  PictureSource pictures_{[this](const std::string& address) {
    {
      const std::lock_guard<std::mutex> hold(fetchesLock_);
      fetches_.push_back(address);
    }
    return pngOf(slotColour(address.back() - '0'));
  }};
  std::unique_ptr<MainForm> form_ = std::make_unique<MainForm>();
  testing::RecordedShellOpens shellOpens_;
  QElapsedTimer clock_;
  std::vector<Shown> shown_;
  std::vector<qint64> ticks_;
};

TEST_F(BannerCarouselTest, FirstTickShowsSlotOneAndSetsThePeriod) {
  EXPECT_EQ(dotColours(), std::vector<int>(6, grey));
  start({600, 200});
  ASSERT_TRUE(waitForSlot(1));
  EXPECT_EQ(dotColours(), dotsShowing(1));
  EXPECT_EQ(title(), titleOf(1));
  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(1));
  EXPECT_EQ(form_->bannerTimer().interval(), 600);
  EXPECT_TRUE(form_->bannerTimer().isActive());
}

TEST_F(BannerCarouselTest, DotsAndTitleArePaintedOverThePicture) {
  start({5000, 200});
  ASSERT_TRUE(waitForSlot(1));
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
  BannerCarousel& carousel = start({});
  ASSERT_TRUE(waitForSlot(1));
  EXPECT_EQ(form_->bannerTimer().interval(), 19000);
  EXPECT_TRUE(carousel.isRotating());
  // Slot 2 follows 2.5 s later: never earlier; later only as much as a busy machine makes it.
  ASSERT_TRUE(waitForSlot(2, 10000));
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_GE(shown_[1].atMs - shown_[0].atMs, 2499);
  EXPECT_LT(shown_[1].atMs - shown_[0].atMs, 2500 * 3);
}

TEST_F(BannerCarouselTest, EachSlotFollowsTheWaitWithItsPictureTitleAndDot) {
  constexpr int wait = 150;
  start({5000, wait});
  for (int slot = 1; slot <= 6; ++slot) {
    ASSERT_TRUE(waitForSlot(slot)) << "slot " << slot;
    EXPECT_EQ(dotColours(), dotsShowing(slot)) << "slot " << slot;
    EXPECT_EQ(title(), titleOf(slot));
    EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(slot));
  }
  ASSERT_EQ(shown_.size(), 6u);
  for (std::size_t i = 1; i < shown_.size(); ++i) {
    EXPECT_EQ(shown_[i].slot, static_cast<int>(i) + 1);
    const qint64 gap = shown_[i].atMs - shown_[i - 1].atMs;
    EXPECT_GE(gap, wait - 1) << "slot " << i + 1 << " came early";
    EXPECT_LT(gap, wait * 4) << "slot " << i + 1 << " came late";
  }
}

TEST_F(BannerCarouselTest, SlotSixStaysUntilTheNextPeriodThenSlotOneComesBack) {
  constexpr int period = 700;
  BannerCarousel& carousel = start({period, 40});
  ASSERT_TRUE(waitForSlot(6));
  EXPECT_FALSE(carousel.isRotating());
  ASSERT_TRUE(waitForSlot(1));
  EXPECT_EQ(dotColours(), dotsShowing(1));
  EXPECT_EQ(title(), titleOf(1));
  ASSERT_EQ(shown_.size(), 7u);
  ASSERT_GE(ticks_.size(), 2u);
  const qint64 sinceFirst = ticks_[1] - ticks_[0];
  EXPECT_GE(sinceFirst, period - 1);
  EXPECT_LT(sinceFirst, period * 3);
}

TEST_F(BannerCarouselTest, RotationLongerThanThePeriodIsNotOverlappedAndTheNextFollowsAtOnce) {
  constexpr int wait = 80;
  start({300, wait});  // a rotation takes at least 5 × 80 ms
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown_.size() >= 13; }, 10000));
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(shown_[i].slot, static_cast<int>(i % 6) + 1) << "showing " << i;
  }
  // The tick that came during the first rotation starts the second one as
  // soon as slot 6 is shown, not a period later.
  EXPECT_LT(shown_[6].atMs - shown_[5].atMs, wait);
  EXPECT_LT(shown_[12].atMs - shown_[11].atMs, wait);
  // The pictures came once; later rotations show them from the cache.
  EXPECT_EQ(fetched().size(), 6u);
}

TEST_F(BannerCarouselTest, MissingPictureShowsAnEmptyBannerWithItsTitleAndDot) {
  // Addresses without a picture: the fetcher returns empty bytes or bytes
  // that are no picture.
  std::array<BannerSlot, 6> slots = numberedSlots("pic");
  slots[1].pictureAddress = "";
  std::atomic<int> fetches{0};
  PictureSource pictures([&](const std::string& address) {
    ++fetches;
    if (address.empty()) return std::string();
    return address == "pic3" ? std::string("not a picture") : pngOf(slotColour(address.back() - '0'));
  });
  start({5000, 100}, slots, &pictures);
  ASSERT_TRUE(waitForSlot(1));
  EXPECT_EVENTUALLY(banner().hasPicture());
  // Every picture of the rotation has been fetched and handed back by now.
  ASSERT_EVENTUALLY(fetches == 6);
  QCoreApplication::processEvents();
  for (int slot : {2, 3}) {
    ASSERT_TRUE(waitForSlot(slot));
    QCoreApplication::processEvents();
    EXPECT_FALSE(banner().hasPicture()) << "slot " << slot;
    EXPECT_EQ(title(), titleOf(slot));
    EXPECT_EQ(dotColours(), dotsShowing(slot));
  }
  ASSERT_TRUE(waitForSlot(4));
  EXPECT_TRUE(banner().hasPicture());
}

// A picture that comes late is shown if its slot is still up, and never
// over a later slot.
TEST_F(BannerCarouselTest, LatePictureGoesToItsSlotOnlyWhileItIsShown) {
  std::atomic<bool> releaseOne{false};
  std::atomic<bool> releaseThree{false};
  std::atomic<bool> threeReturned{false};
  const auto waitFor = [](const std::atomic<bool>& flag) {
    while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  PictureSource pictures([&](const std::string& address) {
    if (address == "pic1") waitFor(releaseOne);
    if (address == "pic3") {
      waitFor(releaseThree);
      threeReturned = true;
    }
    return pngOf(slotColour(address.back() - '0'));
  });
  start({60000, 500}, numberedSlots("pic"), &pictures);
  ASSERT_TRUE(waitForSlot(1));
  EXPECT_FALSE(banner().hasPicture());
  releaseOne = true;  // slot 1's picture comes while slot 1 is up
  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(1));
  ASSERT_TRUE(waitForSlot(3));
  EXPECT_FALSE(banner().hasPicture());
  ASSERT_TRUE(waitForSlot(4));
  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(4));
  releaseThree = true;  // slot 3's picture comes while slot 4 is up
  ASSERT_EVENTUALLY(threeReturned);
  QTest::qWait(50);
  EXPECT_EQ(dotColours(), dotsShowing(4));
  EXPECT_EQ(pictureColour(), slotColour(4));
}

struct PressCase {
  const char* name;
  int showing;                      // slot shown when the press comes; 0 before the first tick
  const char* target;               // object pressed inside the banner
  Qt::MouseButton button;
  std::vector<std::string> opened;  // addresses handed to the shell
};

class BannerPressTest : public BannerCarouselTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(BannerPressTest, OpensTheLinkOfTheOrangeDot) {
  const PressCase& press = GetParam();
  std::array<BannerSlot, 6> slots = numberedSlots("pic");
  slots[4].linkAddress = "";  // an empty link is handed on as it is
  if (press.showing == 0) {
    new BannerCarousel(*form_, slots, pictures_);
  } else {
    start({60000, 250}, slots);
    ASSERT_TRUE(waitForSlot(press.showing));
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
    ::testing::Values(
        PressCase{"BeforeFirstTick", 0, "图片框3", Qt::LeftButton, {}},
        PressCase{"SlotOne", 1, "图片框3", Qt::LeftButton, {"http://link/1"}},
        PressCase{"SlotThree", 3, "图片框3", Qt::LeftButton, {"http://link/3"}},
        PressCase{"SlotThreeOnItsTitle", 3, "透明标签37", Qt::LeftButton, {"http://link/3"}},
        PressCase{"SlotThreeOnAnotherDot", 3, "标签15", Qt::LeftButton, {"http://link/3"}},
        PressCase{"SlotThreeRightButton", 3, "图片框3", Qt::RightButton, {}},
        PressCase{"SlotFiveEmptyLink", 5, "图片框3", Qt::LeftButton, {""}}),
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
  ASSERT_TRUE(waitForSlot(2));
  form_.reset();
  EXPECT_TRUE(carousel.isNull());
  // The wait that was running must not come back to the freed window.
  QTest::qWait(300);
  EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(BannerCarouselTest, ClosedWindowKeepsRotatingUntilDeleted) {
  form_->show();
  start({5000, 60});
  ASSERT_TRUE(waitForSlot(1));
  form_->close();
  ASSERT_TRUE(waitForSlot(3));
  EXPECT_EQ(dotColours(), dotsShowing(3));
}

TEST_F(BannerCarouselTest, EventLoopQuitDuringAWaitReturnsAtOnce) {
  constexpr int wait = 2000;
  start({60000, wait});
  ASSERT_TRUE(waitForSlot(1));
  QElapsedTimer running;
  running.start();
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec();
  // Nothing holds the loop inside the wait: it ends long before slot 2 is due.
  EXPECT_LT(running.elapsed(), wait / 2);
  EXPECT_EQ(dotColours(), dotsShowing(1));
  form_.reset();
}

// The default fetcher against a picture server on loopback: each picture is
// requested once and then shown from the cache; one that could not be had is
// asked for again at the next rotation.
TEST_F(BannerCarouselTest, DefaultFetcherShowsTheServedPicturesAndNothingForMissingOnes) {
  httplib::Server server;
  std::mutex mutex;
  std::vector<std::string> requested;
  server.Get(R"(/banner(\d)\.png)", [&](const httplib::Request& request, httplib::Response& response) {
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
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // The socket listens from the bind on; requests wait until the thread accepts.
  std::thread serving([&] { server.listen_after_bind(); });

  std::array<BannerSlot, 6> slots = numberedSlots("http://127.0.0.1:" + std::to_string(port) + "/banner");
  for (BannerSlot& slot : slots) slot.pictureAddress += ".png";
  slots[1].pictureAddress = "";
  PictureSource pictures;
  start({700, 40}, slots, &pictures);

  ASSERT_TRUE(waitForSlot(1));
  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(1));
  ASSERT_TRUE(waitForSlot(6));
  EXPECT_EVENTUALLY_EQ(pictureColour(), slotColour(6));
  ASSERT_TRUE(waitForSlot(1));
  ASSERT_TRUE(waitForSlot(2));
  EXPECT_FALSE(banner().hasPicture());
  EXPECT_EQ(title(), titleOf(2));
  ASSERT_TRUE(waitForSlot(3));
  EXPECT_FALSE(banner().hasPicture());
  form_.reset();

  server.stop();
  serving.join();
  // Slot 2 has no address and is never requested. The served pictures are
  // requested once and shown from the cache after; the missing one is asked
  // for again.
  for (const char* served : {"/banner1.png", "/banner4.png", "/banner5.png", "/banner6.png"}) {
    EXPECT_EQ(std::count(requested.begin(), requested.end(), served), 1) << served;
  }
  EXPECT_GE(std::count(requested.begin(), requested.end(), "/banner3.png"), 2);
  EXPECT_EQ(requested.size(), 4u + static_cast<std::size_t>(std::count(requested.begin(), requested.end(), "/banner3.png")));
}

}  // namespace
}  // namespace qimubox
