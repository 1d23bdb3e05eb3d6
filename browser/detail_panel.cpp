/*
 * Shows the current row of a catalog list in the detail panel's controls and keeps its download
 * address for 立即下载. Each shown row bumps a counter that the icon fetch callback checks, so only
 * the icon of the row shown last lands in the icon box.
 */
#include "browser/detail_panel.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "browser/catalog_rows.h"
#include "forms/controls/picture_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/main_form.h"
#include "platform/gbk_convert.h"
#include "platform/shell_open.h"
#include "web/picture_source.h"

namespace qimubox {

DetailPanel::DetailPanel(const DetailControls& controls, PictureSource& pictures)
    : name_(controls.name),
      updateTime_(controls.updateTime),
      size_(controls.size),
      introduction_(controls.introduction),
      icon_(controls.icon),
      pictures_(pictures) {}

void DetailPanel::showEntryDetails(const SuperListBox& list) {
  const int row = list.currentRow();
  name_.setText(toDisplay(list.cellText(row, kColumnName)));
  introduction_.setPlainText(toDisplay(list.cellText(row, kColumnIntroduction)));
  updateTime_.setText(toDisplay(list.cellText(row, kColumnUpdateTime)));
  size_.setText(toDisplay(list.cellText(row, kColumnSize)));
  // Kept as the list holds it rather than passed through toDisplay, because it goes to shellOpen
  // and not to a control.
  downloadAddress_ = list.cellText(row, kColumnDownload);
  const int entry = ++shownEntry_;
  icon_.setPictureBytes(std::string());
  pictures_.request(&icon_, list.cellText(row, kColumnIcon), [this, entry](const std::string& bytes) {
    if (entry == shownEntry_) icon_.setPictureBytes(bytes);
  });
}

void DetailPanel::openDownloadAddress() const { shellOpen(downloadAddress_); }

}  // namespace qimubox
