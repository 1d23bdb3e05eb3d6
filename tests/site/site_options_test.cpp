/*
 * parseSiteOptions turns an argument list and a SiteDefaults, whose fields here carry a CA file
 * path and a password as the environment gives it, into a ParsedOptions: an outcome of run, error
 * or help, the options and a message. The tests check the defaults, where the password may come
 * from, that each option is read, that a state file gives the database port, and which arguments
 * are refused.
 */
#include "site/server/site_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qimubox::site {
namespace {

using Outcome = ParsedOptions::Outcome;

// No CA file and no password from the environment.
const SiteDefaults kPlain{"", nullptr};

TEST(SiteOptions, DefaultsListenOnLoopbackPort8087) {
  // The CA path given in the defaults becomes the database's CA file.
  const ParsedOptions parsed = parseSiteOptions({}, {"/usr/share/qimubox/catalog-ca.pem", nullptr});
  EXPECT_EQ(parsed.outcome, Outcome::run);
  EXPECT_EQ(parsed.options.address, "127.0.0.1");
  EXPECT_EQ(parsed.options.port, 8087);
  EXPECT_EQ(parsed.options.database.port, 3306u);
  EXPECT_EQ(parsed.options.database.user, "tongji");
  EXPECT_EQ(parsed.options.database.password, "Tj5usageCount8087");
  EXPECT_EQ(parsed.options.database.name, "tool");
  EXPECT_EQ(parsed.options.database.caFile, "/usr/share/qimubox/catalog-ca.pem");
}

// The password comes from the environment or a file, never from the command
// line, where every user of the machine can read it.
TEST(SiteOptions, TakesThePasswordFromAFileOrTheEnvironmentOnly) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("site-password-" + std::to_string(getpid()));
  // Only the first line of the file is the password.
  std::ofstream(file) << "FromTheFile42\nsecond line\n";
  EXPECT_EQ(parseSiteOptions({}, {"", "FromTheEnvironment"}).options.database.password, "FromTheEnvironment");
  // The file is preferred over the environment.
  EXPECT_EQ(
      parseSiteOptions({"--db-password-file", file.string()}, {"", "FromTheEnvironment"}).options.database.password,
      "FromTheFile42");
  std::ofstream(file) << "";
  // An empty password file is an error.
  EXPECT_EQ(parseSiteOptions({"--db-password-file", file.string()}, kPlain).outcome, Outcome::error);
  std::filesystem::remove(file);
  // A password on the command line is refused.
  EXPECT_EQ(parseSiteOptions({"--db-password", "p"}, kPlain).outcome, Outcome::error);
}

TEST(SiteOptions, ReadsEveryOption) {
  const ParsedOptions parsed = parseSiteOptions({"--address", "0.0.0.0", "--port", "0", "--db-host", "db", "--db-port",
                                                 "3307", "--db-user", "u", "--db-name", "n", "--db-ca", "/etc/ca.pem"},
                                                kPlain);
  ASSERT_EQ(parsed.outcome, Outcome::run) << parsed.message;
  const SiteOptions& o = parsed.options;
  EXPECT_EQ(o.address, "0.0.0.0");
  // Port 0 is accepted for the site, where --db-port 0 is not.
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.database.host, "db");
  EXPECT_EQ(o.database.port, 3307u);
  EXPECT_EQ(o.database.user, "u");
  EXPECT_EQ(o.database.name, "n");
  EXPECT_EQ(o.database.caFile, "/etc/ca.pem");
}

TEST(SiteOptions, TakesTheDatabasePortFromTheStateFile) {
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("site-state-" + std::to_string(getpid()));
  // Only port is taken from the key=value lines; the others are ignored.
  std::ofstream(state) << "socket=/tmp/s\nport=41234\nadmin_user=a\n";
  const ParsedOptions parsed = parseSiteOptions({"--db-state", state.string()}, kPlain);
  // Removed before the checks, so a failing assertion leaves no file behind.
  std::filesystem::remove(state);
  ASSERT_EQ(parsed.outcome, Outcome::run) << parsed.message;
  EXPECT_EQ(parsed.options.database.port, 41234u);
}

TEST(SiteOptions, RefusesWhatItCannotUse) {
  // Out of range, trailing characters, a database port of 0, a missing value, unknown options, and
  // files that do not exist.
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "65536"},
      {"--port", "80x"},
      {"--db-port", "0"},
      {"--port"},
      {"--color", "red"},
      {"--root", "/srv/www"},
      {"--db-state", "/nonexistent/state"},
      {"--db-password-file", "/nonexistent/password"},
  };
  for (const auto& arguments : cases) {
    const ParsedOptions parsed = parseSiteOptions(arguments, kPlain);
    EXPECT_EQ(parsed.outcome, Outcome::error) << arguments.front();
    EXPECT_FALSE(parsed.message.empty());
  }
  // --help wins even after valid options.
  EXPECT_EQ(parseSiteOptions({"--port", "1", "--help"}, kPlain).outcome, Outcome::help);
}

}  // namespace
}  // namespace qimubox::site
