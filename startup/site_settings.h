// The update the site settings publish.
#pragma once

#include "catalogdb/records.h"
#include "updater/update_signature.h"

namespace qimubox {

// The update the settings publish, as its signature covers it.
PublishedUpdate publishedUpdateOf(const SiteSettings& settings);

}  // namespace qimubox
