#include "forms/controls/picture_box.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>

namespace qimubox {

namespace {

// The formats a picture box accepts; anything else empties it, even when an
// image plugin could read it.
bool isAcceptedFormat(const QByteArray& format) {
  return format == "png" || format == "jpeg" || format == "jpg" || format == "bmp" || format == "gif";
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

PictureBox::~PictureBox() {
  // QLabel keeps a pointer to the movie; detach it before the movie dies.
  clearPicture();
}

void PictureBox::setPictureBytes(const std::string& bytes) {
  resource_.clear();
  showData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void PictureBox::setPictureResource(const QString& path) {
  resource_ = path;
  const qsizetype dot = path.lastIndexOf(u'.');
  QFile sharper(path.left(dot) + QStringLiteral("@2x") + path.mid(dot));
  if (dot > 0 && devicePixelRatioF() > 1 && sharper.open(QIODevice::ReadOnly)) {
    showData(sharper.readAll(), 2);
    return;
  }
  QFile file(path);
  showData(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

void PictureBox::clearPicture() {
  QLabel::clear();
  movie_.reset();
  movieBuffer_.reset();
  movieData_.clear();
}

bool PictureBox::hasPicture() const { return movie_ != nullptr || !pixmap().isNull(); }

void PictureBox::showData(QByteArray data, qreal pixelsPerPoint) {
  clearPicture();
  if (data.isEmpty()) return;

  QBuffer probe(&data);
  probe.open(QIODevice::ReadOnly);
  QImageReader reader(&probe);
  reader.setDecideFormatFromContent(true);
  if (!isAcceptedFormat(reader.format())) return;

  // Animations are played by a movie, but only when their first frame decodes.
  const bool animated = reader.supportsAnimation() && reader.imageCount() > 1;
  const QSize frameSize = reader.size();
  QImage first = reader.read();
  if (first.isNull()) return;
  if (!animated) {
    first.setDevicePixelRatio(pixelsPerPoint);
    showStill(std::move(first));
    return;
  }
  probe.close();
  showAnimation(std::move(data), frameSize);
}

void PictureBox::showStill(QImage image) {
  QSizeF shown = image.deviceIndependentSize();
  if (shown.width() > width() || shown.height() > height()) shown.scale(size(), Qt::KeepAspectRatio);
  // Scaled straight to the screen's pixels: scaling to logical pixels first
  // would blur the picture when the screen draws it larger again.
  const QSize screenPixels = (shown * devicePixelRatioF()).toSize();
  if (image.width() > screenPixels.width() || image.height() > screenPixels.height()) {
    image = image.scaled(screenPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  image.setDevicePixelRatio(image.width() / shown.width());
  setPixmap(QPixmap::fromImage(image));
}

void PictureBox::showAnimation(QByteArray data, QSize frameSize) {
  movieData_ = std::move(data);
  movieBuffer_ = std::make_unique<QBuffer>(&movieData_);
  movieBuffer_->open(QIODevice::ReadOnly);
  movie_ = std::make_unique<QMovie>(movieBuffer_.get());
  if (!movie_->isValid()) {
    clearPicture();
    return;
  }
  if (frameSize.width() > width() || frameSize.height() > height()) {
    movie_->setScaledSize(frameSize.scaled(size(), Qt::KeepAspectRatio));
  }
  setMovie(movie_.get());
  movie_->start();
  movie_->setPaused(outOfSight_);
}

void PictureBox::setVisible(bool visible) {
  QLabel::setVisible(visible);
  // Hiding a box whose window is not on screen yet sends no hide event; a box
  // shown in a window that was hidden again stays out of sight.
  const bool windowHidden = window()->testAttribute(Qt::WA_WState_ExplicitShowHide) && !isVisible();
  setOutOfSight(!visible || windowHidden);
}

void PictureBox::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  setOutOfSight(false);
}

void PictureBox::hideEvent(QHideEvent* event) {
  QLabel::hideEvent(event);
  setOutOfSight(true);
}

void PictureBox::setOutOfSight(bool outOfSight) {
  outOfSight_ = outOfSight;
  if (movie_ != nullptr) movie_->setPaused(outOfSight);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  Q_EMIT pressed(event->button());
  event->ignore();
}

}  // namespace qimubox
