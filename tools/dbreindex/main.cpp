// dbreindex [data folder] [-a]
#include <iostream>

#include "tools/dbreindex/dbreindex.h"

int main(int argc, char** argv) { return RunReindex(argc, argv, std::cin, std::cout, std::cerr, "."); }
