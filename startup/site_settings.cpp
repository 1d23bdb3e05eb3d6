#include "startup/site_settings.h"

namespace qimubox {

PublishedUpdate publishedUpdateOf(const SiteSettings& settings) {
  return {settings.zxbb, settings.zxbbmc, settings.gxdx, settings.gxsha256, settings.gxqm};
}

}  // namespace qimubox
