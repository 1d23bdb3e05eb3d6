// A picture of one colour as PNG bytes, as a picture host would serve it.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <string>

namespace qimubox::testing {

inline std::string pngOf(QRgb colour, int width = 8, int height = 8) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

}  // namespace qimubox::testing
