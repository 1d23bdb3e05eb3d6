// What the commands of qimubox-admin share: their command line, the catalog
// they name and how they answer.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "site/admin/admin_options.h"
#include "site/admin/catalog_access.h"

namespace qimubox::admin {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

extern const char* const kUsageText;

// The options of `arguments` (the command word, `positionals` words such as
// an id or a file, then options), or none after telling `errors` what is
// wrong.
std::optional<CommandLine> commandLine(const std::vector<std::string>& arguments, std::size_t positionals,
                                       const OptionTable& table, const std::vector<std::string>& required,
                                       std::ostream& errors);

// `table` with the options that name the catalog.
OptionTable withCatalogOptions(OptionTable table);

// The catalog `line` names, connected; null with `error` when it cannot be.
CatalogConnection openCatalog(const CommandLine& line, std::string& error);

// Tells `errors`, returns kFailed.
int failed(std::ostream& errors, const std::string& error);
// Tells every problem, returns kFailed.
int refused(std::ostream& errors, const std::vector<std::string>& problems, const std::string& outcome);

}  // namespace qimubox::admin
