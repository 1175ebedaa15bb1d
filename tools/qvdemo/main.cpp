// qvdemo: adds the demonstration company's transactions to a freshly
// installed company (see demo.h).
#include <langinfo.h>

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "tools/qvdemo/demo.h"

int main(int argc, char** argv) {
  // The terminal's character set, from the user's locale.
  std::setlocale(LC_CTYPE, "");
  return qvdemo::RunDemoCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                                    nl_langinfo(CODESET));
}
