/*
 * Decodes a picture from bytes in memory with QImage. It draws the picture either from a chosen
 * source rectangle or through placeImage, which turns a mode into nothing, a tiled fill or a
 * scaled copy. Width and height are cached at load and reset by Release. The file also starts the
 * image decoders once per process and converts colour values whose low byte is red.
 */
#include "richlabel/stream_image.h"

#include <QImageReader>
#include <QPainter>
#include <atomic>
#include <limits>
#include <mutex>

namespace qimubox {

namespace {
std::atomic<bool> graphicsStarted{false};
}  // namespace

bool StartGraphics() {
  // call_once lets only the first caller run the start, even across threads; every later call
  // returns false.
  static std::once_flag started;
  bool didStart = false;
  std::call_once(started, [&didStart] {
    // Asking for the formats loads every image plugin.
    QImageReader::supportedImageFormats();
    graphicsStarted = true;
    didStart = true;
  });
  return didStart;
}

bool GraphicsStarted() { return graphicsStarted; }

QColor colourOf(std::uint32_t value) {
  // The low byte is red: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF. The top byte is
  // ignored.
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

std::uint32_t colourValueOf(const QColor& colour) {
  return static_cast<std::uint32_t>(colour.red()) | (static_cast<std::uint32_t>(colour.green()) << 8) |
         (static_cast<std::uint32_t>(colour.blue()) << 16);
}

void StreamImage::Release() {
  image_ = QImage();
  width_ = 0;
  height_ = 0;
}

int StreamImage::LoadFromBytes(std::string_view bytes) {
  // Released first, so any failure below leaves the picture unloaded rather than keeping the old
  // one.
  Release();
  // The upper bound keeps the size within the int that loadFromData takes.
  if (bytes.size() < 5 || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
  QImage decoded;
  if (!decoded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) return 0;
  image_ = std::move(decoded);
  width_ = image_.width();
  height_ = image_.height();
  return 1;
}

void StreamImage::GetSize(int& width, int& height) const {
  width = width_;
  height = height_;
}

void StreamImage::DrawToDC(QPaintDevice* device, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                           std::uint32_t background) const {
  if (image_.isNull() || device == nullptr) return;
  QPainter painter(device);
  if (background != kNoBackground) painter.fillRect(QRect(x, y, w, h), colourOf(background));
  DrawToGraphics(painter, x, y, w, h, sx, sy, sw, sh);
}

void StreamImage::DrawToGraphics(QPainter& painter, int x, int y, int w, int h, int sx, int sy, int sw, int sh) const {
  if (image_.isNull()) return;
  // A zero source size means the whole picture: source 0, 0, 0, 0 draws all of a 64×32 picture
  // scaled into (x, y, w, h).
  if (sw == 0) sw = width_;
  if (sh == 0) sh = height_;
  painter.drawImage(QRectF(x, y, w, h), image_, QRectF(sx, sy, sw, sh));
}

void StreamImage::DrawModeToDC(QPaintDevice* device, int x, int y, int w, int h, int mode) const {
  if (image_.isNull() || device == nullptr) return;
  QPainter painter(device);
  DrawMode(painter, x, y, w, h, mode);
}

void StreamImage::DrawMode(QPainter& painter, int x, int y, int w, int h, int mode) const {
  if (image_.isNull()) return;
  // The mode arithmetic is all in placeImage; the switch below only carries out its answer as no
  // drawing, a tiled fill of the destination, or a scaled copy of a source rectangle into it.
  const ImagePlacement placement = placeImage(width_, height_, x, y, w, h, mode);
  const PixelRect& to = placement.destination;
  switch (placement.kind) {
    case ImagePlacement::Kind::Nothing:
      return;
    case ImagePlacement::Kind::Tile:
      // A texture brush repeats from the painter's origin, not from the box.
      painter.fillRect(QRect(to.x, to.y, to.width, to.height), QBrush(image_));
      return;
    case ImagePlacement::Kind::Image: {
      const PixelRect& from = placement.source;
      painter.drawImage(QRectF(to.x, to.y, to.width, to.height), image_,
                        QRectF(from.x, from.y, from.width, from.height));
      return;
    }
  }
}

}  // namespace qimubox
