// A small item table behind a form with a browse list, for the tests of a
// form's browse commands: the screen "TSTNAV" (tag CODE, list NAVSL), its
// lookup and the table TSTNAV (CODE, NAME, AMT; tags CODE and NAME).
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "engine/xbase.h"

namespace navtest {

struct NavRow {
  const char* code;
  const char* name;
  const char* amt;
};

// Writes the screen and its lookup library into the language folder and the
// rows into a new table in the data folder; false when the table cannot be
// made.
inline bool WriteNavFixture(const std::string& langDir, const std::string& dataDir, const std::vector<NavRow>& rows) {
  std::ofstream(langDir + "/TSTNAV.SCN", std::ios::binary)
      << "[General]\nTag=CODE\nConfirmToSave=N\nList=NAVSL,CODE\n[Field]\nCODE,,,1,,,,,,Code\nNAME,,,1,,,,,,Name\n";
  std::ofstream(langDir + "/RIVOZUVE.LU", std::ios::binary)
      << "[NAVSL]\nControl=TSTNAV,10\nTag=CODE,,1,U,6,NAME,,2\nTitle=Items\nField\nCode,CODE,0\nName,NAME,0\n";
  CODE4 cb{};
  code4init(&cb, nullptr, kEngineVersion, kCode4Size);
  static const FIELD4INFO fields[] = {
      {"CODE", 'C', 6, 0, 0}, {"NAME", 'C', 20, 0, 0}, {"AMT", 'N', 10, 2, 0}, {nullptr, 0, 0, 0, 0}};
  static const TAG4INFO tags[] = {
      {"CODE", "CODE", nullptr, 0, 0}, {"NAME", "NAME", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* d = d4create(&cb, (dataDir + "/TSTNAV").c_str(), fields, tags);
  bool ok = d != nullptr;
  for (const NavRow& r : rows) {
    if (!ok) break;
    d4blank(d);
    f4assign(d4field(d, "CODE"), r.code);
    f4assign(d4field(d, "NAME"), r.name);
    f4assign(d4field(d, "AMT"), r.amt);
    ok = d4append(d) == 0;
  }
  if (d != nullptr) d4close(d);
  code4initUndo(&cb);
  return ok;
}

}  // namespace navtest
