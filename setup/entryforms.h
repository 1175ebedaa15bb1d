// The blank data-entry forms of the master files: paper forms on which new
// accounts, customers, items and so on are written by hand before they are
// keyed. One report template per menu command.
#pragma once

#include <string>

constexpr unsigned kCmdFirstEntryForm = 45534;
constexpr unsigned kCmdLastEntryForm = 45543;

// The template's name without ".RWT" ("GLACC_F" ...); null for another
// command.
const char* EntryFormTemplate(unsigned command);

// A code picture as a writing pattern: every character that is not a
// punctuation mark, and every '!', becomes '.'; punctuation stays
// ("99-999" gives "..-...").
std::string WritingPattern(const std::string& picture);
