// The real desktop behind the shell-open and message-box seams: the address
// handed to QDesktopServices, and the QMessageBox a style makes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <string>
#include <vector>

#include "platform/gbk_convert.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "tests/support/scripted_seams.h"

namespace qimubox {
namespace {

// Takes the addresses QDesktopServices would hand to the system.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> opened;
 public Q_SLOTS:
  void open(const QUrl& url) { opened.push_back(url); }
};

struct AddressCase {
  const char* address;
  bool opened;
};

// Only web pages with a host reach the desktop, and they reach it unchanged.
const AddressCase kAddressCases[] = {
    {"http://example.com/a.zip?b=1", true},
    {"https://example.com/", true},
    {"HTTP://EXAMPLE.COM/A.ZIP", true},
    {"HtTpS://example.com", true},
    {"http://user@example.com:8080/a", true},
    {"http://[::1]:8080/a.zip", true},
    {"http://example.com/\xCF\xC2\xD4\xD8.zip", true},  // 下载.zip
    {"file://host/share/setup.exe", false},
    {"file:///tmp/a.zip", false},
    {"smb://host/share/setup.exe", false},
    {"javascript:alert(1)", false},
    {"search-ms:query=setup&crumb=location:\\\\host\\share", false},
    {"ms-msdt:/id PCWDiagnostic", false},
    {"qimubox://open/setup.exe", false},
    {"http:///a.zip", false},
    {"https://user@/a.zip", false},
    {"http:example.com/a.zip", false},
    {"http:\\\\host\\share", false},
    {"www.example.com", false},
    {"/tmp/a.zip", false},
    {"", false},
    {"http://exa\nmple.com/", false},
};

TEST(ShellOpenTest, OnlyWebAddressesWithAHostReachTheDesktopUnchanged) {
  int argc = 0;
  QApplication app(argc, nullptr);
  UrlCatcher catcher;
  // Every scheme an address below has or could be guessed to have.
  const QString schemes[] = {QString(),
                             QStringLiteral("http"),
                             QStringLiteral("https"),
                             QStringLiteral("file"),
                             QStringLiteral("smb"),
                             QStringLiteral("javascript"),
                             QStringLiteral("search-ms"),
                             QStringLiteral("ms-msdt"),
                             QStringLiteral("qimubox")};
  for (const QString& scheme : schemes) QDesktopServices::setUrlHandler(scheme, &catcher, "open");

  for (const AddressCase& c : kAddressCases) {
    catcher.opened.clear();
    shellOpen(c.address);
    ASSERT_EQ(catcher.opened.size(), c.opened ? 1u : 0u) << c.address;
    if (c.opened) {
      EXPECT_EQ(catcher.opened[0], QUrl(toDisplay(c.address))) << c.address;
    }
  }
  for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

// A refused address never reaches the seam either, so no test double or
// future handler can be handed one.
TEST(ShellOpenTest, RefusedAddressesNeverReachTheSeam) {
  testing::RecordedShellOpens opens;
  std::vector<std::string> expected;
  for (const AddressCase& c : kAddressCases) {
    shellOpen(c.address);
    if (c.opened) expected.push_back(c.address);
  }
  std::vector<std::string> recorded;
  for (const ShellOpenRequest& request : opens.opened()) recorded.push_back(request.address);
  EXPECT_EQ(recorded, expected);
}

// What the box showed, and how it was answered.
struct ShownBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QString title;
  QString text;
};

// Runs showQtMessageBox and, once the box is up, notes it and clicks `answer`.
int showAndAnswer(const MessageBoxRequest& request, QMessageBox::StandardButton answer, ShownBox& shown) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll.stop();
    shown = {box->icon(), box->standardButtons(), box->windowTitle(), box->text()};
    if (QAbstractButton* button = box->button(answer))
      button->click();
    else
      box->reject();
  });
  poll.start(10);
  return showQtMessageBox(request);
}

TEST(RealMessageBoxTest, StyleGivesIconAndButtonsAndTheAnswerItsNumber) {
  int argc = 0;
  QApplication app(argc, nullptr);
  const struct {
    int style;
    QMessageBox::StandardButton answer;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    int expected;
  } cases[] = {
      {kMessageOk, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, kAnswerOk},
      {kMessageInformation, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok, kAnswerOk},
      {kMessageYesNo, QMessageBox::Yes, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No, kAnswerYes},
      {kMessageYesNo, QMessageBox::No, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No, kAnswerNo},
      {kMessageYesNo | kMessageInformation, QMessageBox::No, QMessageBox::Information,
       QMessageBox::Yes | QMessageBox::No, kAnswerNo},
  };
  const std::string text = "\xCA\xC7\xB7\xF1\xB8\xFC\xD0\xC2";  // 是否更新
  for (const auto& c : cases) {
    ShownBox shown;
    EXPECT_EQ(showAndAnswer({text, c.style, kDefaultMessageTitle, nullptr}, c.answer, shown), c.expected) << c.style;
    EXPECT_EQ(shown.icon, c.icon) << c.style;
    EXPECT_EQ(shown.buttons, c.buttons) << c.style;
    EXPECT_EQ(shown.title, toDisplay(kDefaultMessageTitle)) << c.style;
    EXPECT_EQ(shown.text, toDisplay(text)) << c.style;
  }
}

}  // namespace
}  // namespace qimubox

#include "desktop_seams_test.moc"
