// qvdemo: adds the demonstration company's transactions to a freshly
// installed company (see demo.h).
#include <iostream>
#include <string>
#include <vector>

#include "tools/qvdemo/demo.h"

int main(int argc, char** argv) {
  return qvdemo::RunDemoCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
