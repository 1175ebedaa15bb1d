// qvinstall: writes the tables of the schema for the code generator, or a
// whole installation (see install.h).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/qvinstall/install.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return qvinstall::RunCommandLine(args, std::getenv("QV_SUPERVISOR_PASSWORD"), QV_RESOURCES_DIR, std::cout,
                                   std::cerr);
}
