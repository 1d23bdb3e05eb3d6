/*
 * Copies the update fields of the site settings into the form their signature covers.
 */
#include "startup/site_settings.h"

namespace qimubox {

PublishedUpdate publishedUpdateOf(const SiteSettings& settings) {
  return {settings.latestVersion, settings.updateFileName, settings.updateSize, settings.updateSha256,
          settings.updateSignature};
}

}  // namespace qimubox
