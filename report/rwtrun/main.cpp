// rwtrun: runs a report template over a folder of tables into a file.
#include <iostream>

#include "report/rwtrun.h"

int main(int argc, char** argv) { return RwtRunMain(argc, argv, std::cerr, QV_RESOURCES_DIR "/lang"); }
