// The updater window, 696 × 443: the log, the hidden save path and address,
// the progress figures and the three buttons. Its behaviour is attached by
// the updater; this class only lays the window out.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "forms/ui_updater_form.h"

namespace qimubox {

class UpdaterForm : public QWidget {
  Q_OBJECT

 public:
  explicit UpdaterForm(QWidget* parent = nullptr);

  QPlainTextEdit& logBox() const { return *ui_.编辑框1; }
  // Hidden: the file the download is saved to and the address it comes from.
  QLineEdit& savePathBox() const { return *ui_.编辑框_保存路径; }
  QLineEdit& downloadAddressBox() const { return *ui_.编辑框_下载地址; }
  QLabel& totalSizeLabel() const { return *ui_.标签_总大小; }
  QLabel& downloadedLabel() const { return *ui_.标签_已下载; }
  QLabel& remainingSizeLabel() const { return *ui_.标签_剩余大小; }
  QLabel& speedLabel() const { return *ui_.标签_速度; }
  QLabel& elapsedLabel() const { return *ui_.标签_用时; }
  QLabel& remainingTimeLabel() const { return *ui_.标签_剩余; }
  QLabel& percentLabel() const { return *ui_.标签_百分比; }
  QProgressBar& progressBar() const { return *ui_.进度条_下载进度; }
  QPushButton& downloadButton() const { return *ui_.按钮_下载; }
  QPushButton& stopButton() const { return *ui_.按钮_停止; }
  QPushButton& exitButton() const { return *ui_.按钮_停止1; }
  // `时钟1`, stopped until the download starts.
  QTimer& progressTimer() { return *progressTimer_; }

 private:
  Ui::UpdaterForm ui_;
  QTimer* progressTimer_;
};

}  // namespace qimubox
