#include "banner/banner_carousel.h"

#include <utility>

#include "forms/main_form.h"
#include "platform/gbk_convert.h"
#include "platform/shell_open.h"

namespace qimubox {

BannerCarousel::BannerCarousel(MainForm& form, std::array<BannerSlot, slotCount> slots,
                               PictureSource& pictures, BannerTiming timing)
    : QObject(&form),
      form_(form),
      banner_(form.bannerControls()),
      slots_(std::move(slots)),
      pictures_(pictures),
      timing_(timing) {
  // Coarse timers may fire up to 5 % early or late; the banner keeps its times.
  form_.bannerTimer().setTimerType(Qt::PreciseTimer);
  slotWait_.setSingleShot(true);
  slotWait_.setTimerType(Qt::PreciseTimer);
  connect(&slotWait_, &QTimer::timeout, this, &BannerCarousel::showNextSlot);
  connect(&form_.bannerTimer(), &QTimer::timeout, this, &BannerCarousel::rotateBanner);
  connect(&banner_.picture, &PictureBox::pressed, this, [this](Qt::MouseButton button) {
    if (button == Qt::LeftButton) openBannerLink();
  });
}

void BannerCarousel::rotateBanner() {
  if (rotating_) {
    tickDue_ = true;
    return;
  }
  // Starting the timer anew counts the next period from this tick.
  form_.bannerTimer().start(timing_.periodMilliseconds);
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
  const int shown = ++slotsShown_;
  pictures_.request(banner, slots_[slot].pictureAddress, [this, banner, shown](const std::string& bytes) {
    if (shown == slotsShown_) banner->setPictureBytes(bytes);
  });
  banner_.title.setText(toDisplay(slots_[slot].title));
  banner_.dots[(slot + slotCount - 1) % slotCount]->setBackgroundColor(greyDot);
  banner_.dots[slot]->setBackgroundColor(orangeDot);

  ++nextSlot_;
  Q_EMIT slotShown(slot + 1);
  if (nextSlot_ < slotCount) {
    slotWait_.start(timing_.slotWaitMilliseconds);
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
  for (int slot = 0; slot < slotCount; ++slot) {
    if (banner_.dots[slot]->backgroundColor() == orangeDot) {
      shellOpen(slots_[slot].linkAddress);
      return;
    }
  }
}

}  // namespace qimubox
