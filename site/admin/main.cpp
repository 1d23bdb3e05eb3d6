// qimubox-admin: the operator's tool for the catalog and its signed updates.
#include <iostream>

#include "site/admin/admin_commands.h"

int main(int argc, char** argv) {
  return qimubox::admin::runAdminCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
