// The client as built for a deployment: the real program, made as main()
// makes it, with the build's own catalog address and statistics host. Run
// by site/cluster-check.sh against a build whose values point at the
// cluster's HAProxy and nginx; it logs in, pages with 下一页 and 尾页 and
// compares each page with the plain limit read through the same address.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <string>
#include <vector>

#include "browser/catalog_rows.h"
#include "catalogdb/catalog_queries.h"
#include "catalogdb/db_connection.h"
#include "forms/controls/part_status_bar.h"
#include "forms/controls/super_list_box.h"
#include "platform/gbk_convert.h"
#include "qimubox/build_values.h"
#include "startup/client_program.h"
#include "tests/support/eventually.h"
#include "tests/support/scripted_seams.h"

namespace qimubox::testing {
namespace {

constexpr int kLoginMilliseconds = 20000;
constexpr int kEntryTotalPart = 5;
constexpr int kUsageCountPart = 7;

// The ids of home page `page`, read with the plain limit through the build's
// address, as another client would see them.
std::vector<std::string> plainHomePage(int page) {
  std::unique_ptr<DbConnection> reader = connect(build::databaseHost, build::databaseUser, build::databasePassword,
                                                 build::databaseName, build::databasePort, build::databaseCaFile);
  if (!reader ||
      !execute(reader.get(), "select id from wzsj ORDER BY id DESC limit " + std::to_string(page * 10) + ",10")) {
    return {"(no connection through the build's address)"};
  }
  std::unique_ptr<RecordSet> records = storeResult(reader.get());
  std::vector<std::string> ids;
  for (std::int64_t row = 0; row < rowCount(records.get()); ++row) {
    moveToRow(records.get(), row);
    readField(records.get(), "id", ids.emplace_back());
  }
  return ids;
}

std::vector<std::string> shownIds(const SuperListBox& list) {
  std::vector<std::string> ids;
  for (int row = 0; row < list.rowCount(); ++row) ids.push_back(list.cellText(row, kColumnId));
  return ids;
}

TEST(ClusterClient, LogsInThroughTheBuildsAddressAndPages) {
  ScriptedMessageBoxes boxes;
  ClientProgram program(defaultClientOptions());
  program.splash().loginButton().click();
  ASSERT_EVENTUALLY_WITHIN(program.mainWindow() != nullptr || boxes.count() > 0, kLoginMilliseconds);
  ASSERT_EQ(boxes.count(), 0u) << "a box instead of the main window: "
                               << toDisplay(boxes.shown()[0].text).toStdString();
  MainWindow& window = *program.mainWindow();
  SuperListBox& home = window.pages().list(kHomeView);
  const auto label = [&](const char* name) {
    return fromDisplay(window.findChild<QLabel*>(QString::fromUtf8(name))->text());
  };
  const auto click = [&](const char* name) {
    window.findChild<QAbstractButton*>(QString::fromUtf8(name))->click();
    EXPECT_EVENTUALLY_WITHIN(window.catalogIdle(), kLoginMilliseconds);
  };

  ASSERT_EVENTUALLY_WITHIN(window.catalogIdle() && home.rowCount() > 0, kLoginMilliseconds);
  const int pages = window.pages().pageState(kHomeView).pageCount;
  ASSERT_GT(pages, 2) << "the catalog needs three home pages";
  EXPECT_EQ(window.statusBar().partText(kEntryTotalPart), std::to_string(window.pages().pageState(kHomeView).entries));
  EXPECT_EQ(shownIds(home), plainHomePage(0));
  EXPECT_EQ(home.currentRow(), 0);

  click("按钮_下一页");
  EXPECT_EQ(label("透明标签7"), "2");
  EXPECT_EQ(shownIds(home), plainHomePage(1));

  click("按钮_尾页");
  EXPECT_EQ(label("透明标签7"), std::to_string(pages));
  EXPECT_EQ(shownIds(home), plainHomePage(pages - 1));
  EXPECT_EQ(boxes.count(), 0u);

  // The usage report and count went to the build's statistics host.
  EXPECT_EVENTUALLY_WITHIN(!window.statusBar().partText(kUsageCountPart).empty(), kLoginMilliseconds);
}

}  // namespace
}  // namespace qimubox::testing
