// The report output name that replaces every report's file name while the
// program runs (SetOutputFileOverride sets it).
#pragma once

#include <string>

// The name set last, trimmed; empty when reports use their own.
const std::string& OutputFileOverride();
