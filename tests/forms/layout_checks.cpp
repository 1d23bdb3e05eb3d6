/*
 * Checks a form against a table of expected controls. Each ControlRow's UTF-8 object name is
 * looked up among the form's descendants, and the control's class, geometry within its parent and
 * design-time visibility are compared. When the row gives text, the control's caption is compared
 * too. captionOf chooses which text property counts as the caption for each kind of widget, and
 * fromDisplay turns it back into GBK bytes so it can be compared with the table.
 */
#include "tests/forms/layout_checks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <string>

#include "platform/gbk_convert.h"

namespace qimubox::testing {

namespace {

// A label's text, a button's text or a group box's title is the caption; any other widget falls
// back to its window title.
QString captionOf(const QWidget& control) {
  if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(&control)) return group->title();
  return control.windowTitle();
}

}  // namespace

void expectLayout(const QWidget& form, std::initializer_list<ControlRow> rows) {
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto* control = form.findChild<const QWidget*>(QString::fromUtf8(row.name));
    // ASSERT_NE returns from expectLayout, so once a control is missing, the rows after it are not
    // checked at all.
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->inherits(row.className)) << control->metaObject()->className();
    EXPECT_EQ(control->geometry(), QRect(row.x, row.y, row.width, row.height));
    // isHidden is used instead of isVisible because the forms are never shown in these tests, so
    // isVisible would be false for every control; isHidden is true only for controls hidden
    // explicitly.
    EXPECT_EQ(!control->isHidden(), row.visible);
    if (row.text != nullptr) {
      EXPECT_EQ(fromDisplay(captionOf(*control)), std::string(row.text));
    }
  }
}

}  // namespace qimubox::testing
