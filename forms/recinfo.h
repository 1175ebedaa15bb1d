// What the record information dialog shows for a form's record: the table
// and tag, the screen, the module rights and the stamps of the last save,
// print and approval (or creation), and the record's position.
#pragma once

#include <array>
#include <string>

#include "engine/xbase.h"

struct RecInfoContent {
  std::string alias, tagName, tagExpr, screen;
  std::array<int, 7> rights{};  // bytes 1..7: access, add, edit, delete, print, cancel, approve
  std::string savedBy, savedDate;
  bool hasPrintStamp = false;  // USERPRN: "Printed by" and its date and time shown
  std::string printedBy, printDate, printTime;
  bool hasPrintCount = false;
  std::string printCount;
  bool hasApproval = false;  // AUTHID or CREBY
  bool created = false;      // CREBY in place of AUTHID: the label reads "Created By"
  std::string approvedBy, approvedDate;
  long record = 0, count = 0;
};

// shown: the active grid's table, or the main table (the form's current
// table) without one. Field texts as the engine gives them; dates in the
// engine's date picture. rights is the form's eight bytes (index 0 unused).
RecInfoContent BuildRecInfo(DATA4* shown, DATA4* main, const std::string& screen, const std::array<char, 8>& rights);
