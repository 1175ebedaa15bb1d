// The table converter: an old table of fewer (and other) fields brought into
// the program's table by name, for each kind of row; the row's steps; a
// missing old table and a row without a target.
#include "maintenance/convtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "payables/ap_fixture.h"
#include "qvtable_apmas.h"
#include "qvtable_glacc.h"
#include "qvtable_gltpl.h"
#include "qvtable_isinfo.h"
#include "qvtable_istab.h"
namespace qvtest {
namespace {

namespace fs = std::filesystem;

// Exercises ConvertTable by creating a small source table in an OLDDOS folder inside the company's
// data, running one ConvertRow and reading the target back as text. oldTable() writes through an
// engine session of its own, convert() runs the row on db and closes its tables, and rows() then
// opens the target afresh. The second member of a row selects the kind: 0 replaces the contents, 1
// writes onto the existing record, 2 merges by key. Steps given as function pointers can refuse
// one record or the whole row.
class ConvertTableTest : public ApFixture {
 public:
  void SetUp() override {
    ApFixture::SetUp();
    setUpLedgerCompany(false, false);
    old = data() + "/OLDDOS";
    fs::create_directories(old);
    CloseAllTables(&db);
    messages.boxes.clear();
  }
  // An old table (lower-case file name, as DOS left them) with fields and
  // rows of values; a row whose first value is "*" is marked deleted.
  void oldTable(const char* name, std::vector<FIELD4INFO> fields, const std::vector<std::vector<std::string>>& rows) {
    // d4create reads the field list up to a null name, so the end mark is added here and callers
    // pass just the real fields.
    fields.push_back({nullptr, 0, 0, 0, 0});
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    // With safety off, d4create may replace a file of the same name.
    cb.safety = 0;
    DATA4* d = d4create(&cb, (old + "/" + name + ".dbf").c_str(), fields.data(), nullptr);
    ASSERT_NE(d, nullptr);
    for (const auto& row : rows) {
      d4blank(d);
      const bool deleted = !row.empty() && row[0] == "*";
      // d4fieldJ counts from 1. In a plain row value 0 goes to field 1; in a row starting with "*"
      // the mark itself is skipped, so in {"*", "Deleted", "S9"} value 1 goes to field 1 and value
      // 2 to field 2.
      for (size_t j = deleted ? 1 : 0; j < row.size(); ++j) f4assign(d4fieldJ(d, static_cast<int>(j + (deleted ? 0 : 1))), row[j].c_str());
      ASSERT_EQ(d4append(d), 0);
      if (deleted) {
        // The appended record is still the current one, so it can be marked and written back in
        // place.
        d4delete(d);
        d4write(d, d4recNo(d), 0);
      }
    }
    // Closes the new table along with its session, so the file is complete before convert() opens
    // it.
    code4initUndo(&cb);
  }
  std::vector<std::string> rows(const char* table, std::initializer_list<const char*> fields) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    std::vector<std::string> out;
    for (long r = 1; r <= d4recCount(d); ++r) {
      if (d4go(d, r) != 0 || d4deleted(d)) continue;
      std::string line;
      for (const char* f : fields) {
        // f4str returns the field at full width, so trailing blanks are cut to let "S1" compare
        // equal whatever the field's length.
        std::string v = f4str(d4field(d, f));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        line += (line.empty() ? "" : "|") + v;
      }
      out.push_back(line);
    }
    return out;
  }
  int convert(const ConvertRow& row) {
    const int rc = ConvertTable(&db, row, old, nullptr);
    CloseAllTables(&db);
    return rc;
  }
  std::string old;
};

// Works on the target record after the fields were copied, and 0 lets the record through. SUPTYP
// is not in the old table, so "ZZ" in the result can come from nowhere else.
int MarkSupplierType(CQVData*, DATA4*, DATA4* target) {
  f4assign(d4field(target, "SUPTYP"), "ZZ");
  return 0;
}
// Looks at the old record and returns 1 for a code starting with "S2", which leaves that record
// out without ending the row.
int SkipS2(CQVData*, DATA4* old, DATA4*) { return std::string(f4str(d4field(old, "SUPCOD"))).rfind("S2", 0) == 0; }

TEST_F(ConvertTableTest, KindZeroEmptiesTheTargetAndCopiesFieldsByName) {
  // This record must be missing from the results, which proves that kind 0 empties the table
  // first.
  appendRecord(data() + "/APMAS.DBF", {{"SUPCOD", "OLDONE"}, {"SUPNAM", "Gone"}});
  // NOTHERE is a field the target is not expected to have; it must be passed over without stopping
  // the row. The second row is marked deleted and must not arrive.
  oldTable("apmas", {{"SUPNAM", 'C', 40, 0, 0}, {"SUPCOD", 'C', 10, 0, 0}, {"NOTHERE", 'C', 5, 0, 0}, {"CRLINE", 'N', 10, 0, 0}},
           {{"Siam Supply", "S1", "x", "1500"}, {"*", "Deleted", "S9", "", "0"}, {"Thai Steel", "S2", "y", "20"}});
  const struct {
    const char* name;
    ConvertRecordStep step;
    std::vector<std::string> expected;
  } cases[] = {
      {"plain", nullptr, {"S1|Siam Supply||1500", "S2|Thai Steel||20"}},
      {"a record step changes the record", &MarkSupplierType, {"S1|Siam Supply|ZZ|1500", "S2|Thai Steel|ZZ|20"}},
      {"a record step's refusal skips it", &SkipS2, {"S1|Siam Supply||1500"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The members are the table name, the kind, the opener, a step before the row, a step per
    // record, one left null in these tests, and the key expression. The target is filled again in
    // each case, so records left from the case before would show up as extra lines.
    ConvertRow row{"APMAS", 0, &UseAPMAS, nullptr, c.step, nullptr, nullptr};
    ASSERT_EQ(convert(row), 0);
    std::vector<std::string> got = rows("APMAS", {"SUPCOD", "SUPNAM", "SUPTYP", "CRLINE"});
    for (std::string& g : got) {
      // CRLINE as a plain number.
      const size_t bar = g.rfind('|');
      // The text of CRLINE depends on the target field's decimals, so the part after the last bar
      // is read as a number and written again: "1500.00" and "1500" both end as 1500.
      g = g.substr(0, bar + 1) + std::to_string(static_cast<long>(std::stod(g.substr(bar + 1))));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ConvertTableTest, KindOneCopiesOntoTheSameRecordAndKeepsFieldsTheOldTableLacks) {
  {
    Writer w;
    DATA4* info = w.open(data() + "/ISINFO.DBF");
    d4top(info);
    // The old table below has no ENGNAM, so this value shows whether the conversion blanks fields
    // it has no source for.
    f4assign(d4field(info, "ENGNAM"), "Kept English");
    d4write(info, 1, 0);
  }
  oldTable("isinfo", {{"THINAM", 'C', 50, 0, 0}}, {{"Old Thai Name"}});
  ConvertRow row{"ISINFO", 1, &UseISINFO, nullptr, nullptr, nullptr, nullptr};
  ASSERT_EQ(convert(row), 0);
  EXPECT_EQ(rows("ISINFO", {"THINAM", "ENGNAM"}), std::vector<std::string>{"Old Thai Name|Kept English"});
}

TEST_F(ConvertTableTest, KindTwoMergesByKey) {
  // Counted before the test adds its own record. The expected before + 2 is therefore AA from the
  // test and BB from the conversion; the second AA and the row with a blank key add nothing.
  const long before = static_cast<long>(rows("ISTAB", {"TABTYP"}).size());
  appendRecord(data() + "/ISTAB.DBF", {{"TABTYP", "22"}, {"TYPCOD", "AA"}, {"SHORTNAM", "Existing"}});
  oldTable("istab", {{"TABTYP", 'C', 2, 0, 0}, {"TYPCOD", 'C', 4, 0, 0}, {"SHORTNAM", 'C', 20, 0, 0}},
           {{"22", "AA", "From DOS"}, {"22", "BB", "New one"}, {"", "", "No key"}});
  // Merging looks records up by key, so this row gives an opener that selects an order and the
  // matching expression over both key fields.
  ConvertRow row{"ISTAB", 2, &SelectISTAB1, nullptr, nullptr, nullptr, "TABTYP+TYPCOD"};
  ASSERT_EQ(convert(row), 0);
  std::vector<std::string> all = rows("ISTAB", {"TABTYP", "TYPCOD", "SHORTNAM"});
  EXPECT_EQ(static_cast<long>(all.size()), before + 2) << "one appended, the existing key not duplicated, no empty key";
  EXPECT_NE(std::find(all.begin(), all.end(), "22|AA|Existing"), all.end()) << "a found record keeps its values";
  EXPECT_NE(std::find(all.begin(), all.end(), "22|BB|New one"), all.end());
}

TEST_F(ConvertTableTest, AMissingOldTableOrTargetStopsTheRow) {
  // No gltpl file was put into OLDDOS, and that is enough to stop the row.
  ConvertRow missing{"GLTPL", 0, &UseGLTPL, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(convert(missing), kMsgOldTableMissing);
  oldTable("glacc", {{"ACCNUM", 'C', 12, 0, 0}}, {{"1000"}});
  // The old table exists this time, so the null opener is the reason for the refusal.
  ConvertRow noOpener{"GLACC", 0, nullptr, nullptr, nullptr, nullptr, nullptr};
  EXPECT_EQ(convert(noOpener), kMsgNoOpener);
  // The step's own code, 77, comes back unchanged as the result. It runs before kind 0 empties the
  // target, otherwise the accounts compared below would be gone.
  ConvertRow refused{"GLACC", 0, &UseGLACC, [](CQVData*, DATA4*) { return 77; }, nullptr, nullptr, nullptr};
  const auto kept = rows("GLACC", {"ACCNUM"});
  EXPECT_EQ(convert(refused), 77);
  EXPECT_EQ(rows("GLACC", {"ACCNUM"}), kept) << "a refusing pre-step leaves the table alone";
}

}  // namespace
}  // namespace qvtest
