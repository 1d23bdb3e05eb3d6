/*
 * Builds the splash window from its generated form, fixed in size and without a title bar, and
 * swaps the logo picture for the animation on request.
 */
#include "forms/splash_form.h"

#include "forms/controls/frameless_drag.h"
#include "forms/form_pictures.h"

namespace qimubox {

SplashForm::SplashForm(QWidget* parent) : QWidget(parent) {
  loadFormPictures();
  ui_.setupUi(this);
  setWindowFlag(Qt::FramelessWindowHint);
  setFixedSize(818, 519);
  FramelessDrag::install(this);
}

void SplashForm::showConnecting() {
  ui_.图片框13->setVisible(false);
  ui_.图片框1->setVisible(true);
}

}  // namespace qimubox
