#include "forms/main_form.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTabBar>
#include <initializer_list>
#include <utility>

#include "browser/category.h"
#include "forms/controls/frameless_drag.h"
#include "forms/form_control.h"
#include "forms/form_pictures.h"
#include "forms/ui_catalog_page.h"
#include "platform/gbk_convert.h"
#include "platform/texts.h"

namespace qimubox {

namespace {

// Each catalog page has the captions "共       页" and "第       页" with a number
// label lying over their blanks.
// Fonts with narrow blanks would let the number label cover the caption's
// last character; the letters are spaced out until the blanks reach past the
// label. (Word spacing does not widen a run of blanks.)
void widenBlanksUnder(QLabel& caption, const QWidget& cover) {
  const QString text = caption.text();
  const qsizetype firstBlank = text.indexOf(QLatin1Char(' '));
  const qsizetype blanks = text.count(QLatin1Char(' '));
  if (firstBlank < 0) return;
  QFont font = caption.font();
  const QFontMetrics metrics(font);
  const int gapNeeded = cover.geometry().right() + 2 - caption.x() - metrics.horizontalAdvance(text.left(firstBlank));
  const int gapNow = metrics.horizontalAdvance(QString(blanks, QLatin1Char(' ')));
  if (gapNow >= gapNeeded) return;
  // Every character up to the last blank gets the extra spacing.
  const qreal extra = static_cast<qreal>(gapNeeded - gapNow) / static_cast<qreal>(firstBlank + blanks);
  font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
  caption.setFont(font);
}

}  // namespace

MainForm::MainForm(QWidget* parent)
    : QWidget(parent), bannerTimer_(new QTimer(this)), listMenu_(new QMenu(this)), refreshAction_(nullptr) {
  loadFormPictures();
  ui_.setupUi(this);
  setWindowFlag(Qt::FramelessWindowHint);
  setFixedSize(991, 613);
  move(50, 50);

  // The navigation bar switches the pages; the tab strip would only duplicate it.
  ui_.选择夹1->tabBar()->hide();
  // A press on the banner opens its link; it must not start dragging the window.
  ui_.图片框3->setAttribute(Qt::WA_NoMousePropagation);
  FramelessDrag::install(this);
  QWidget* tabBefore = ui_.选择夹1;
  for (const Category& view : categories()) tabBefore = addCatalogPage(view, *tabBefore);

  bannerTimer_->setObjectName(QStringLiteral("时钟1"));
  listMenu_->setObjectName(QStringLiteral("菜单"));
  refreshAction_ = listMenu_->addAction(toDisplay(kRefreshText));
  refreshAction_->setObjectName(QStringLiteral("刷新"));
}

QWidget* MainForm::addCatalogPage(const Category& view, QWidget& tabBefore) {
  // The page form's controls take the names of the view's row.
  auto* page = new QWidget;
  Ui::CatalogPage controls;
  controls.setupUi(page);
  page->setObjectName(QString::fromUtf8(view.tabPageName));
  const std::pair<QObject*, const char*> names[] = {
      {controls.list, view.listName},
      {controls.firstPage, view.firstPageName},
      {controls.previousPage, view.previousPageName},
      {controls.nextPage, view.nextPageName},
      {controls.lastPage, view.lastPageName},
      {controls.jump, view.jumpName},
      {controls.jumpBox, view.jumpBoxName},
      {controls.pageCountCaption, view.pageCountCaptionName},
      {controls.pageCount, view.pageCountName},
      {controls.pageNumberCaption, view.pageNumberCaptionName},
      {controls.pageNumber, view.pageNumberName},
  };
  for (const auto& [control, name] : names) control->setObjectName(QString::fromUtf8(name));
  // The tab's title is its link's text.
  ui_.选择夹1->addTab(page, formControl<HyperlinkBox>(*this, view.linkName).text());
  // Measured in the fonts the page has inside the window.
  widenBlanksUnder(*controls.pageCountCaption, *controls.pageCount);
  widenBlanksUnder(*controls.pageNumberCaption, *controls.pageNumber);
  // Created after the rest of the window, the page would come last under Tab;
  // it belongs between the tab bar (or the page before) and the detail panel.
  QWidget* previous = &tabBefore;
  for (QWidget* control :
       std::initializer_list<QWidget*>{controls.list, controls.firstPage, controls.previousPage, controls.nextPage,
                                       controls.lastPage, controls.jump, controls.jumpBox}) {
    QWidget::setTabOrder(previous, control);
    previous = control;
  }
  return previous;
}

CatalogPageControls MainForm::catalogPage(int view) const {
  const Category& names = categories().at(static_cast<std::size_t>(view));
  return {formControl<SuperListBox>(*this, names.listName),     formControl<QLabel>(*this, names.pageNumberName),
          formControl<QLabel>(*this, names.pageCountName),      formControl<QLineEdit>(*this, names.jumpBoxName),
          formControl<QPushButton>(*this, names.firstPageName), formControl<QPushButton>(*this, names.previousPageName),
          formControl<QPushButton>(*this, names.nextPageName),  formControl<QPushButton>(*this, names.lastPageName),
          formControl<QPushButton>(*this, names.jumpName)};
}

DetailControls MainForm::detailControls() const {
  return {*ui_.透明标签1, *ui_.透明标签2, *ui_.透明标签3, *ui_.编辑框1, *ui_.图片框2, *ui_.下载};
}

NavigationControls MainForm::navigationControls() const {
  std::array<HyperlinkBox*, kCategoryCount> links{};
  for (int view = 0; view < kCategoryCount; ++view) {
    links[static_cast<std::size_t>(view)] =
        &formControl<HyperlinkBox>(*this, categories()[static_cast<std::size_t>(view)].linkName);
  }
  return {links, *ui_.滑块, *ui_.选择夹1};
}

BannerControls MainForm::bannerControls() const {
  return {*ui_.图片框3, *ui_.透明标签37, {ui_.标签10, ui_.标签11, ui_.标签12, ui_.标签13, ui_.标签14, ui_.标签15}};
}

}  // namespace qimubox
