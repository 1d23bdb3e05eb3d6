// The records read from the catalog tables: the settings row of ht, one entry
// of wzsj and one of the six banner slots of ggw. Texts are GBK bytes; a text
// never read is empty.
#pragma once

#include <string>

namespace qimubox {

// The single row of table ht.
struct SiteSettings {
  std::string ggnr;    // announcement, rich text with links
  std::string zxbb;    // latest published version, e.g. "V1.0"
  std::string tgkg;    // side-panel switch
  std::string qzgx;    // forced-update switch
  std::string qlj;     // group link
  std::string gxdz;    // update package address
  std::string gxrz;    // update log
  std::string zxbbmc;  // update file name without extension
  // SHA-256 of the update package, 64 hex digits; empty when the catalog
  // publishes none (also when its ht has no such column).
  std::string gxsha256;
  // Size of the update package in bytes, decimal digits (gxdx), and the
  // base64 Ed25519 signature of the package's manifest (gxqm); empty when the
  // catalog publishes none (also when its ht has no such column).
  std::string gxdx;
  std::string gxqm;
};

// One row of table wzsj.
struct CatalogEntry {
  int id = 0;
  std::string fl;    // category number 1..7, as text
  std::string mc;    // name
  std::string jj;    // introduction
  std::string tb;    // icon address
  std::string xzdz;  // download address
  std::string gxsj;  // update time
  std::string rjdx;  // size
};

// One of the six slots of table ggw: columns hdpggwNtp, hdpggwNdz, hdpggwNbt.
struct BannerSlot {
  std::string pictureAddress;
  std::string linkAddress;
  std::string title;
};

// A switch column is on only when it holds exactly the character for "on".
bool isSwitchOn(const std::string& value);

}  // namespace qimubox
