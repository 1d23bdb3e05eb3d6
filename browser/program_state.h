// What the program holds from start-up to exit: the catalog thread with the
// one connection, the settings read at login, the running version, the announcement's label
// object, the banner slots and the statistics texts. One object, owned by
// main(); worker threads get copies or shared pieces, never this.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "catalogdb/catalog_thread.h"
#include "catalogdb/records.h"
#include "richlabel/rich_text_label.h"

namespace qimubox {

struct ProgramState {
  CatalogThread catalog;       // opened at login, closed by 关闭
  SiteSettings settings;       // written by the login once the settings row has come
  std::string runningVersion;  // set by the version gate
  bool updateOffered = false;  // set by the version gate: the published update is one to offer
  std::unique_ptr<RichTextLabel> announcementLabel;
  std::array<BannerSlot, 6> bannerSlots;
  std::string statsBaseUrl;
  std::string usageCountText;  // the last count reply, written on the GUI thread
};

}  // namespace qimubox
