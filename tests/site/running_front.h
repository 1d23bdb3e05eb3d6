// The site as site/site.sh starts it: nginx on a free loopback port serving
// `www`, with qimubox-site instances behind it that count in the catalog
// server of `catalogState`. Stopped when the object goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qimubox::site {

class RunningFront {
 public:
  // `script` is site/site.sh, `program` qimubox-site; `folder` holds the
  // site's configuration, pid files and logs.
  RunningFront(const std::string& script, const std::string& program, const std::filesystem::path& folder,
               const std::filesystem::path& www, const std::string& catalogState, int instances)
      : script_(script), folder_(folder) {
    const std::string command = "bash '" + script_ + "' start --port auto --dir '" + folder_.string() + "' --www '" +
                                www.string() + "' --catalog-state '" + catalogState + "' --site '" + program +
                                "' --instances " + std::to_string(instances) + " >>'" + folder_.string() + ".log' 2>&1";
    if (std::system(command.c_str()) == 0) port_ = std::atoi(value("port").c_str());
  }
  ~RunningFront() {
    const std::string command =
        "bash '" + script_ + "' stop --dir '" + folder_.string() + "' >>'" + folder_.string() + ".log' 2>&1";
    std::system(command.c_str());
  }
  RunningFront(const RunningFront&) = delete;
  RunningFront& operator=(const RunningFront&) = delete;

  // nginx's port; 0 when the site did not start (see the folder's .log).
  int port() const { return port_; }

  // A line key=value of the folder's state file, e.g. site1_port.
  std::string value(const std::string& key) const {
    std::ifstream state(folder_ / "state");
    std::string line;
    while (std::getline(state, line)) {
      if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return "";
  }

 private:
  std::string script_;
  std::filesystem::path folder_;
  int port_ = 0;
};

}  // namespace qimubox::site
