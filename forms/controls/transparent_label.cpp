/*
 * Sets the label's background either to transparent or to a colour value that fills it through its
 * palette.
 */
#include "forms/controls/transparent_label.h"

#include "forms/controls/colour_value.h"

namespace qimubox {

TransparentLabel::TransparentLabel(QWidget* parent) : QLabel(parent) {
  setAutoFillBackground(false);
  setTextFormat(Qt::PlainText);
}

void TransparentLabel::setBackgroundColor(int colourValue) {
  // Any negative value counts as transparent, so after -5 the property reads -1.
  backgroundColor_ = colourValue < 0 ? transparent : colourValue;
  if (backgroundColor_ == transparent) {
    setAutoFillBackground(false);
    return;
  }
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colourFromValue(backgroundColor_));
  setPalette(colours);
  setAutoFillBackground(true);
}

}  // namespace qimubox
