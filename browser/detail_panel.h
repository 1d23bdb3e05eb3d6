// The detail panel 分组框1: the entry of the row that last became current in
// any catalog list, with its icon, and 立即下载 for its download address.
#pragma once

#include <string>

class QLabel;
class QPlainTextEdit;

namespace qimubox {

struct DetailControls;
class PictureBox;
class PictureSource;
class SuperListBox;

class DetailPanel {
 public:
  DetailPanel(const DetailControls& controls, PictureSource& pictures);

  // The current row of `list` into the panel. Its icon follows when it has
  // been fetched, unless another row has become current by then; until then
  // the icon box is empty.
  void showEntryDetails(const SuperListBox& list);
  // 立即下载: hands the kept download address to the shell, unchecked.
  void openDownloadAddress() const;

  const std::string& downloadAddress() const { return downloadAddress_; }

 private:
  QLabel& name_;
  QLabel& updateTime_;
  QLabel& size_;
  QPlainTextEdit& introduction_;
  PictureBox& icon_;
  PictureSource& pictures_;
  std::string downloadAddress_;
  int shownEntry_ = 0;  // counts the rows shown, so that a late icon knows it is late
};

}  // namespace qimubox
