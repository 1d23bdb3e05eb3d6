// The command line of qimubox-admin: a command word, then options. Every
// command states which options take a value and which are switches, so a
// new command only adds its table.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qimubox::admin {

struct OptionTable {
  std::set<std::string> withValue;  // e.g. "--out"
  std::set<std::string> switches;   // e.g. "--apply"
};

struct CommandLine {
  std::map<std::string, std::string> values;
  std::set<std::string> switches;

  bool has(const std::string& option) const { return values.count(option) != 0 || switches.count(option) != 0; }
  std::string value(const std::string& option) const {
    const auto found = values.find(option);
    return found == values.end() ? std::string() : found->second;
  }
};

// The options after the command word; none, with `error` saying why, when
// one is unknown, repeated or misses its value.
std::optional<CommandLine> parseOptions(const std::vector<std::string>& arguments, const OptionTable& table,
                                        std::string& error);

// The first of `required` that `line` lacks; empty when none is missing.
std::string missingOption(const CommandLine& line, const std::vector<std::string>& required);

}  // namespace qimubox::admin
