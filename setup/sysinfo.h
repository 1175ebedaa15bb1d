// What the set-up's small read-only views show: the writing pattern of a
// code picture on the blank data-entry forms, and the values of the system
// information dialog.
#pragma once

#include <string>

constexpr int kMsgReportType = 2803;
constexpr int kMsgSampleFormType = 2804;
constexpr int kMsgSecurityOff = 2807;
constexpr int kMsgSecurityOn = 2808;

// Every character that is not a punctuation mark, and every '!', becomes
// '.'; punctuation stays ("99-999" gives "..-..."). Trailing blanks of the
// stored picture are no part of it.
std::string CodeWritingPattern(const std::string& picture);

// "5" and the text of 2808 (security on) or 2807 (off).
std::string AccessLevelText(int level, bool securityChecked, const std::string& onText, const std::string& offText);
// "Y,PERPETUAL", "N,PERIODIC".
std::string LinkGlText(bool linked, bool perpetual);
// The last-write date of a file as "DD/MM/CCYY" in local time; "" when the
// file cannot be found.
std::string FileDateText(const std::string& path);
