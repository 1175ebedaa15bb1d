// A company whose chart of accounts a test writes account by account, and
// readers that check the tree's rules on the stored table through an engine
// of their own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/company_fixture.h"
#include "ledger/glacc.h"
#include "qvtable_glacc.h"

namespace qvtest {

struct StoredAccount {
  std::string number, parent;
  int level = 0;
  char group = ' ', type = ' ', side = ' ', useDep = ' ';
};

class ChartFixture : public CompanyFixture {
 public:
  void SetUp() override {
    CompanyFixture::SetUp();
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/IS.TXT", program + "/THAI/IS.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/LIB.TXT", program + "/THAI/LIB.TXT",
                               std::filesystem::copy_options::overwrite_existing);
    writeCompany();
  }

  // An account with its level, group and side from its parent (written
  // before it); group is used at the top.
  void account(const std::string& number, const std::string& parent, bool summary, char group = '1',
               const char* useDep = "") {
    int level = 1;
    char g = group;
    if (!parent.empty()) {
      const StoredAccount& p = written_.at(parent);
      level = p.level + 1;
      g = p.group;
    }
    StoredAccount a{number, parent, level, g, summary ? '1' : '0', BalanceSideOfGroup(g), useDep[0]};
    written_[number] = a;
    appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", number},
                                          {"PARENT", parent},
                                          {"LEVEL", std::to_string(level)},
                                          {"GROUP", std::string(1, g)},
                                          {"ACCTYP", summary ? "1" : "0"},
                                          {"NATURE", std::string(1, a.side)},
                                          {"USEDEP", useDep}});
  }

  // The live accounts as stored, by trimmed number.
  std::map<std::string, StoredAccount> chart() {
    std::map<std::string, StoredAccount> out;
    Writer w;
    DATA4* d = w.open(data() + "/GLACC.DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      StoredAccount a;
      a.number = Trim(f4str(d4field(d, "ACCNUM")));
      a.parent = Trim(f4str(d4field(d, "PARENT")));
      a.level = static_cast<int>(f4long(d4field(d, "LEVEL")));
      a.group = f4str(d4field(d, "GROUP"))[0];
      a.type = f4str(d4field(d, "ACCTYP"))[0];
      a.side = f4str(d4field(d, "NATURE"))[0];
      a.useDep = f4str(d4field(d, "USEDEP"))[0];
      out[a.number] = a;
    }
    return out;
  }

  // The tree's rules over the whole stored chart; empty when they hold.
  std::string treeFaults() {
    const auto c = chart();
    std::string faults;
    for (const auto& [n, a] : c) {
      if (a.parent.empty()) {
        if (a.level != 1) faults += n + " top level " + std::to_string(a.level) + "; ";
        if (a.side != BalanceSideOfGroup(a.group)) faults += n + " side; ";
        continue;
      }
      auto p = c.find(a.parent);
      if (p == c.end()) {
        faults += n + " parent missing; ";
        continue;
      }
      if (p->second.type != '1') faults += n + " parent not summary; ";
      if (a.level != p->second.level + 1) faults += n + " level; ";
      if (a.level > 9) faults += n + " deeper than 9; ";
      if (a.group != p->second.group || a.side != p->second.side) faults += n + " group or side; ";
    }
    return faults;
  }

  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // The chart opened in the fixture's form database.
  void openChart() { ASSERT_NE(UseGLACC(db), nullptr); }

  std::map<std::string, StoredAccount> written_;
};

}  // namespace qvtest
