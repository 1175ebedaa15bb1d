// The callback names that the shipped screens, sub-screens, pages and
// lookups of the Thai and English language folders write, and the check that
// each resolves in the installed global screen table (or in its module's own
// table). The tests of each layer run it with the families that layer sees.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "forms/callbacks.h"
#include "forms/globaltables.h"

namespace qvtest {

// Every callback name a file of a language folder writes, with where.
struct NameUse {
  std::string name;
  std::string where;
};

std::vector<std::string> Tokens(const std::string& line);

void AddName(const std::string& text, const std::string& where, std::vector<NameUse>* uses);

// The callbacks of a screen or lookup file: field lines (select list of
// button fields, display callback, validator, entry check, picture
// callback), grid and lookup event keys, and the display and picture
// callbacks of columns.
std::vector<NameUse> CallbackNames(const std::filesystem::path& path);

// Screens of module forms whose own callback tables live in a higher layer
// than the forms and the grid: their names are checked by that layer's
// tests, with the forms' tables.
const std::set<std::string>& ModuleFormScreens();

// Every name of the shipped content resolves: in the module's own table
// (by screen file name) or in the installed table; a stand-in answers only
// for the names given as built elsewhere. Returns the number of files read.
int CheckContentCallbacks(const std::map<std::string, const CallbackEntry*>& moduleTables,
                          const std::set<std::string>& builtElsewhere);

}  // namespace qvtest
