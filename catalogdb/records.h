// The records read from the catalog (see catalog_queries.h): the site
// settings, one catalog entry and one of the six banner slots. Texts are GBK
// bytes; a text never read is empty.
#pragma once

#include <string>

namespace qimubox {

// The settings of the site, one row.
struct SiteSettings {
  std::string announcement;        // rich text with links
  std::string latestVersion;       // latest published version, e.g. "V1.0"
  std::string sidePanelSwitch;     // shows 更新 and 加群 when on (see isSwitchOn)
  std::string forcedUpdateSwitch;  // the update must be taken when on
  std::string groupLink;           // opened by 加群
  std::string updateAddress;       // the update package's address
  std::string updateLog;           // shown in the updater window
  std::string updateFileName;      // the update's file name without extension
  // SHA-256 of the update package, 64 hex digits; empty when the catalog
  // publishes none (also when it is older than that setting).
  std::string updateSha256;
  // Size of the update package in bytes, decimal digits, and the base64
  // Ed25519 signature of the package's manifest; empty when the catalog
  // publishes none (also when it is older than these settings).
  std::string updateSize;
  std::string updateSignature;
};

// One entry of the catalog.
struct CatalogEntry {
  int id = 0;            // newer entries have larger ids
  std::string category;  // category number 1..7, as text
  std::string name;
  std::string introduction;
  std::string iconAddress;
  std::string downloadAddress;
  std::string updateTime;
  std::string sizeText;  // as the catalog writes it, e.g. "2MB"
};

// One of the six banner slots.
struct BannerSlot {
  std::string pictureAddress;
  std::string linkAddress;
  std::string title;
};

// A switch column is on only when it holds exactly the character for "on".
bool isSwitchOn(const std::string& value);

}  // namespace qimubox
