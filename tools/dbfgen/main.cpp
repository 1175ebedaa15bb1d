// dbfgen: writes the data-access source of xBase tables into the current folder.
#include <iostream>

#include "tools/dbfgen/dbfgen.h"

int main(int argc, char** argv) { return RunDbfGen(argc, argv, std::cout, "."); }
