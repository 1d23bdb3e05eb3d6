/*
 * Checks each word after a command's positional words against an OptionTable and collects the
 * words into a CommandLine, then reports the first required option that is absent.
 */
#include "site/admin/admin_options.h"

namespace qimubox::admin {

std::optional<CommandLine> parseOptions(const std::vector<std::string>& arguments, const OptionTable& table,
                                        std::string& error) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // A repeat is caught before the word is classified, so it applies to switches and valued
    // options alike.
    if (line.has(option)) {
      error = "option given twice: " + option;
      return std::nullopt;
    }
    if (table.switches.count(option) != 0) {
      line.switches.insert(option);
    } else if (table.withValue.count(option) == 0) {
      error = "unknown option: " + option;
      return std::nullopt;
    } else if (i + 1 == arguments.size()) {
      error = option + " needs a value";
      return std::nullopt;
    } else {
      // The next word is taken as the value even if it starts with "--": "--out --apply" stores
      // "--apply" as the value of --out.
      line.values[option] = arguments[++i];
    }
  }
  return line;
}

std::string missingOption(const CommandLine& line, const std::vector<std::string>& required) {
  for (const std::string& option : required)
    if (!line.has(option)) return option;
  return {};
}

}  // namespace qimubox::admin
