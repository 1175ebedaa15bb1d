// The demonstration company made by its generator in an installation, the
// program's engine and the test's language folder opened again afterwards
// (the generator closes the company it opened).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "shell/uitext_qt.h"
#include "data/qvdata.h"
#include "support/installation.h"
#include "support/printedwords.h"
#include "tools/qvdemo/demo.h"

namespace qvtest {

void GenerateDemoCompanyInto(const Installation& install, const std::string& languageFolder);

// The live records of a table of the data folder, read on an engine of
// their own: texts trimmed at both ends, by field name.
std::vector<std::map<std::string, std::string>> Records(const std::string& folder, const char* table);

// The amounts of a printed line ("-1,234.50"), in satang.
std::vector<long> Amounts(const std::string& line);

}  // namespace qvtest
