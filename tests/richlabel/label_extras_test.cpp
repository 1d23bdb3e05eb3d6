#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "richlabel/rich_text_label.h"
#include "tests/support/eventually.h"

namespace qimubox {
namespace {

TEST(LabelExtrasTest, CreateMakesAShownChildLabelOnce) {
  RichTextLabel label;
  EXPECT_EQ(label.Create(nullptr, 0, 0, 10, 10, 0, 0), 0);
  EXPECT_EQ(label.CreateChildWindow("x", 0, 0, 10, 10, nullptr), nullptr);

  QWidget parent;
  parent.resize(200, 100);
  parent.show();
  EXPECT_EQ(label.Create(&parent, 10, 20, 150, 60, 1, 0), 1);
  QLabel* child = label.GetSubclassedWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parentWidget(), &parent);
  EXPECT_EQ(child->geometry(), QRect(10, 20, 150, 60));
  EXPECT_TRUE(child->isVisible());
  EXPECT_TRUE(label.scrolling());

  EXPECT_EQ(label.Create(&parent, 0, 0, 5, 5, 0, 0), 1);  // still painting the first child
  EXPECT_EQ(label.GetSubclassedWindow(), child);
  QLabel other(&parent);
  EXPECT_EQ(label.AttachWindow(&other, 0, 0), 0);
}

TEST(LabelExtrasTest, TooltipsByRectangleAndForTheWholeLabel) {
  RichTextLabel label;
  label.AddTooltip("early", QRect(0, 0, 10, 10), true);  // nothing is attached yet
  EXPECT_EQ(label.tooltipCount(), 0);

  QWidget parent;
  QLabel* widget = new QLabel(&parent);
  widget->resize(100, 50);
  ASSERT_EQ(label.AttachWindow(widget, 0, 0), 1);
  EXPECT_EQ(label.tooltipAt({5, 5}), "");
  label.RemoveTooltips();  // no tools yet: nothing to remove

  label.AddTooltip("corner", QRect(0, 0, 10, 10), true);
  label.AddTooltip("whole", QRect(), false);
  label.AddTooltip("edge", QRect(90, 0, 10, 10), true);
  EXPECT_EQ(label.tooltipCount(), 2);
  EXPECT_EQ(label.tooltipAt({5, 5}), "corner");
  EXPECT_EQ(label.tooltipAt({50, 25}), "whole");
  EXPECT_EQ(label.tooltipAt({95, 5}), "whole");  // the first tool holding the point
  EXPECT_EQ(label.tooltipAt({150, 25}), "");

  label.RemoveTooltips();  // the rectangle tools go, the whole-label tool stays
  EXPECT_EQ(label.tooltipCount(), 0);
  EXPECT_EQ(label.tooltipAt({5, 5}), "whole");
  label.RemoveTooltips();  // now the whole-label tool goes
  EXPECT_EQ(label.tooltipAt({5, 5}), "");
}

TEST(LabelExtrasTest, ParentHookIsRefusedWithoutAWidgetOrAParent) {
  RichTextLabel label;
  EXPECT_EQ(label.SubclassParent(), 0);  // nothing attached

  QLabel orphan;
  ASSERT_EQ(label.AttachWindow(&orphan, 0, 0), 1);
  EXPECT_EQ(label.SubclassParent(), 0);  // no parent
  EXPECT_FALSE(label.parentHooked());
}

// Counts the events that reach an object's own handling.
class EventCounter : public QObject {
 public:
  int count(QEvent::Type type) const { return static_cast<int>(std::count(seen_.begin(), seen_.end(), type)); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    seen_.push_back(event->type());
    return false;
  }

 private:
  std::vector<QEvent::Type> seen_;
};

// While hooked, the parent's events pass on unchanged, its own destruction
// included; once the parent is gone so is the hook, and the label can hook
// the parent of its next widget.
TEST(LabelExtrasTest, ParentHookUndoesItselfWithTheParent) {
  RichTextLabel label;
  QPointer<QWidget> parent = new QWidget;
  // Filters run newest first: this one, installed before the hook, sees
  // only what the hook lets through.
  EventCounter counter;
  parent->installEventFilter(&counter);
  ASSERT_EQ(label.AttachWindow(new QLabel(parent), 0, 0), 1);
  ASSERT_EQ(label.SubclassParent(), 1);
  ASSERT_TRUE(label.parentHooked());

  parent->resize(120, 80);
  parent->show();
  QEvent custom(QEvent::User);
  QCoreApplication::sendEvent(parent, &custom);
  EXPECT_EQ(counter.count(QEvent::User), 1);
  EXPECT_GE(counter.count(QEvent::Resize), 1);
  EXPECT_GE(counter.count(QEvent::Show), 1);

  parent->deleteLater();
  EXPECT_EVENTUALLY(parent.isNull()) << "the hook kept the parent alive";
  EXPECT_FALSE(label.parentHooked());
  EXPECT_EQ(label.GetSubclassedWindow(), nullptr);

  QWidget next;
  ASSERT_EQ(label.AttachWindow(new QLabel(&next), 0, 0), 1);
  EXPECT_EQ(label.SubclassParent(), 1);
  EXPECT_TRUE(label.parentHooked());
}

TEST(LabelExtrasTest, ParentHookOnALiveParent) {
  RichTextLabel label;
  auto parent = std::make_unique<QWidget>();
  QLabel* widget = new QLabel(parent.get());
  ASSERT_EQ(label.AttachWindow(widget, 0, 0), 1);
  EXPECT_EQ(label.SubclassParent(), 1);
  EXPECT_EQ(label.SubclassParent(), 1);  // hooking twice keeps one hook
  EXPECT_TRUE(label.parentHooked());
  parent.reset();
  EXPECT_FALSE(label.parentHooked());
  EXPECT_EQ(label.GetSubclassedWindow(), nullptr);
}

// The thread starts at once and ends by itself (its routine returns 0 at
// once); the caller owns it: the label neither detaches nor joins it, so it
// is still the caller's to join after the label has gone.
TEST(LabelExtrasTest, StartThreadRunsAndIsOwnedByTheCaller) {
  int parameter = 7;
  std::jthread thread;
  {
    RichTextLabel label;
    thread = label.StartThread(&parameter);
  }
  ASSERT_TRUE(thread.joinable());
  EXPECT_NE(thread.get_id(), std::this_thread::get_id());
  // Joined on a helper, so that a thread that does not end at once is
  // reported before the join blocks.
  std::atomic<bool> ended{false};
  std::jthread joiner([&] {
    thread.join();
    ended = true;
  });
  EXPECT_EVENTUALLY(ended.load());
  joiner.join();
  EXPECT_FALSE(thread.joinable());
  EXPECT_EQ(parameter, 7);
}

}  // namespace
}  // namespace qimubox
