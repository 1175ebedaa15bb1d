// The sources of the program's fonts.
#include "shell/programfonts_qt.h"

namespace {
ProgramFontSource g_data = nullptr;
ProgramFontSource g_list = nullptr;
}  // namespace

void SetProgramFontSources(ProgramFontSource data, ProgramFontSource list) {
  g_data = data;
  g_list = list;
}

// The source is asked at each call, so callers get its current font; a null source gives null.
const QFont* ProgramDataFontIfSet() { return g_data != nullptr ? g_data() : nullptr; }
const QFont* ProgramListFontIfSet() { return g_list != nullptr ? g_list() : nullptr; }
