/*
 * Steps the banner through its slots on two timers: each tick restarts the period, prefetches
 * every slot's picture and shows slot 0, and each expiry of the single-shot wait shows the next
 * slot until the last one calls endRotation. rotating_ and tickDue_ hold back a tick that lands
 * mid-rotation, and slotsShown_ lets a picture reply tell whether its slot is still on screen.
 */
#include "banner/banner_carousel.h"

#include <utility>

#include "forms/main_form.h"
#include "platform/gbk_convert.h"
#include "platform/gui_thread.h"
#include "platform/shell_open.h"

namespace qimubox {

// Wraps the form's banner timer as the tick and makes a fresh QtTimer for the slot waits.
BannerCarousel::BannerCarousel(MainForm& form, std::array<BannerSlot, slotCount> slots, PictureSource& pictures,
                               BannerTiming timing)
    : BannerCarousel(form, std::move(slots), pictures, timing, std::make_unique<QtTimer>(form.bannerTimer()),
                     std::make_unique<QtTimer>()) {}

BannerCarousel::BannerCarousel(MainForm& form, std::array<BannerSlot, slotCount> slots, PictureSource& pictures,
                               BannerTiming timing, std::unique_ptr<Timer> tick, std::unique_ptr<Timer> slotWait)
    : QObject(&form),
      banner_(form.bannerControls()),
      slots_(std::move(slots)),
      pictures_(pictures),
      timing_(timing),
      tick_(std::move(tick)),
      slotWait_(std::move(slotWait)) {
  requireGuiThread("BannerCarousel");
  tick_->setTimeout([this] { rotateBanner(); });
  slotWait_->setTimeout([this] { showNextSlot(); });
  connect(&banner_.picture, &PictureBox::pressed, this, [this](Qt::MouseButton button) {
    if (button == Qt::LeftButton) openBannerLink();
  });
}

void BannerCarousel::rotateBanner() {
  requireGuiThread("BannerCarousel::rotateBanner");
  // Recording the tick instead of restarting keeps two rotations from sharing nextSlot_;
  // endRotation replays it.
  if (rotating_) {
    tickDue_ = true;
    return;
  }
  // Starting the timer anew counts the next period from this tick.
  tick_->start(timing_.periodMilliseconds);
  rotating_ = true;
  nextSlot_ = 0;
  for (const BannerSlot& slot : slots_) pictures_.prefetch(slot.pictureAddress);
  showNextSlot();
}

void BannerCarousel::showNextSlot() {
  const int slot = nextSlot_;
  // Empty bytes (no picture yet, or none to be had) leave the banner empty.
  PictureBox* banner = &banner_.picture;
  banner->setPictureBytes(std::string());
  // Each request keeps the count from when it was made, so a reply made at shown 4 that arrives
  // after slot 5 has raised slotsShown_ to 5 is dropped.
  const int shown = ++slotsShown_;
  pictures_.request(banner, slots_[slot].pictureAddress, [this, banner, shown](const std::string& bytes) {
    if (shown == slotsShown_) banner->setPictureBytes(bytes);
  });
  banner_.title.setText(toDisplay(slots_[slot].title));
  // Greys the previous dot, wrapping: for slot 0, (0 + 6 - 1) % 6 = 5, the last dot of the
  // previous rotation.
  banner_.dots[(slot + slotCount - 1) % slotCount]->setBackgroundColor(greyDot);
  banner_.dots[slot]->setBackgroundColor(orangeDot);

  ++nextSlot_;
  Q_EMIT slotShown(slot + 1);
  // After index 5 nextSlot_ is 6, so no wait is armed and the rotation ends at once.
  if (nextSlot_ < slotCount) {
    slotWait_->start(timing_.slotWaitMilliseconds);
  } else {
    endRotation();
  }
}

void BannerCarousel::endRotation() {
  rotating_ = false;
  if (tickDue_) {
    // The period ran out during the rotation: the next one starts now.
    tickDue_ = false;
    rotateBanner();
  }
}

void BannerCarousel::openBannerLink() {
  requireGuiThread("BannerCarousel::openBannerLink");
  for (int slot = 0; slot < slotCount; ++slot) {
    // Reads the current slot back from the dot colours rather than from nextSlot_, which is 0 or
    // past the end between rotations.
    if (banner_.dots[slot]->backgroundColor() == orangeDot) {
      shellOpen(slots_[slot].linkAddress);
      return;
    }
  }
}

}  // namespace qimubox
