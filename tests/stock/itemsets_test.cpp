// Product sets and serial units without a window: the level rule, the
// line count, the saves, deletes, copies and renumbering, each all or
// nothing under a failing write and a killed process, and a new code
// checked again under the append lock against another process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <tuple>

#include "data/killed_writes.h"
#include "data/writescope.h"
#include "stock/bfreport.h"
#include "stock/cardrepair.h"
#include "stock/itemfiles.h"
#include "stock/itemsets.h"
#include "stock_fixture.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isfld.h"
#include "qvtable_issn.h"
#include "qvtable_issnit.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"

namespace qvtest {
namespace {

// Runs the saves, deletes, copies and renumbering of product sets and serial units against real
// table files, then reads the files back and compares the records. The add helpers fill the
// tables, goItem and goUnit make one record current, and the saves, deletes and renumbering act on
// that current record, so a test seeks before it calls. live() reads what is stored, while message
// boxes collect in messages until boxNumbers drains them. Failing writes are simulated through a
// hook, killed processes through shared helpers, and rival writers with fork. The last tests cover
// the balance forward report and the figures of a card line.
class ItemSetsTest : public StockFixture {
 protected:
  // The remark and serial tables are opened here on top of the stock ones. A table that does not
  // open ends the set-up at once, so no test goes on with a null table pointer.
  void SetUp() override {
    StockFixture::SetUp();
    setUpCompany();
    ASSERT_NE(UseARTRNRM(db), nullptr);
    ASSERT_NE(UseISSN(db), nullptr);
    ASSERT_NE(UseISSNIT(db), nullptr);
  }
  // Opens the same tables as SetUp from the files as they now are, without creating the company
  // again. Code that replaces files or changes company data calls this afterwards. The current
  // records are lost, so callers must seek again.
  void reopen() {
    CloseAllTables(&db);
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openStock();
    ASSERT_NE(UseARTRNRM(db), nullptr);
    ASSERT_NE(UseISSN(db), nullptr);
    ASSERT_NE(UseISSNIT(db), nullptr);
  }
  // The call succeeds whole; then, from the same files, its n-th write
  // fails for n = 1, 2 ... until it has fewer writes: each failure leaves
  // the tables as before, and the whole run gives the same result.
  void expectAllOrNothing(const FailingCall& c) {
    const std::string before = c.state();
    CloseAllTables(&db);
    // The files are copied only once the tables are closed, so the snapshot holds everything the
    // test has added and no open table changes a file while it is read.
    const auto files = snapshot(data());
    // Puts the starting files back before each run. The tables must be closed before the files are
    // overwritten and opened again after, or db would go on working with what it had read from the
    // old files.
    auto restore = [&] {
      CloseAllTables(&db);
      for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
      reopen();
    };
    // The successful run also starts from restored files, so its result can be compared with the
    // run that ends the loop below.
    restore();
    ASSERT_EQ(c.call(), 0);
    const std::string after = c.state();
    // A call that returned 0 without changing anything would pass every later comparison, so the
    // state has to differ here.
    ASSERT_NE(before, after);
    // Static storage lets the hook below read the number without capturing it, while the loop
    // changes it between runs.
    static int failAt = 0;
    // Only the stage before a change fails, and only for the write whose number equals failAt.
    // With failAt at 3, writes 1 and 2 go through and write 3 gets -1, so the call has two
    // finished changes to take back.
    SetWriteScopeTestHook(
        [](int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0; });
    // The result starts as a failure and the loop stops at 200, so a call that never gets through
    // is reported by the check on result instead of running for ever.
    int n = 1, result = -1;
    for (; n < 200; ++n) {
      SCOPED_TRACE(n);
      restore();
      failAt = n;
      result = c.call();
      if (result == 0) break;
      ASSERT_EQ(c.state(), before);
    }
    SetWriteScopeTestHook(nullptr);
    EXPECT_EQ(result, 0);
    // Asks for at least two writes, since one write alone proves nothing about undoing earlier
    // ones. A call with two writes fails at n = 1 and 2 and succeeds at n = 3, which passes; a
    // call with one write stops at n = 2 and does not.
    EXPECT_GT(n, 2);
    EXPECT_EQ(c.state(), after);
  }
  // Makes the item the current STMAS record. The key is padded to 20 characters to match the full
  // width of the code, so a short code cannot stop at a longer one that begins the same.
  void goItem(const std::string& code) {
    SelectSTMAS1(db);
    ASSERT_EQ(d4seek(db.STMAS_data, PadText(code, 20).c_str()), 0) << code;
  }
  // Makes the unit the current ISSN record. The serial number key is 15 characters wide, against
  // 20 for an item code.
  void goUnit(const std::string& number) {
    d4tagSelect(db.ISSN_data, d4tag(db.ISSN_data, "ISSN1"));
    ASSERT_EQ(d4seek(db.ISSN_data, PadText(number, 15).c_str()), 0) << number;
  }
  // The live records of a table as "field=value" of the named fields.
  std::multiset<std::string> live(const char* table, std::initializer_list<const char*> fields) {
    std::multiset<std::string> out;
    // The table is opened by its path, apart from db, so reading it does not move the record a
    // test has current there, and a field changed in db but not saved does not count as stored.
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // A deleted record stays in the file with a mark until the table is packed, so it has to be
      // passed over here.
      if (d4deleted(d)) continue;
      std::string row;
      bool first = true;
      for (const char* f : fields) {
        // Blanks are cut at both ends, so right-aligned numbers compare by their digits and an
        // empty field becomes an empty string. An item OLD with a blank NUMELEM therefore reads as
        // "OLD|".
        std::string v = f4str(d4field(d, f));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        row += (first ? "" : "|") + v;
        first = false;
      }
      // Equal rows are kept as separate entries, so a count of 1 also proves that a record was not
      // stored twice.
      out.insert(row);
    }
    return out;
  }
  // Adds a set whose NUMELEM already agrees with its lines. The components P1, P2 and so on are
  // named on the lines only and get no item records of their own.
  void addSet(const std::string& code, const std::string& level, int lines, int remarks) {
    addItem(code, "AVG", {{"STKTYP", "1"}, {"STKLEV", level}, {"NUMELEM", std::to_string(lines)}}, {});
    for (int i = 1; i <= lines; ++i) {
      const std::string part = "P" + std::to_string(i);
      append(db.STBOM_data, {{"PSTKCOD", code}, {"SEQNUM", std::to_string(i)}, {"STKCOD", part}, {"BOMQTY", "2"}});
    }
    // The key of a remark begins with the set code padded to 20 characters, followed by the number
    // of the remark.
    for (int i = 1; i <= remarks; ++i)
      append(db.ARTRNRM_data,
             {{"DOCNUM", PadText(code, 20) + std::to_string(i)}, {"REMARK", "line " + std::to_string(i)}});
  }
  void addUnit(const std::string& number, int lines, int remarks) {
    append(db.ISSN_data, {{"SERIAL", number}, {"M_NO", "M-" + number}, {"CUSCOD", "C0001"}});
    for (int i = 1; i <= lines; ++i)
      append(db.ISSNIT_data, {{"SERIAL", number}, {"SRVDAT", "202601" + std::string(i < 10 ? "0" : "") +
                                                                std::to_string(i)},
                              {"SRVDES", "service " + std::to_string(i)}});
    // The remark key of a unit is split over two fields: the first 12 of the 15 characters go to
    // DOCNUM, the other 3 to KEYTAIL with "@" and the remark number. SN-0001 has only 7
    // characters, so its KEYTAIL begins with three blanks before "@1".
    for (int i = 1; i <= remarks; ++i)
      append(db.ARTRNRM_data, {{"DOCNUM", PadText(number, 15).substr(0, 12)},
                               {"KEYTAIL", PadText(number, 15).substr(12) + "@" + std::to_string(i)}});
  }
  // Empties the list as it reads it, so each check sees only the boxes shown since the last one.
  std::vector<int> boxNumbers() {
    std::vector<int> out;
    for (const auto& b : messages.boxes) out.push_back(b.number);
    messages.boxes.clear();
    return out;
  }
};

// --- The set level rule ---------------------------------------------------------

TEST(SetLevel, AComponentIsOfALowerLevelAndNotTheSetItself) {
  // Levels compare as text: a blank is below "01", and "A1" is above "99" because letters sort
  // after digits. An equal level is refused, so two blank levels do not fit together, and a set is
  // refused inside itself even when the level given for the component is lower.
  const std::tuple<const char*, const char*, const char*, const char*, bool> cases[] = {
      {"SET", "02", "PART", "01", true},   {"SET", "02", "PART", "02", false}, {"SET", "02", "PART", "03", false},
      {"SET", "02", "SET", "01", false},   {"SET", "01", "PART", "  ", true},  {"SET", "  ", "PART", "  ", false},
      {"SET", "10", "PART", "09", true},   {"SET", "A1", "PART", "99", true},
  };
  for (const auto& [set, level, part, partLevel, allowed] : cases)
    EXPECT_EQ(SetComponentAllowed(set, level, part, partLevel), allowed) << set << level << part << partLevel;
}

TEST_F(ItemSetsTest, LinesOfAWrongLevelAndAChangedSetLevelAreRefused) {
  addItem("LOW", "AVG", {{"STKLEV", "01"}}, {});
  addItem("MID", "AVG", {{"STKTYP", "1"}, {"STKLEV", "02"}}, {});
  addItem("TOP", "AVG", {{"STKTYP", "1"}, {"STKLEV", "03"}}, {});
  append(db.STBOM_data, {{"PSTKCOD", "MID"}, {"SEQNUM", "  1"}, {"STKCOD", "LOW"}});
  append(db.STBOM_data, {{"PSTKCOD", "TOP"}, {"SEQNUM", "  1"}, {"STKCOD", "MID"}});
  // A line as the grid holds it before its save.
  for (const auto& [component, expected] :
       std::vector<std::pair<std::string, int>>{{"LOW", 0}, {"TOP", 2010}, {"MID", 2010}, {"NONE", 2101}}) {
    // The line exists only in the record buffer, with the component filled in and the set code
    // still blank, so the set and its level have to come from the arguments.
    d4blank(db.STBOM_data);
    f4assign(d4field(db.STBOM_data, "STKCOD"), component.c_str());
    // Against level 02, LOW at 01 passes. TOP at 03 is too high and MID is the set itself, both
    // giving 2010, while NONE has no item record and gives 2101.
    EXPECT_EQ(CheckSetLine(&db, PadText("MID", 20), "02"), expected) << component;
  }
  messages.boxes.clear();
  // MID may not go down to 01 (it holds LOW of 01) nor up to 03 (TOP holds it).
  for (const char* level : {"01", "03"}) {
    goItem("MID");
    f4assign(d4field(db.STMAS_data, "STKLEV"), level);
    // The last argument is the level before the edit, which the changed buffer no longer holds. A
    // refusal returns 1 and shows its reason as a box, and the stored level must still be 02.
    EXPECT_EQ(SaveProductSet(&db, false, "02"), 1) << level;
    EXPECT_EQ(boxNumbers(), std::vector<int>{2010});
    EXPECT_EQ(live("STMAS", {"STKCOD", "STKLEV"}).count("MID|02"), 1u);
  }
  goItem("TOP");
  // TOP may rise because its component MID stays lower at 02 and no other set holds TOP.
  f4assign(d4field(db.STMAS_data, "STKLEV"), "05");
  EXPECT_EQ(SaveProductSet(&db, false, "03"), 0);
  EXPECT_EQ(live("STMAS", {"STKCOD", "STKLEV"}).count("TOP|05"), 1u);
}

TEST_F(ItemSetsTest, ANewSetStartsFreshAndItsLineCountFollowsItsLiveLines) {
  addItem("OLD", "AVG", {{"STKTYP", "2"}, {"STKLEV", "02"}, {"QUCOD", "ST"}, {"NUMELEM", "4"}, {"TOTBAL", "7"},
                         {"LMOVDAT", "20260105"}, {"LSELLPR", "12"}, {"REMARK", "kept"}, {"SELLPR1", "99"}},
          {});
  goItem("OLD");
  // The new set starts from the record of OLD with only the code replaced, and saving it as new
  // leaves OLD itself on file for the steps below.
  f4assign(GetFldSTMAS(db)->stkcod, "NEW");
  ASSERT_EQ(SaveProductSet(&db, true, ""), 0);
  // Type, remark and selling price are carried over from OLD. The line count, balance, last
  // movement date and last selling price come out blank, and both PQUCOD and SQUCOD take the unit
  // ST with a PFACTOR of 1.
  EXPECT_EQ(live("STMAS", {"STKCOD", "STKTYP", "NUMELEM", "TOTBAL", "LMOVDAT", "LSELLPR", "REMARK", "SELLPR1",
                           "PQUCOD", "SQUCOD", "PFACTOR"})
                .count("NEW|2|||||kept|99.0000000|ST|ST|1.000000"),
            1u)
      << *live("STMAS", {"STKCOD", "STKTYP", "NUMELEM", "TOTBAL", "LMOVDAT", "LSELLPR", "REMARK", "SELLPR1",
                         "PQUCOD", "SQUCOD", "PFACTOR"})
              .begin();
  // Three live lines and one deleted: the count is 3; none leaves it blank.
  for (const char* seq : {"1", "2", "3", "4"})
    append(db.STBOM_data, {{"PSTKCOD", "NEW"}, {"SEQNUM", seq}, {"STKCOD", "OLD"}});
  // The last record of the table is the line just added with number 4. Marking it deleted leaves
  // three live lines out of four records, which tells a count of live lines from a count of
  // records or a highest number.
  d4go(db.STBOM_data, d4recCount(db.STBOM_data));
  d4delete(db.STBOM_data);
  d4write(db.STBOM_data, d4recNo(db.STBOM_data), 0);
  d4unlock(db.STBOM_data);
  goItem("NEW");
  ASSERT_EQ(StoreSetLineCount(&db), 0);
  EXPECT_EQ(live("STMAS", {"STKCOD", "NUMELEM"}).count("NEW|3"), 1u);
  // OLD appears on these lines only as a component and has none of its own, so its old count of 4
  // must be cleared.
  goItem("OLD");
  ASSERT_EQ(StoreSetLineCount(&db), 0);
  EXPECT_EQ(live("STMAS", {"STKCOD", "NUMELEM"}).count("OLD|"), 1u);
  // A code someone stored meanwhile is refused under the append lock.
  appendRecord(data() + "/STMAS.DBF", {{"STKCOD", "TAKEN"}, {"STKTYP", "1"}});
  // TAKEN was written straight to the file, not through db, as another process would do it. The
  // save must find it there, show box 4 and leave the one record alone.
  goItem("OLD");
  f4assign(GetFldSTMAS(db)->stkcod, "TAKEN");
  EXPECT_EQ(SaveProductSet(&db, true, ""), 1);
  EXPECT_EQ(boxNumbers(), std::vector<int>{4});
  EXPECT_EQ(live("STMAS", {"STKCOD"}).count("TAKEN"), 1u);
}

TEST_F(ItemSetsTest, ACopyTakesTheLinesAndRemarksOrNothing) {
  addSet("SRC", "02", 5, 2);
  // A second set shows that the copy takes only the lines and remarks of its source. It also
  // serves below as a code already on file.
  addSet("OTHER", "02", 1, 1);
  FailingCall c{[&] { return tablesState({"STMAS", "STBOM", "ARTRNRM"}); },
                [&] { return CopyProductSet(&db, "SRC", "DST"); }};
  expectAllOrNothing(c);
  EXPECT_EQ(live("STBOM", {"PSTKCOD"}).count("DST"), 5u);
  EXPECT_EQ(live("STBOM", {"PSTKCOD"}).count("SRC"), 5u);
  std::multiset<std::string> copied;
  // Both key fields are read, and only keys that begin with the new code are counted, so the
  // remarks of SRC and OTHER do not hide a missing copy.
  for (const std::string& key : live("ARTRNRM", {"DOCNUM", "KEYTAIL"}))
    if (key.rfind("DST", 0) == 0) copied.insert(key);
  EXPECT_EQ(copied.size(), 2u);
  EXPECT_EQ(live("STMAS", {"STKCOD", "STKTYP", "NUMELEM"}).count("DST|1|5"), 1u);
  // The new code on file, or the source missing: nothing copied.
  messages.boxes.clear();
  // The copy returns the number of the box it shows: 4 for a target code on file, 2101 for a
  // source that does not exist.
  EXPECT_EQ(CopyProductSet(&db, "SRC", "OTHER"), 4);
  EXPECT_EQ(CopyProductSet(&db, "NOSUCH", "NEW2"), 2101);
  EXPECT_EQ(boxNumbers(), (std::vector<int>{4, 2101}));
  EXPECT_EQ(live("STBOM", {"PSTKCOD"}).count("OTHER"), 1u);
}

TEST_F(ItemSetsTest, ADeletedSetTakesItsLinesAndRemarksOrNothing) {
  addSet("GONE", "02", 4, 2);
  addSet("KEPT", "02", 2, 1);
  FailingCall c{[&] { return tablesState({"STMAS", "STBOM", "ARTRNRM"}); },
                [&] {
                  // The seek belongs inside the call, because each run closes and opens the tables
                  // again and the delete works on the current record.
                  goItem("GONE");
                  return DeleteProductSet(&db);
                }};
  expectAllOrNothing(c);
  EXPECT_EQ(live("STMAS", {"STKCOD"}).count("GONE"), 0u);
  EXPECT_EQ(live("STBOM", {"PSTKCOD"}).count("GONE"), 0u);
  EXPECT_EQ(live("STBOM", {"PSTKCOD"}).count("KEPT"), 2u);
  // Of the three remarks only the one of KEPT may remain.
  EXPECT_EQ(live("ARTRNRM", {"REMARK"}).size(), 1u);
}

// --- Serial units ------------------------------------------------------------------

TEST_F(ItemSetsTest, RenumberingMovesTheServiceLinesAndRemarksOrNothing) {
  addUnit("SN-0001", 3, 2);
  // The second unit has a service line of its own, which must keep its number when the first unit
  // is renumbered.
  addUnit("SN-0002", 1, 0);
  FailingCall c{[&] { return tablesState({"ISSN", "ISSNIT", "ARTRNRM"}); },
                [&] {
                  goUnit("SN-0001");
                  return RenumberSerialUnit(&db, "SN-0100");
                }};
  expectAllOrNothing(c);
  // All three service lines carry the new number, and the equal entries show that none was lost or
  // doubled.
  EXPECT_EQ(live("ISSNIT", {"SERIAL"}), (std::multiset<std::string>{"SN-0002", "SN-0100", "SN-0100", "SN-0100"}));
  EXPECT_EQ(live("ARTRNRM", {"DOCNUM"}), (std::multiset<std::string>{"SN-0100", "SN-0100"}));
  EXPECT_EQ(live("ISSN", {"SERIAL"}), (std::multiset<std::string>{"SN-0002", "SN-0100"}));
  // A number on file is refused.
  messages.boxes.clear();
  goUnit("SN-0002");
  EXPECT_EQ(RenumberSerialUnit(&db, "SN-0100"), 4);
  EXPECT_EQ(boxNumbers(), std::vector<int>{4});
}

TEST_F(ItemSetsTest, ADeletedUnitTakesItsServiceLinesAndRemarksOrNothing) {
  addUnit("SN-0001", 3, 1);
  addUnit("SN-0002", 2, 0);
  FailingCall c{[&] { return tablesState({"ISSN", "ISSNIT", "ARTRNRM"}); },
                [&] {
                  goUnit("SN-0001");
                  return DeleteSerialUnit(&db);
                }};
  expectAllOrNothing(c);
  EXPECT_EQ(live("ISSNIT", {"SERIAL"}), (std::multiset<std::string>{"SN-0002", "SN-0002"}));
  EXPECT_EQ(live("ISSN", {"SERIAL"}), std::multiset<std::string>{"SN-0002"});
  // The other unit was added without remarks, so the remark table must be left with no live
  // record.
  EXPECT_TRUE(live("ARTRNRM", {"DOCNUM"}).empty());
}

TEST_F(ItemSetsTest, ApprovalAndThePrintStampAreWrittenOnTheUnit) {
  addUnit("SN-0001", 0, 0);
  goUnit("SN-0001");
  ASSERT_EQ(SetSerialApproval(&db, true, "BOSS", "20260310"), 0);
  EXPECT_EQ(live("ISSN", {"AUTHID", "APPROVE"}), std::multiset<std::string>{"BOSS|20260310"});
  // Withdrawing the approval blanks both the name and the date, whatever name and date are passed
  // with it.
  ASSERT_EQ(SetSerialApproval(&db, false, "BOSS", "20260311"), 0);
  EXPECT_EQ(live("ISSN", {"AUTHID", "APPROVE"}), std::multiset<std::string>{"|"});
  // Stamping twice shows that the print count adds up, from blank to 2, while name, date and time
  // are simply overwritten.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(StampSerialPrint(&db, "CLERK", "20260312", "10:11:12"), 0);
  EXPECT_EQ(live("ISSN", {"USERPRN", "PRNDAT", "PRNCNT", "PRNTIM"}),
            std::multiset<std::string>{"CLERK|20260312|2|10:11:12"});
}

// A process killed at any write of a copy or a renumbering: the next
// opening puts back what it had written.
TEST_F(ItemSetsTest, AKilledCopyOrRenumberingLeavesTheTablesAsBefore) {
  addSet("SRC", "02", 9, 3);
  addUnit("SN-0001", 9, 3);
  CloseAllTables(&db);
  FailingCall copy{[&] { return tablesState({"STMAS", "STBOM", "ARTRNRM"}); },
                   [&] {
                     // The tables opened by SetUp were closed above, so the call opens the remark
                     // table itself before it copies.
                     UseARTRNRM(db);
                     return CopyProductSet(&db, "SRC", "DST");
                   }};
  expectKilledWritesPutBack(copy, 1);
  FailingCall renumber{[&] { return tablesState({"ISSN", "ISSNIT", "ARTRNRM"}); },
                       [&] {
                         // The remark and serial tables are opened before the seek, since goUnit
                         // needs ISSN open and the renumbering also changes the other two.
                         UseARTRNRM(db);
                         UseISSNIT(db);
                         UseISSN(db);
                         goUnit("SN-0001");
                         return RenumberSerialUnit(&db, "SN-0100");
                       }};
  expectKilledWritesPutBack(renumber, 1);
}

// A process killed at any write of a set's or a serial unit's delete: the
// next opening finds the tables as before.
TEST_F(ItemSetsTest, AKilledSetOrUnitDeleteLeavesTheTablesAsBefore) {
  addSet("GONE", "02", 4, 2);
  addUnit("SN-0001", 3, 1);
  CloseAllTables(&db);
  // Hides the fixture's own reopen within this test. It opens the stock, remark and serial tables
  // but neither closes tables nor opens the company data.
  auto reopen = [&] {
    openStock();
    UseARTRNRM(db);
    UseISSNIT(db);
    UseISSN(db);
  };
  SCOPED_TRACE("a set");
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, [&] { return tablesState({"STMAS", "STBOM", "ARTRNRM"}); }, reopen,
                                        [&] {
                                          goItem("GONE");
                                          // The delete returns 0 on success, so the result is
                                          // turned round: 1 reports a completed delete and 0 a
                                          // failed one.
                                          return DeleteProductSet(&db) == 0 ? 1 : 0;
                                        },
                                        5);
  SCOPED_TRACE("a serial unit");
  ExpectKilledAtEveryWriteBeforeOrAfter(*this, [&] { return tablesState({"ISSN", "ISSNIT", "ARTRNRM"}); }, reopen,
                                        [&] {
                                          goUnit("SN-0001");
                                          return DeleteSerialUnit(&db) == 0 ? 1 : 0;
                                        },
                                        4);
}

// Two processes add one item code, one set code and one product number at
// once: each is stored once (an item with one main location), the other
// refused.
TEST_F(ItemSetsTest, TwoProcessesAddingOneCodeStoreItOnce) {
  addItem("TEMPLATE", "AVG", {{"STKTYP", "1"}, {"STKLEV", "02"}}, {});
  addItem("PLAIN", "AVG", {}, {});
  addUnit("SN-0001", 0, 0);
  // Everything is closed before the fork, because children would otherwise inherit the same open
  // files and share their positions. Each child opens the tables for itself, so the two compete as
  // separate processes.
  CloseAllTables(&db);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves only through _exit, so it never returns into the test runner or runs the
    // parent's exit handlers. Codes 5 to 8 mark a step that could not be prepared; otherwise the
    // code is the number of records stored, at most 60, which fits an exit status.
    if (pid == 0) {
      if (OpenCompanyData(&db) != 0) _exit(5);
      openStock();
      UseISSN(db);
      UseARTRNRM(db);
      int stored = 0;
      for (int round = 0; round < 20; ++round) {
        const std::string code = "SET" + std::to_string(round);
        SelectSTMAS1(db);
        // The template is sought again in every round, because the code of the current record was
        // replaced and saved in the round before.
        if (d4seek(db.STMAS_data, PadText("TEMPLATE", 20).c_str()) != 0) _exit(6);
        f4assign(GetFldSTMAS(db)->stkcod, code.c_str());
        if (SaveProductSet(&db, true, "") == 0) ++stored;
        d4tagSelect(db.ISSN_data, d4tag(db.ISSN_data, "ISSN1"));
        if (d4seek(db.ISSN_data, PadText("SN-0001", 15).c_str()) != 0) _exit(7);
        // Rounds 0 to 19 give SN-10 to SN-119, all different from each other and from the template
        // SN-0001.
        f4assign(d4field(db.ISSN_data, "SERIAL"), ("SN-1" + std::to_string(round)).c_str());
        if (SaveSerialUnit(&db, true) == 0) ++stored;
        SelectSTMAS1(db);
        if (d4seek(db.STMAS_data, PadText("PLAIN", 20).c_str()) != 0) _exit(8);
        f4assign(GetFldSTMAS(db)->stkcod, ("ITM" + std::to_string(round)).c_str());
        if (SaveStockItem(&db, true, 0, 0) == 0) ++stored;
      }
      _exit(stored);
    }
    children.push_back(pid);
  }
  int total = 0;
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that crashed has no exit code to add, so it must have ended by itself before its
    // status is counted.
    ASSERT_TRUE(WIFEXITED(status));
    total += WEXITSTATUS(status);
  }
  // Twenty rounds of three records make 60 successful saves for both children together, however
  // the wins are shared between them.
  EXPECT_EQ(total, 60);
  reopen();
  const auto sets = live("STMAS", {"STKCOD"});
  const auto units = live("ISSN", {"SERIAL"});
  const auto locations = live("STLOC", {"STKCOD", "LOCCOD"});
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(sets.count("ITM" + std::to_string(round)), 1u) << round;
    // An item save also creates its main location 01, and the refused process must not have added
    // a second one.
    EXPECT_EQ(locations.count("ITM" + std::to_string(round) + "|01"), 1u) << round;
    EXPECT_EQ(sets.count("SET" + std::to_string(round)), 1u) << round;
    EXPECT_EQ(units.count("SN-1" + std::to_string(round)), 1u) << round;
  }
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// The check balance forward report prints the stock items of the range
// whose opening disagrees with their locations, and only those.
TEST_F(ItemSetsTest, TheBalanceForwardReportListsOnlyTheItemsOutOfOrder) {
  // The language directory and report paths are set outside the fixture; the language directory is
  // set back to null at the end of the test.
  SetLanguageDir((std::string(QV_SOURCE_DIR) + "/resources/lang/ENG").c_str());
  SetReportPathVariables(data(), data());
  // GOOD agrees with its location at 4 and 40. BAD has 5 and 50 against 3 and 30, so it alone must
  // be printed.
  addItem("GOOD", "AVG", {{"OPNBAL", "4"}, {"OPNVAL", "40"}}, {});
  append(db.STLOC_data, {{"STKCOD", "GOOD"}, {"LOCCOD", "01"}, {"OPNBAL", "4"}, {"OPNVAL", "40"}});
  addItem("BAD", "AVG", {{"OPNBAL", "5"}, {"OPNVAL", "50"}}, {});
  append(db.STLOC_data, {{"STKCOD", "BAD"}, {"LOCCOD", "01"}, {"OPNBAL", "3"}, {"OPNVAL", "30"}});
  // SET has an opening balance and no location, but its STKTYP is 1, so the report leaves it out.
  // ZZZ also lacks a location and is left out only because it lies beyond the range A to Y.
  addItem("SET", "AVG", {{"STKTYP", "1"}, {"OPNBAL", "9"}}, {});
  addItem("ZZZ", "AVG", {{"OPNBAL", "7"}}, {});
  ASSERT_NE(UseISFLD(db), nullptr);
  // The report takes its range from the first ISFLD record, so one is added if the table is empty.
  if (d4recCount(db.ISFLD_data) == 0) append(db.ISFLD_data, {});
  d4go(db.ISFLD_data, 1);
  f4assign(d4field(db.ISFLD_data, "STKCOD1"), "A");
  f4assign(d4field(db.ISFLD_data, "STKCOD2"), "Y");
  d4write(db.ISFLD_data, 1, 0);
  for (bool byLocation : {false, true}) {
    SCOPED_TRACE(byLocation);
    const std::string out = data() + "/bfcheck.txt";
    if (byLocation) {
      // The company setting is changed in its file while all tables are closed, and the reopening
      // then reads it. The check of costByLocation makes sure that the second pass really runs by
      // location.
      CloseAllTables(&db);
      {
        Writer w;
        DATA4* company = w.open(data() + "/ISINFO.DBF");
        ASSERT_EQ(d4go(company, 1), 0);
        f4assign(d4field(company, "LOC_COST"), "Y");
        ASSERT_EQ(d4write(company, 1, 0), 0);
      }
      reopen();
    }
    ASSERT_EQ(Company().costByLocation, byLocation);
    ASSERT_EQ(PrintBalanceForwardCheck(&db, nullptr, nullptr, out), 0);
    std::ifstream in(out);
    const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(printed.find("BAD"), std::string::npos) << printed;
    // The whole printed text is searched, headings included, so these words may not appear
    // anywhere in the form.
    for (const char* absent : {"GOOD", "SET", "ZZZ"}) EXPECT_EQ(printed.find(absent), std::string::npos) << absent;
    // The form by location prints its expected file (QV_STOCK_EXPECTED_DUMP=DIR writes it there).
    if (!byLocation) continue;
    // The output is written before the comparison, which still runs against the file in the source
    // tree.
    if (const char* dump = std::getenv("QV_STOCK_EXPECTED_DUMP"))
      std::ofstream(std::string(dump) + "/stopn.rwt.eng.txt", std::ios::binary) << printed;
    std::ifstream file(std::string(QV_SOURCE_DIR) + "/tests/stock/expected/stopn.rwt.eng.txt", std::ios::binary);
    EXPECT_EQ(printed, std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
  }
  SetLanguageDir(nullptr);
}

}  // namespace
}  // namespace qvtest

namespace qvtest {
namespace {

// A card line corrected by hand takes its figures from its stock quantity
// and value, by movement code.
TEST_F(ItemSetsTest, ACardLineTakesItsFiguresFromItsStockQuantityAndValue) {
  struct Case {
    // The code chooses the rule and the numbers are the expected fields; the inputs are the same
    // for every case and are set in the loop.
    const char* code;
    bool adding;
    // running quantity and value, line quantity, value, unit price, net value
    double remqty, remval, trnqty, trnval, unitpr, netval;
  } cases[] = {
      {"1", true, 5, 50, 4, 40, 10, 0},  // incoming: the running figures follow
      {"0", true, 5, 50, 4, 40, 10, 0},
      {"6", true, 0, 0, 4, 40, 10, 0},   // an issue carries no running figures
      {"2", true, 4, 40, 4, 40, 15, 60}, // a return: net from the posted amount
      {"9", true, 0, 0, 4, 0, 15, 60},
      {"3", false, 5, 50, 0, 0, 0, 0},   // editing: only the running figures
      {"6", false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + (c.adding ? " adding" : " editing"));
    d4blank(db.STCRD_data);
    STCRD_FLD* f = GetFldSTCRD(db);
    f4assign(f->posopr, c.code);
    // With 4 pieces worth 40, a returned 1 worth 10 and a posted amount of 60, codes 0, 1 and 3
    // give running figures of 5 and 50. When adding, codes 0, 1 and 6 take the unit price 40 / 4 =
    // 10, while codes 2 and 9 take 60 / 4 = 15 with 60 as net value.
    f4assignDouble(f->xtrnqty, 4);
    f4assignDouble(f->xtrnval, 40);
    f4assignDouble(f->retqty, 1);
    f4assignDouble(f->retval, 10);
    f4assignDouble(f->postamt, 60);
    // The record was blanked first, so a zero expected in an editing case means that the field was
    // not filled in.
    SetCardLineFigures(&db, c.adding, "PC");
    EXPECT_DOUBLE_EQ(f4double(f->remqty), c.remqty);
    EXPECT_DOUBLE_EQ(f4double(f->remval), c.remval);
    EXPECT_DOUBLE_EQ(f4double(f->trnqty), c.trnqty);
    EXPECT_DOUBLE_EQ(f4double(f->trnval), c.trnval);
    EXPECT_DOUBLE_EQ(f4double(f->unitpr), c.unitpr);
    EXPECT_DOUBLE_EQ(f4double(f->netval), c.netval);
    if (c.adding) {
      // f4ptr points into the record buffer, where a field has no end mark, so the length of 2
      // must be given. The factor is 1 because the line is entered in the stock unit passed in.
      EXPECT_EQ(std::string(f4ptr(f->tqucod), 2), "PC");
      EXPECT_DOUBLE_EQ(f4double(f->tfactor), 1);
    }
  }
}

}  // namespace
}  // namespace qvtest
