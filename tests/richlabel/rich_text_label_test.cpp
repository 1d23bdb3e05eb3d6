/*
 * Tests RichTextLabel attached to a QLabel that sits in a shown parent window. The areas covered
 * are attach rules, layout of runs from the margin, timer scrolling, pausing on hover, link
 * cursors and clicks, painted rule and colour pixels, the back picture, and settings made from
 * other threads. The fixture builds the widget tree, and attach() configures the label and paints
 * once. Runs exist only after a paint, so every test paints before it reads runs(). centreOf and
 * linkIndex turn those runs into the points where mouse events are sent.
 */
#include "richlabel/rich_text_label.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/gbk_convert.h"
#include "tests/support/eventually.h"
#include "tests/support/scripted_seams.h"

namespace qimubox {
namespace {

// Goes to SetBackColor, and the pixel checks read it back as QColor(255, 255, 255). All 24 bits
// are set, so it is white whatever the channel order.
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Two links on one line, a rule line and a last text line.
const std::string kMarkup = "go <a href=\"http://one/\">one</a> <a href=\"http://two/\">two</a>\r\n<hr>\r\nend";

// A shown 264 × 104 announcement label in a parent window, as the main window has it.
class LabelTest : public ::testing::Test {
 protected:
  // The 264 × 104 size set here is what the pixel checks at x 263 and y 103 and the 104 - margin
  // bottom bound rely on.
  void SetUp() override {
    parent_ = std::make_unique<QWidget>();
    parent_->resize(300, 150);
    label_ = new QLabel(parent_.get());
    label_->setGeometry(4, 16, 264, 104);
    parent_->show();
  }

  // Attaches without repetition, with the text given, and paints once.
  void attach(const std::string& text = kMarkup, int margin = 0) {
    // ASSERT_EQ inside a void helper returns only from attach(), not from the test. The second
    // argument 0 turns off the repetition that PaintsTheWidgetsTextFromTheMarginWithRepetition
    // switches on with 1.
    ASSERT_EQ(richLabel_.AttachWindow(label_, 0, 1), 1);
    richLabel_.SetScrollInterval(0);  // the tests move the runs themselves
    richLabel_.SetBackColor(kWhite);
    richLabel_.SetMargin(margin);
    // The text is set after the margin and colours, and the single paint that follows lays it out
    // with all of them in place.
    richLabel_.SetText(text);
    paint();
  }

  // Paints the label at once and gives back what it shows.
  QImage paint() { return label_->grab().toImage(); }

  // Only a press carries the button in the held-buttons state. A release or a move reports none,
  // as Qt does after a button comes up.
  void send(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, at, label_->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(label_, &event);
  }
  // A bare Leave event; the tests expect it to resume scrolling and to drop a pending link press.
  void leave() {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(label_, &event);
  }
  // Press and release points are separate, so the tests can release on a different run from the
  // one pressed.
  void click(QPoint press, QPoint release) {
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, release, Qt::LeftButton);
  }

  // The centre of the index-th (1-based) run.
  QPoint centreOf(int index) const {
    // at() throws for index 0, so a linkIndex miss fails loudly here. For example, a rect of left
    // 10, right 30, top 0, bottom 16 gives (20, 8).
    const RunRect& r = richLabel_.runs().at(static_cast<std::size_t>(index) - 1).rect;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The result is 1-based to match centreOf, and 0 means no link run has this text.
  int linkIndex(const std::string& text) const {
    const auto& runs = richLabel_.runs();
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (runs[i].kind == RunKind::Link && runs[i].text == text) return static_cast<int>(i) + 1;
    return 0;
  }

  // Members are destroyed in reverse order, so richLabel_ goes before parent_ deletes the QLabel
  // it owns through Qt parenting.
  std::unique_ptr<QWidget> parent_;
  QLabel* label_ = nullptr;
  RichTextLabel richLabel_;
};

// AttachWindow returns 1 on success and 0 for null, for the same widget again, or for another
// widget while one is attached.
TEST_F(LabelTest, SecondAttachIsRefusedUntilTheWidgetIsDestroyed) {
  EXPECT_EQ(richLabel_.AttachWindow(nullptr, 1, 1), 0);
  EXPECT_EQ(richLabel_.AttachWindow(label_, 1, 1), 1);
  EXPECT_EQ(richLabel_.AttachWindow(label_, 1, 1), 0);
  QLabel other(parent_.get());
  EXPECT_EQ(richLabel_.AttachWindow(&other, 1, 1), 0);
  EXPECT_EQ(richLabel_.GetSubclassedWindow(), label_);

  // Deleting the attached widget is what detaches it and stops scrolling. label_ is cleared so the
  // fixture holds no freed pointer.
  delete label_;
  label_ = nullptr;
  EXPECT_EQ(richLabel_.GetSubclassedWindow(), nullptr);
  EXPECT_FALSE(richLabel_.scrolling());
  EXPECT_EQ(richLabel_.AttachWindow(&other, 1, 1), 1);
  EXPECT_EQ(richLabel_.GetSubclassedWindow(), &other);
}

// With repetition on, the text is laid out again below itself until the runs reach the bottom
// margin, 104 - 5 = 99.
TEST_F(LabelTest, PaintsTheWidgetsTextFromTheMarginWithRepetition) {
  label_->setText(toDisplay("Hello"));
  ASSERT_EQ(richLabel_.AttachWindow(label_, 1, 1), 1);
  richLabel_.SetMargin(5);
  paint();
  const auto& runs = richLabel_.runs();
  ASSERT_GE(runs.size(), 2u);  // repeated to fill the height
  EXPECT_EQ(runs[0].text, "Hello");
  EXPECT_EQ(runs[0].rect.left, 5);
  EXPECT_EQ(runs[0].rect.top, 5);
  EXPECT_GE(runs.back().rect.bottom, 104 - 5);
  // The QLabel keeps the text but no longer reads markup.
  EXPECT_EQ(label_->textFormat(), Qt::PlainText);
}

// A margin of -3 is clamped to 0, so the first run starts at the label's corner.
TEST_F(LabelTest, NegativeMarginIsZero) {
  attach(kMarkup, -3);
  EXPECT_EQ(richLabel_.margin(), 0);
  ASSERT_FALSE(richLabel_.runs().empty());
  EXPECT_EQ(richLabel_.runs()[0].rect.left, 0);
  EXPECT_EQ(richLabel_.runs()[0].rect.top, 0);
}

// A negative interval reads back as 0 and keeps the timer off. After 250 the first tick moves
// every run up by 5.
TEST_F(LabelTest, ScrollIntervalZeroStopsAndAPositiveOneRestarts) {
  attach();
  EXPECT_FALSE(richLabel_.scrolling());
  richLabel_.SetScrollInterval(-7);
  EXPECT_FALSE(richLabel_.scrolling());
  EXPECT_EQ(richLabel_.scrollInterval(), 0);
  richLabel_.SetScrollInterval(250);
  EXPECT_TRUE(richLabel_.scrolling());
  EXPECT_EQ(richLabel_.scrollInterval(), 250);
  const int top = richLabel_.runs()[0].rect.top;
  EXPECT_EVENTUALLY(richLabel_.runs()[0].rect.top == top - 5);
}

// Each tick moves by 5, so waiting for a drop of 15 means at least three ticks. An unchanged first
// text shows no relayout happened.
TEST_F(LabelTest, ScrollsFiveEveryTickWithoutLayingOutAgain) {
  attach();
  richLabel_.SetScrollInterval(20);
  const std::string firstText = richLabel_.runs()[0].text;
  const int top = richLabel_.runs()[0].rect.top;
  ASSERT_EVENTUALLY(richLabel_.runs()[0].rect.top <= top - 15);
  paint();  // a paint composes the moved runs; it does not lay out again
  EXPECT_LT(richLabel_.runs()[0].rect.top, top);
  EXPECT_EQ((top - richLabel_.runs()[0].rect.top) % 5, 0);
  EXPECT_EQ(richLabel_.runs()[0].text, firstText);
}

// The move lands inside the label, which pauses scrolling. The interval stays 600 so that Leave
// restarts with the same rate.
TEST_F(LabelTest, HoverPausesAndLeaveResumes) {
  attach();
  richLabel_.SetScrollInterval(600);
  ASSERT_TRUE(richLabel_.scrolling());
  send(QEvent::MouseMove, {200, 90});
  EXPECT_EVENTUALLY(!richLabel_.scrolling());
  leave();
  EXPECT_TRUE(richLabel_.scrolling());
  EXPECT_EQ(richLabel_.scrollInterval(), 600);
}

// Run 1 is the plain "go " that precedes the first link, so it must give the arrow.
TEST_F(LabelTest, HandCursorOverALinkArrowElsewhere) {
  attach();
  send(QEvent::MouseMove, centreOf(linkIndex("one")));
  EXPECT_EQ(label_->cursor().shape(), Qt::PointingHandCursor);
  send(QEvent::MouseMove, centreOf(1));  // the text "go "
  EXPECT_EQ(label_->cursor().shape(), Qt::ArrowCursor);
  send(QEvent::MouseMove, centreOf(linkIndex("two")));
  EXPECT_EQ(label_->cursor().shape(), Qt::PointingHandCursor);
}

// The recorder is made before attach so that any open the label asks for is caught, not carried
// out.
TEST_F(LabelTest, PressAndReleaseOnTheSameLinkOpensIt) {
  testing::RecordedShellOpens opens;
  attach();
  const QPoint one = centreOf(linkIndex("one"));
  const QPoint two = centreOf(linkIndex("two"));
  const QPoint text = centreOf(1);

  click(one, two);   // different links
  click(text, one);  // pressed outside any link
  send(QEvent::MouseButtonPress, one, Qt::LeftButton);
  leave();  // leaving forgets the press
  send(QEvent::MouseButtonRelease, one, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, two, Qt::LeftButton);  // a release without a press
  // None of the five events above forms a press and release on one link, so nothing may be opened
  // yet.
  EXPECT_TRUE(opens.opened().empty());

  click(two, two);
  const auto opened = opens.opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].address, "http://two/");
  EXPECT_EQ(opened[0].verb, "Open");
}

// The rule is one grey row across the whole width. For example, top 20 and bottom 31 give y = 20 +
// 11 / 2 = 25. The rows above and below stay background.
TEST_F(LabelTest, RuleIsGreyAtTheMiddleOfItsLine) {
  attach();
  const auto& runs = richLabel_.runs();
  const auto rule = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.kind == RunKind::Rule; });
  ASSERT_NE(rule, runs.end());
  const int y = rule->rect.top + (rule->rect.bottom - rule->rect.top) / 2;
  const QImage shown = paint();
  EXPECT_EQ(shown.pixelColor(0, y), QColor(204, 204, 204));
  EXPECT_EQ(shown.pixelColor(130, y), QColor(204, 204, 204));
  EXPECT_EQ(shown.pixelColor(263, y), QColor(204, 204, 204));
  EXPECT_EQ(shown.pixelColor(130, y - 1), QColor(255, 255, 255));
  EXPECT_EQ(shown.pixelColor(130, y + 1), QColor(255, 255, 255));
}

// With margin 6 the grey runs from x 6 to x 257, which is 252 pixels, or 264 - 2 × 6.
TEST_F(LabelTest, RuleIsClippedToTheContentWithAMargin) {
  attach(kMarkup, 6);
  const auto& runs = richLabel_.runs();
  const auto rule = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.kind == RunKind::Rule; });
  ASSERT_NE(rule, runs.end());
  const int y = rule->rect.top + (rule->rect.bottom - rule->rect.top) / 2;
  const QImage shown = paint();
  EXPECT_EQ(shown.pixelColor(6, y), QColor(204, 204, 204));
  EXPECT_EQ(shown.pixelColor(264 - 7, y), QColor(204, 204, 204));
  EXPECT_EQ(shown.pixelColor(264 - 6, y), QColor(255, 255, 255));  // the margin stays background
}

// Scrolling first leaves the runs above the top, so top 0 after the new text shows layout starts
// over.
TEST_F(LabelTest, NewWidgetTextIsLaidOutFromTheTop) {
  attach();
  richLabel_.SetScrollInterval(10);
  ASSERT_EVENTUALLY(richLabel_.runs()[0].rect.top < -10);
  // The timer is stopped so that no tick moves the runs between the paint and the checks.
  richLabel_.SetScrollInterval(0);

  label_->setText(toDisplay("fresh <a href=\"u\">text</a>"));  // the widget's own setter
  paint();
  ASSERT_EQ(richLabel_.runs().size(), 2u);
  EXPECT_EQ(richLabel_.runs()[0].text, "fresh ");
  EXPECT_EQ(richLabel_.runs()[0].rect.top, 0);

  // Text given to RichTextLabel is also written back to the QLabel through toDisplay.
  richLabel_.SetText("\xD0\xC2");  // 新, through the label
  paint();
  ASSERT_EQ(richLabel_.runs().size(), 1u);
  EXPECT_EQ(richLabel_.runs()[0].text, "\xD0\xC2");
  EXPECT_EQ(label_->text(), toDisplay("\xD0\xC2"));
}

TEST_F(LabelTest, TextGivenThroughTheLabelKeepsItsBytes) {
  attach("ab\x81");  // a lead byte at the end has no character of its own
  ASSERT_EQ(richLabel_.runs().size(), 1u);
  EXPECT_EQ(richLabel_.runs()[0].text, "ab\x81");
}

// Resizing after a scroll must restart from top 0. Only text and link runs are bound to the new
// 120 width.
TEST_F(LabelTest, ResizeLaysOutAgainFromTheTop) {
  attach();
  richLabel_.SetScrollInterval(10);
  ASSERT_EVENTUALLY(richLabel_.runs()[0].rect.top < 0);
  richLabel_.SetScrollInterval(0);
  label_->resize(120, 104);
  paint();
  EXPECT_EQ(richLabel_.runs()[0].rect.top, 0);
  for (const TextRun& run : richLabel_.runs()) {
    if (run.kind == RunKind::Text || run.kind == RunKind::Link) {
      EXPECT_LE(run.rect.right, 120);
    }
  }
}

// The value is stored as given until AttachWindow, which replaces it with the widget palette's
// window-text colour through colourValueOf.
TEST_F(LabelTest, WindowTextColourStandInIsReplacedAtAttach) {
  richLabel_.SetPlainTextColor(kWindowTextColour);
  EXPECT_EQ(richLabel_.plainTextColor(), kWindowTextColour);
  attach();
  EXPECT_EQ(richLabel_.plainTextColor(), colourValueOf(label_->palette().color(QPalette::WindowText)));
}

// The colour values put red in the low byte: 255 is red and 255 × 256 is green. hasColourInRun
// takes a 0-based index, unlike centreOf.
TEST_F(LabelTest, TextAndLinksInTheirColours) {
  attach("<b>MMMMMMMM</b>\r\n<a href=\"u\"><b>MMMMMMMM</b></a>");
  richLabel_.SetPlainTextColor(255);     // red
  richLabel_.SetLinkColor(255u * 256u);  // green
  const QImage shown = paint();
  auto hasColourInRun = [&](int index, QColor colour) {
    const RunRect& r = richLabel_.runs().at(static_cast<std::size_t>(index)).rect;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (shown.pixelColor(x, y) == colour) return true;
    return false;
  };
  EXPECT_TRUE(hasColourInRun(0, QColor(255, 0, 0)));
  EXPECT_FALSE(hasColourInRun(0, QColor(0, 255, 0)));
  EXPECT_TRUE(hasColourInRun(2, QColor(0, 255, 0)));
  EXPECT_FALSE(hasColourInRun(2, QColor(255, 0, 0)));
}

// Bytes that do not decode, like "abcd", are refused with 0. The red corners at (0, 0) and (263,
// 103) lie inside the margin of 5.
TEST_F(LabelTest, BackPictureCoversTheBackgroundMarginsIncluded) {
  QImage red(2, 2, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(red.save(&buffer, "PNG"));
  attach("", 5);
  EXPECT_EQ(richLabel_.SetBackPicture("abcd", 1), 0);
  EXPECT_EQ(richLabel_.SetBackPicture(std::string_view(png.constData(), static_cast<std::size_t>(png.size())), 1), 1);
  const QImage shown = paint();
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(shown.pixelColor(263, 103), QColor(255, 0, 0));
}

// The main window attaches and configures the label from a thread of its
// own while the GUI thread paints it and sets its text.
TEST_F(LabelTest, AttachAndSettingsFromAnotherThreadReachTheGuiThreadInOrder) {
  label_->setText(toDisplay(kMarkup));
  std::atomic<int> attached{-1};
  std::thread binder([&] {
    attached = richLabel_.AttachWindow(label_, 1, 1);
    richLabel_.SetMargin(5);
    richLabel_.SetScrollInterval(600);
    richLabel_.SetPlainTextColor(0);
    richLabel_.SetLinkColor(255u * 65536u);
  });
  for (int i = 0; i < 50; ++i) {
    // Each pass changes the widget's text and paints, so GUI-thread layouts overlap the other
    // thread's calls.
    label_->setText(toDisplay(i % 2 == 0 ? kMarkup : "x\r\n" + kMarkup));
    paint();
    QCoreApplication::processEvents();
  }
  binder.join();
  EXPECT_EQ(attached, 1);
  // The link colour is the thread's last setting. Once it shows, the checks below expect the
  // earlier settings to have arrived as well.
  ASSERT_EVENTUALLY(richLabel_.linkColor() == 255u * 65536u);
  EXPECT_EQ(richLabel_.margin(), 5);
  EXPECT_EQ(richLabel_.scrollInterval(), 600);
  EXPECT_TRUE(richLabel_.scrolling());
  EXPECT_EQ(richLabel_.plainTextColor(), 0u);
  // A fresh text forces a layout that uses the margin of 5 the thread set.
  label_->setText(toDisplay(kMarkup));
  paint();
  ASSERT_FALSE(richLabel_.runs().empty());
  EXPECT_EQ(richLabel_.runs()[0].rect.left, 5);
  EXPECT_EQ(richLabel_.runs()[0].rect.top, 5);
}

// A label made on a worker thread still scrolls: its timers run on the
// widgets' thread, not on the thread that made it (and is gone).
TEST(LabelThreadTest, LabelMadeOnAWorkerThreadScrollsOnTheGuiThread) {
  // The maker thread has ended before any widget exists, so the timers cannot run on it.
  std::unique_ptr<RichTextLabel> richLabel;
  std::thread maker([&] { richLabel = std::make_unique<RichTextLabel>(); });
  maker.join();

  QWidget parent;
  parent.resize(300, 150);
  auto* label = new QLabel(toDisplay(kMarkup), &parent);
  label->setGeometry(4, 16, 264, 104);
  parent.show();
  ASSERT_EQ(richLabel->AttachWindow(label, 0, 1), 1);
  richLabel->SetScrollInterval(10);
  ASSERT_EVENTUALLY(richLabel->scrollInterval() == 10);
  EXPECT_TRUE(richLabel->scrolling());
  // grab() paints, which is what fills runs() before the first top is read.
  label->grab();
  ASSERT_FALSE(richLabel->runs().empty());
  const int top = richLabel->runs()[0].rect.top;
  EXPECT_EVENTUALLY(richLabel->runs()[0].rect.top < top);
}

}  // namespace
}  // namespace qimubox
