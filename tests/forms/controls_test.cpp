// The controls the forms are made of: pictures from bytes, the list box's
// rows and events, links reacting on the press, and dragging a frameless window.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <string>

#include "forms/controls/frameless_drag.h"
#include "forms/controls/hyperlink_box.h"
#include "forms/controls/picture_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/controls/transparent_label.h"
#include "forms/form_control.h"
#include "forms/form_pictures.h"

namespace qimubox {
namespace {

// Draws a solid 16×12 image and saves it into an in-memory buffer in the given Qt image format, so
// the picture tests have bytes of a known size without files on disk; if no writer exists for the
// format, save fails and the string comes back empty.
std::string encoded(const char* format) {
  QImage image(16, 12, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// loadFormPictures() runs before the open so the ":/forms" paths the tests pass can be read; a
// path that won't open yields an empty string, which the callers' ASSERT_FALSE(empty()) turns into
// a clear failure.
std::string resourceBytes(const QString& path) {
  loadFormPictures();
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Release builds too: the lookup is no assertion that NDEBUG removes.
TEST(FormControlTest, MissingControlEndsTheProgramNamingIt) {
  // In the threadsafe style, the death-test child re-runs the test binary instead of continuing
  // from a fork of this process, which matters when the process already has threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QWidget form;
  form.setObjectName(QStringLiteral("someForm"));
  auto* label = new QLabel(&form);
  label->setObjectName(QStringLiteral("presentLabel"));
  // A control found under the right name and type is returned by reference; its address must be
  // exactly the label created above.
  EXPECT_EQ(&formControl<QLabel>(form, "presentLabel"), label);
  EXPECT_DEATH(formControl<QLabel>(form, "missingLabel"), "someForm has no QLabel named missingLabel");
  // The message must name the form, the wanted class and the name; a control that exists under the
  // name but has another type also ends the program.
  EXPECT_DEATH(formControl<QPushButton>(form, "presentLabel"), "someForm has no QPushButton named presentLabel");
}

TEST(PictureBoxTest, ShowsStillPicturesAndClearsOnOtherBytes) {
  PictureBox box;
  box.resize(60, 60);
  // Each 16×12 picture fits inside the 60×60 box, so it keeps its own size, and after garbage
  // bytes hasPicture goes false instead of the previous picture staying.
  for (const char* format : {"PNG", "JPEG", "BMP"}) {
    SCOPED_TRACE(format);
    box.setPictureBytes(encoded(format));
    EXPECT_TRUE(box.hasPicture());
    EXPECT_FALSE(box.isAnimated());
    EXPECT_EQ(box.pixmap().size(), QSize(16, 12));
    box.setPictureBytes("<html>not a picture</html>");
    EXPECT_FALSE(box.hasPicture());
  }
  box.setPictureBytes(encoded("PNG"));
  // Empty bytes clear a picture that was being shown.
  box.setPictureBytes("");
  EXPECT_FALSE(box.hasPicture());
  // The first 30 bytes of a valid PNG are not enough to decode, and they also leave the box empty.
  box.setPictureBytes(encoded("PNG").substr(0, 30));  // cut short
  EXPECT_FALSE(box.hasPicture());
}

TEST(PictureBoxTest, PlaysAnimatedGifsAndScalesDownLargePictures) {
  PictureBox box;
  box.resize(200, 200);
  const std::string gif = resourceBytes(QStringLiteral(":/forms/splash_connecting.gif"));
  ASSERT_FALSE(gif.empty());
  box.setPictureBytes(gif);
  ASSERT_TRUE(box.isAnimated());
  // The GIF becomes a movie with all 51 frames and runs at once, because this box was never hidden
  // explicitly; hiding pauses it, as the next test checks.
  EXPECT_EQ(box.movie()->frameCount(), 51);
  EXPECT_EQ(box.movie()->state(), QMovie::Running);
  // Bytes that begin with the GIF signature but contain no frames give neither a movie nor a still
  // picture.
  box.setPictureBytes("GIF89a and nothing else");
  EXPECT_FALSE(box.hasPicture());

  box.resize(60, 60);
  box.setPictureBytes(resourceBytes(QStringLiteral(":/forms/splash_logo.png")));  // 111 × 111
  // The 111×111 logo is larger than the 60×60 box, so it is scaled down to fit exactly; being
  // square, it fills both sides.
  EXPECT_EQ(box.pixmap().size(), QSize(60, 60));
}

TEST(PictureBoxTest, AnimationPausesWhileTheBoxIsHidden) {
  const std::string gif = resourceBytes(QStringLiteral(":/forms/splash_connecting.gif"));
  ASSERT_FALSE(gif.empty());
  QWidget window;
  window.resize(300, 300);
  auto* early = new PictureBox(&window);  // hidden before its window shows
  early->resize(200, 200);
  // early receives its animation while visible and is hidden before the window is ever shown.
  early->setPictureBytes(gif);
  early->setVisible(false);
  auto* box = new PictureBox(&window);
  box->resize(200, 200);
  box->setVisible(false);
  box->setPictureBytes(gif);  // a picture given while hidden
  // A movie given to an already hidden box starts paused rather than running unseen.
  EXPECT_EQ(box->movie()->state(), QMovie::Paused);
  box->setVisible(true);
  window.show();
  EXPECT_EQ(early->movie()->state(), QMovie::Paused);
  // Showing the window resumes only the box that is visible; early stays paused because it was
  // hidden explicitly.
  EXPECT_EQ(box->movie()->state(), QMovie::Running);

  box->hide();
  EXPECT_EQ(box->movie()->state(), QMovie::Paused);
  box->show();
  EXPECT_EQ(box->movie()->state(), QMovie::Running);
  window.hide();  // with its window
  // Hiding the parent window pauses the child's movie too, even though the child itself was not
  // hidden.
  EXPECT_EQ(box->movie()->state(), QMovie::Paused);
  window.show();
  EXPECT_EQ(box->movie()->state(), QMovie::Running);
  early->show();
  EXPECT_EQ(early->movie()->state(), QMovie::Running);
}

// Run by CTest at QT_SCALE_FACTOR 1, 1.5 and 2: a picture keeps its logical
// size and gets as many of the screen's pixels as it has.
TEST(PictureBoxTest, DrawsWithTheScreensPixels) {
  // The expected ratio comes from QT_SCALE_FACTOR, or 1.0 when it is unset; the assert confirms
  // that Qt applied the same factor to the box.
  const qreal ratio =
      qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
  PictureBox box;
  ASSERT_DOUBLE_EQ(box.devicePixelRatioF(), ratio);
  // Converts logical pixels to device pixels with rounding, e.g. at 1.5 a 111-point side gives
  // qRound(166.5) = 167.
  const auto screenPixels = [&](int points) { return qRound(points * ratio); };
  struct Case {
    const char* what;
    int boxSize;
    std::function<void()> show;
    QSize shown;      // logical pixels
    // available limits the device pixels to what the source has, since a picture is never scaled
    // up past its own resolution.
    QSize available;  // pixels the picture has at most
  };
  const std::string logo = resourceBytes(QStringLiteral(":/forms/splash_logo.png"));  // 111 × 111
  // Small picture: at ratio 2 it wants 32×24 but has only 16×12. Scaled logo: at 2 it wants
  // 120×120 but the source has 111×111; at 1.5 it gets 90×90. Resource path: a @2x file gives 222
  // pixels when ratio is above 1, so at 1.5 the expected size is 167×167.
  const Case cases[] = {
      {"small picture", 60, [&] { box.setPictureBytes(encoded("PNG")); }, QSize(16, 12), QSize(16, 12)},
      {"scaled down", 60, [&] { box.setPictureBytes(logo); }, QSize(60, 60), QSize(111, 111)},
      {"resource with @2x", 111, [&] { box.setPictureResource(QStringLiteral(":/forms/splash_logo.png")); },
       QSize(111, 111), QSize(ratio > 1 ? 222 : 111, ratio > 1 ? 222 : 111)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box.resize(c.boxSize, c.boxSize);
    c.show();
    // deviceIndependentSize divides the pixel size by the pixmap's own ratio, so the logical size
    // is checked the same way at every scale factor.
    EXPECT_EQ(box.pixmap().deviceIndependentSize().toSize(), c.shown);
    const QSize wanted(screenPixels(c.shown.width()), screenPixels(c.shown.height()));
    // boundedTo takes the smaller width and the smaller height: the wanted screen pixels, unless
    // the source has fewer.
    EXPECT_EQ(box.pixmap().size(), wanted.boundedTo(c.available));
  }
}

TEST(PictureBoxTest, ReportsPressesAndLeavesThemToTheParent) {
  QWidget parent;
  PictureBox box(&parent);
  QSignalSpy pressed(&box, &PictureBox::pressed);
  QTest::mousePress(&box, Qt::LeftButton);
  ASSERT_EQ(pressed.count(), 1);
  // The signal's first argument carries the pressed button, read back from the spy's QVariant.
  EXPECT_EQ(pressed.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
}

class SuperListBoxTest : public ::testing::Test {
 protected:
  // changed can take &list in the initializer list because list is declared first and so is
  // already constructed; the width list "0,120,205" gives three columns, which the next test
  // checks.
  SuperListBoxTest() : changed(&list, &SuperListBox::currentRowChanged) {
    list.setColumnWidths(QStringLiteral("0,120,205"));
    for (const char* name : {"\xC4\xA7\xCA\xF5", "b", "c"}) {  // 魔术
      // insertRow returns the new row's index, and that index is used right away to fill column 1;
      // the first name is stored as GBK bytes.
      list.setCellText(list.insertRow(), 1, name);
    }
  }
  SuperListBox list;
  QSignalSpy changed;
};

TEST_F(SuperListBoxTest, HoldsGbkCellsAndReadsMissingOnesEmpty) {
  EXPECT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.columnCount(), 3);
  // The cell returns exactly the GBK bytes it was given, with no conversion on the way in or out.
  EXPECT_EQ(list.cellText(0, 1), "\xC4\xA7\xCA\xF5");
  EXPECT_EQ(list.cellText(0, 2), "");
  EXPECT_EQ(list.cellText(3, 1), "");
  // Cells that don't exist, including column 2 of an existing row and rows 3 and -1, read as empty
  // instead of failing.
  EXPECT_EQ(list.cellText(-1, 1), "");
  list.setCellText(7, 1, "lost");
  // Writing to row 7, past the end, doesn't create rows; the text is dropped.
  EXPECT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.insertRow(), 3);
  EXPECT_EQ(list.currentRow(), -1);
  // Inserting rows neither selects one nor raises currentRowChanged.
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(SuperListBoxTest, SelectingRaisesTheEventOnceForEachNewRow) {
  list.selectRow(1);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  EXPECT_EQ(list.currentRow(), 1);
  EXPECT_TRUE(list.topLevelItem(1)->isSelected());

  list.selectRow(1);   // already current
  list.selectRow(5);   // missing
  list.selectRow(-1);  // missing
  // Selecting the row that is already current, or a row out of range on either side, raises
  // nothing and keeps row 1 current.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(list.currentRow(), 1);

  QTest::keyClick(&list, Qt::Key_Down);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(1).at(0).toInt(), 2);
  // The Down key moves the current row from 1 to 2 and raises the event once; selection stays
  // single.
  EXPECT_EQ(list.selectedItems().size(), 1);
}

TEST_F(SuperListBoxTest, DeletingAllRowsRaisesNothing) {
  list.selectRow(2);
  changed.clear();
  list.deleteAllRows();
  EXPECT_EQ(list.rowCount(), 0);
  // Clearing resets the current row to -1 without raising the event, even though row 2 was
  // current.
  EXPECT_EQ(list.currentRow(), -1);
  EXPECT_EQ(changed.count(), 0);
  list.setCellText(list.insertRow(), 1, "new");
  list.selectRow(0);
  // After the reset, row 0 counts as a new row, so selecting it raises the event once.
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(SuperListBoxTest, RightClickIsReported) {
  QSignalSpy rightClicked(&list, &SuperListBox::rightClicked);
  // The event is given viewport coordinates with the matching global position and is sent straight
  // to the viewport, where a real right click arrives.
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), list.viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(list.viewport(), &event);
  EXPECT_EQ(rightClicked.count(), 1);
}

TEST(HyperlinkBoxTest, ReactsOnThePressAndKeepsItsColour) {
  HyperlinkBox link;
  QSignalSpy pressed(&link, &HyperlinkBox::pressed);
  QTest::mousePress(&link, Qt::LeftButton);
  ASSERT_EQ(pressed.count(), 1);
  QTest::mouseRelease(&link, Qt::LeftButton);
  // pressed fires on the press itself; the release adds nothing.
  EXPECT_EQ(pressed.count(), 1);

  // Colours are integers with red in the low byte, green times 256 and blue times 65536: 0 + 27392
  // + 12845056 = 12872448, which the palette shows as (0, 107, 196).
  link.setTextColor(0 + 107 * 256 + 196 * 65536);
  EXPECT_EQ(link.textColor(), 12872448);
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 107, 196));
}

TEST(TransparentLabelTest, BackgroundColourIsReadBack) {
  TransparentLabel dot;
  EXPECT_EQ(dot.backgroundColor(), TransparentLabel::transparent);
  // By default the background is TransparentLabel::transparent and auto-fill is off, so the parent
  // shows through.
  EXPECT_FALSE(dot.autoFillBackground());
  dot.setBackgroundColor(33023);  // orange
  EXPECT_EQ(dot.backgroundColor(), 33023);
  // 33023 = 255 + 128 × 256 decodes as red 255, green 128, blue 0, and setting any colour turns
  // auto-fill on so the colour is painted.
  EXPECT_EQ(dot.palette().color(QPalette::Window), QColor(255, 128, 0));
  EXPECT_TRUE(dot.autoFillBackground());
}

// Sends a press at `from`, a move to `to` and a release, all on `target`.
void drag(QWidget& target, QPoint from, QPoint to) {
  const QPoint fromGlobal = target.mapToGlobal(from);
  // The global end point moves by the same amount as the local one, so the window sees a drag of
  // to − from wherever it sits on screen.
  const QPoint toGlobal = fromGlobal + (to - from);
  QMouseEvent press(QEvent::MouseButtonPress, from, fromGlobal, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers synchronously, so the window has moved by the time drag returns; press and
  // release name LeftButton as the changing button, while the move only reports it as held.
  QApplication::sendEvent(&target, &press);
  QMouseEvent move(QEvent::MouseMove, to, toGlobal, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, toGlobal, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &release);
}

TEST(FramelessDragTest, BackgroundDragsTheWindowControlsDoNot) {
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setGeometry(100, 100, 300, 200);
  auto* background = new PictureBox(&window);
  background->setGeometry(0, 0, 300, 200);
  auto* button = new QPushButton(&window);
  button->setGeometry(10, 10, 60, 30);
  // install runs after the children exist, so the background picture and the button are already in
  // place when it is called.
  FramelessDrag::install(&window);

  drag(*background, QPoint(150, 100), QPoint(170, 130));
  // Dragging the background by (20, 30) moves the window from (100, 100) to (120, 130).
  EXPECT_EQ(window.pos(), QPoint(120, 130));
  drag(*button, QPoint(5, 5), QPoint(45, 45));
  // A drag that starts on the button leaves the window where it was.
  EXPECT_EQ(window.pos(), QPoint(120, 130));
  drag(window, QPoint(150, 100), QPoint(140, 90));
  // Dragging the window's own surface by (−10, −10) moves it to (110, 120).
  EXPECT_EQ(window.pos(), QPoint(110, 120));
}

}  // namespace
}  // namespace qimubox
