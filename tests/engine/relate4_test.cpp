// Relations: slaves positioned from their master, chains of them, walks
// over composite rows with queries and sorts, the key-range shortcut of
// queries, and freeing trees whatever their tables became.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/relate4.h"
#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;

using Rows = std::vector<std::vector<const char*>>;
// Only the end entry; table() takes an empty first name to mean a table without an index.
const TAG4INFO kNoTags[] = {{nullptr, nullptr, nullptr, 0, 0}};

class RelateTest : public EngineTest {
 protected:
  // A table with the given records, one text per field in field order.
  DATA4* table(const char* name, const FIELD4INFO* fields, const TAG4INFO* tags, const Rows& rows) {
    // The file name also serves as the alias by which queries and code4data find the table.
    DATA4* d = d4create(&cb, dir.file(name).c_str(), fields, tags[0].name ? tags : nullptr);
    if (d == nullptr) return nullptr;
    for (const auto& row : rows) {
      // A row may give fewer texts than there are fields; the remaining ones stay blank.
      d4blank(d);
      // d4fieldJ counts fields from 1.
      for (size_t j = 0; j < row.size(); ++j) f4assign(d4fieldJ(d, static_cast<int>(j) + 1), row[j]);
      if (d4write(d, 0, 0) != 0) return nullptr;
    }
    return d;
  }

  static std::string text(DATA4* d, const char* field) {
    std::string s = f4str(d4field(d, field));
    // For an all-blank text the search gives npos, and npos + 1 wraps to 0, so everything is
    // erased. The next line then finds an empty text and has nothing left to remove.
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
    return s;
  }

  // Master field and slave record (or "-" when blank) of the current row.
  static std::string row(DATA4* master, const char* field, DATA4* slave) {
    // The first row of the scan case becomes "B2", master code B with slave record 2, and a
    // missing slave gives "C-". The tests compare whole walks in this notation.
    std::string s = text(master, field);
    if (d4eof(slave)) return s + "-";
    return s + std::to_string(d4recNo(slave));
  }

  // Every row forward; "!" when the walk stops on a terminate slave.
  static std::string walk(RELATE4* top, DATA4* master, const char* field, DATA4* slave) {
    // Rows are joined by single spaces, which lets callers work out the number of rows from the
    // spaces. Any end other than a terminate must be r4eof.
    std::string out;
    int rc = relate4top(top);
    for (; rc == 0; rc = relate4skip(top, 1)) out += (out.empty() ? "" : " ") + row(master, field, slave);
    if (rc == relate4terminate) out += out.empty() ? "!" : " !";
    else EXPECT_EQ(rc, r4eof);
    return out;
  }

  // Each row is put in front of the earlier ones, so a correct walk back gives the same text as
  // walk(). It ends with r4bof, except that an empty relation already gives r4eof from
  // relate4bottom.
  static std::string walkBack(RELATE4* top, DATA4* master, const char* field, DATA4* slave) {
    std::string out;
    int rc = relate4bottom(top);
    for (; rc == 0; rc = relate4skip(top, -1)) out = row(master, field, slave) + (out.empty() ? "" : " ") + out;
    EXPECT_EQ(rc, out.empty() ? r4eof : r4bof);
    return out;
  }

  // Gives one number for each composite row, so with a scan slave a master record appears as often
  // as it has matches.
  static std::vector<long> masterRecs(RELATE4* top, DATA4* master) {
    std::vector<long> recs;
    for (int rc = relate4top(top); rc == 0; rc = relate4skip(top, 1)) recs.push_back(d4recNo(master));
    return recs;
  }
};

const FIELD4INFO kCodeFields[] = {{"CODE", 'C', 4, 0, 0}, {"QTY", 'N', 5, 1, 0}, {nullptr, 0, 0, 0, 0}};
const TAG4INFO kCodeTag[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

TEST_F(RelateTest, SlaveMatchingFollowsTypeAndAction) {
  // B has two matches, C has none but a later key follows it, D has one, and E lies past the last
  // key. These four separate the exact, scan and approximate types.
  DATA4* master = table("ORD", kCodeFields, kNoTags, {{"B"}, {"C"}, {"D"}, {"E"}});
  // In tag order: B (2), B (3), D (1).
  DATA4* slave = table("LIN", kCodeFields, kCodeTag, {{"D"}, {"B"}, {"B"}});
  ASSERT_TRUE(master && slave);
  // An approximate match takes the next key in tag order: C lands on D, record 1, while E has no
  // key after it and counts as missing.
  struct Case {
    int type;
    int action;
    const char* rows;            // the walk
    const char* slaveRecs;       // relate4doAll on master records 1..4
    std::vector<int> doAllCodes;
  } cases[] = {
      {relate4exact, relate4blank, "B2 C- D1 E-", "2-1-", {0, 0, 0, 0}},
      {relate4scan, relate4blank, "B2 B3 C- D1 E-", "2-1-", {0, 0, 0, 0}},
      {relate4approx, relate4blank, "B2 C1 D1 E-", "211-", {0, 0, 0, 0}},
      {relate4exact, relate4skipRec, "B2 D1", "2-1-", {0, relate4skipRec, 0, relate4skipRec}},
      {relate4scan, relate4skipRec, "B2 B3 D1", "2-1-", {0, relate4skipRec, 0, relate4skipRec}},
      {relate4approx, relate4skipRec, "B2 C1 D1", "211-", {0, 0, 0, relate4skipRec}},
      {relate4exact, relate4terminate, "B2 !", "2-1-", {0, relate4terminate, 0, relate4terminate}},
      {relate4scan, relate4terminate, "B2 B3 !", "2-1-", {0, relate4terminate, 0, relate4terminate}},
      {relate4approx, relate4terminate, "B2 C1 D1 !", "211-", {0, 0, 0, relate4terminate}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.action));
    // Every case builds a fresh tree, so no setting carries over. Freeing it with 0 at the end
    // keeps both tables open for the next case.
    RELATE4* top = relate4init(master);
    RELATE4* node = relate4createSlave(top, slave, "CODE", d4tag(slave, "CODE"));
    ASSERT_NE(node, nullptr);
    // The setters return the previous value, which shows the defaults of a new slave.
    EXPECT_EQ(relate4type(node, c.type), relate4exact);  // the default
    EXPECT_EQ(relate4errorAction(node, c.action), relate4blank);
    EXPECT_EQ(walk(top, master, "CODE", slave), c.rows);
    // A walk that stops on a terminate slave has no full set of rows to walk back over or count.
    if (c.action != relate4terminate) {
      EXPECT_EQ(walkBack(top, master, "CODE", slave), c.rows);
      // Rows are the spaces plus one: "B2 C- D1 E-" has three spaces and four rows.
      EXPECT_EQ(relate4count(top), static_cast<long>(std::count(c.rows, c.rows + std::strlen(c.rows), ' ') + 1));
    }
    // relate4doAll positions slaves for the master's current record and does not step through
    // further matches, so even a scan slave shows record 2 for B and not record 3.
    std::string recs;
    for (long r = 1; r <= 4; ++r) {
      ASSERT_EQ(d4go(master, r), 0);
      // A missing match returns the slave's action as the code, and the slave is left blank
      // whether the action is skip or terminate.
      EXPECT_EQ(relate4doAll(top), c.doAllCodes[static_cast<size_t>(r - 1)]) << r;
      recs += d4eof(slave) ? "-" : std::to_string(d4recNo(slave));
      if (d4eof(slave)) {
        EXPECT_EQ(text(slave, "CODE"), "");  // a blank buffer
      }
    }
    EXPECT_EQ(recs, c.slaveRecs);
    relate4free(top, 0);
  }
  // The master at its end leaves every slave blank, whatever the action.
  RELATE4* top = relate4init(master);
  // Terminate is the strictest action, yet a master at its end is no failed match: the result is
  // 0.
  relate4errorAction(relate4createSlave(top, slave, "CODE", d4tag(slave, "CODE")), relate4terminate);
  d4goEof(master);
  EXPECT_EQ(relate4doAll(top), 0);
  EXPECT_TRUE(d4eof(slave));
  relate4free(top, 0);
}

TEST_F(RelateTest, WalkEndsAndDirectionChanges) {
  DATA4* master = table("ORD", kCodeFields, kNoTags, {{"B"}, {"D"}});
  DATA4* slave = table("LIN", kCodeFields, kCodeTag, {{"D"}, {"B"}, {"B"}});
  ASSERT_TRUE(master && slave);
  RELATE4* top = relate4init(master);
  relate4type(relate4createSlave(top, slave, "CODE", d4tag(slave, "CODE")), relate4scan);
  // Rows: B2 B3 D1.
  ASSERT_EQ(relate4top(top), 0);
  // A step back from the first row reports r4bof but leaves the tables on that row, so the row can
  // still be read.
  EXPECT_EQ(relate4skip(top, -1), r4bof);
  EXPECT_EQ(row(master, "CODE", slave), "B2");
  // Steps count composite rows, not master records: two steps from B2 pass B3 and reach D1.
  EXPECT_EQ(relate4skip(top, 2), 0);
  EXPECT_EQ(row(master, "CODE", slave), "D1");
  EXPECT_EQ(relate4skip(top, 1), r4eof);
  EXPECT_TRUE(d4eof(master) && d4eof(slave));
  // The end counts as one place after the last row, so two steps back pass D1 and stop at B3.
  EXPECT_EQ(relate4skip(top, -2), 0);  // from the end
  EXPECT_EQ(row(master, "CODE", slave), "B3");
  EXPECT_EQ(relate4skip(top, 0), 0);
  EXPECT_EQ(row(master, "CODE", slave), "B3");
  relate4free(top, 0);

  // Nothing to walk.
  DATA4* none = table("NONE", kCodeFields, kNoTags, {});
  // Without records both ends of the walk report r4eof, and the count is 0 and not an error.
  top = relate4init(none);
  EXPECT_EQ(relate4top(top), r4eof);
  EXPECT_EQ(relate4bottom(top), r4eof);
  EXPECT_EQ(relate4count(top), 0);
  relate4free(top, 0);
}

TEST_F(RelateTest, ChainsPositionEveryLevel) {
  const FIELD4INFO ordFields[] = {{"DOCNUM", 'C', 4, 0, 0}, {"CUSCOD", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
  const FIELD4INFO cusFields[] = {{"CUSCOD", 'C', 4, 0, 0}, {"SLMCOD", 'C', 3, 0, 0}, {nullptr, 0, 0, 0, 0}};
  const FIELD4INFO slmFields[] = {{"SLMCOD", 'C', 3, 0, 0}, {"NAME", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
  const TAG4INFO cusTag[] = {{"CUSCOD", "CUSCOD", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  const TAG4INFO slmTag[] = {{"SLMCOD", "SLMCOD", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* ord = table("ORD", ordFields, kNoTags, {{"O1", "C1"}, {"O2", "C9"}, {"O3", "C2"}});
  DATA4* cus = table("CUS", cusFields, cusTag, {{"C1", "S1"}, {"C2", ""}});
  // The record with the blank code is there as a trap: a blank customer buffer would find it if
  // the lookup went ahead for a missing customer.
  DATA4* slm = table("SLM", slmFields, slmTag, {{"", "nobody"}, {"S1", "Somchai"}});
  ASSERT_TRUE(ord && cus && slm);
  RELATE4* top = relate4init(ord);
  RELATE4* toCus = relate4createSlave(top, cus, "CUSCOD", d4tag(cus, "CUSCOD"));
  // This slave hangs on toCus, so its expression is evaluated on the customer record and not on
  // the order.
  RELATE4* toSlm = relate4createSlave(toCus, slm, "SLMCOD", d4tag(slm, "SLMCOD"));
  ASSERT_TRUE(toCus && toSlm);
  EXPECT_EQ(relate4master(toSlm), toCus);
  EXPECT_EQ(relate4data(toSlm), slm);
  EXPECT_EQ(relate4master(top), nullptr);
  // A slave is found from any node of its relation, the master is no slave,
  // and a slave already in it is not added twice.
  EXPECT_EQ(relate4findSlave(toSlm, cus), toCus);
  EXPECT_EQ(relate4findSlave(top, slm), toSlm);
  EXPECT_EQ(relate4findSlave(top, ord), nullptr);
  // The refused duplicate leaves an error code behind, which the next line clears so that later
  // calls start without it.
  EXPECT_EQ(relate4createSlave(top, slm, "CUSCOD", d4tag(slm, "SLMCOD")), nullptr);
  error4set(ord->codeBase, 0);
  // A missing customer leaves its salesman blank too, not on the salesman
  // whose code is blank; a customer with a blank code finds that one.
  const char* names[] = {"Somchai", "", "nobody"};
  for (long r = 1; r <= 3; ++r) {
    ASSERT_EQ(d4go(ord, r), 0);
    ASSERT_EQ(relate4doAll(top), 0);
    EXPECT_EQ(text(slm, "NAME"), names[r - 1]) << r;
  }
  // One slave alone follows its own master only.
  ASSERT_EQ(d4go(cus, 1), 0);
  ASSERT_EQ(relate4doOne(toSlm), 0);
  EXPECT_EQ(text(slm, "NAME"), "Somchai");
  EXPECT_EQ(text(cus, "CUSCOD"), "C1");
  // A walk carries the chain along.
  relate4querySet(top, "SLM->NAME='Som'");
  EXPECT_EQ(masterRecs(top, ord), (std::vector<long>{1}));
  relate4free(top, 0);
}

// Compound keys match only when each part has its field's full width, because blanks inside the
// key count. The slaves here use the default exact type.
TEST_F(RelateTest, MasterExpressionsOfTheProgram) {
  const FIELD4INFO trnFields[] = {{"CUSCOD", 'C', 10, 0, 0}, {"SHIPTO", 'C', 4, 0, 0}, {"ACCCOD", 'C', 4, 0, 0},
                                  {nullptr, 0, 0, 0, 0}};
  const FIELD4INFO shipFields[] = {{"CUSCOD", 'C', 10, 0, 0}, {"SHIPTO", 'C', 4, 0, 0}, {"ADDR", 'C', 12, 0, 0},
                                   {nullptr, 0, 0, 0, 0}};
  const FIELD4INFO accFields[] = {{"ACCTYP", 'C', 1, 0, 0}, {"ACCCOD", 'C', 4, 0, 0}, {"ADDR", 'C', 12, 0, 0},
                                  {nullptr, 0, 0, 0, 0}};
  const TAG4INFO shipTag[] = {{"SHIP", "CUSCOD+SHIPTO", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  const TAG4INFO accTag[] = {{"ACC", "ACCTYP+ACCCOD", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* trn = table("ARTRN", trnFields, kNoTags, {{"C001", "01", "A1"}, {"C001", "02", "A2"}, {"C002", "01", "A3"}});
  DATA4* ship = table("ARSHIP", shipFields, shipTag,
                      {{"C001", "01", "c1 s01"}, {"C001", "02", "c1 s02"}, {"@@@@@@@@@@", "01", "default 01"},
                       {"@@@@@@@@@@", "02", "default 02"}, {"C002", "011", "longer"}});
  // Account A1 exists under both P and S, so the constant 'S' in front of the code decides which
  // of the two is found.
  DATA4* acc = table("ISACC", accFields, accTag, {{"P", "A1", "purchase A1"}, {"S", "A1", "stock A1"}, {"S", "A2", "stock A2"}});
  ASSERT_TRUE(trn && ship && acc);
  struct Case {
    const char* expr;
    DATA4* slave;
    const char* tag;
    // An empty text means that no slave record matches and the buffer is blank.
    const char* addr[3];  // for master records 1..3
  } cases[] = {
      {"CUSCOD+SHIPTO", ship, "SHIP", {"c1 s01", "c1 s02", ""}},  // "C002 01  " is not "C002 011"
      {"'@@@@@@@@@@'+SHIPTO", ship, "SHIP", {"default 01", "default 02", "default 01"}},
      {"'S'+ACCCOD", acc, "ACC", {"stock A1", "stock A2", ""}},
  };
  // Only one slave is attached at a time, so each expression is tested alone against the same
  // three master records.
  for (const Case& c : cases) {
    RELATE4* top = relate4init(trn);
    ASSERT_NE(relate4createSlave(top, c.slave, c.expr, d4tag(c.slave, c.tag)), nullptr) << c.expr;
    for (long r = 1; r <= 3; ++r) {
      ASSERT_EQ(d4go(trn, r), 0);
      ASSERT_EQ(relate4doAll(top), 0);
      EXPECT_EQ(text(c.slave, "ADDR"), c.addr[r - 1]) << c.expr << " record " << r;
    }
    relate4free(top, 0);
  }
}

TEST_F(RelateTest, SlavesByRecordNumberOrNumericKey) {
  const FIELD4INFO fields[] = {{"PTR", 'N', 4, 0, 0}, {"QTY", 'N', 5, 1, 0}, {nullptr, 0, 0, 0, 0}};
  const TAG4INFO qtyTag[] = {{"QTY", "QTY", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  // The pointers cover a record that exists, the number 0 and a number past the end. The
  // quantities match two, two and no records of the third table.
  DATA4* master = table("M", fields, kNoTags, {{"2", "1.5"}, {"0", "3"}, {"99", "2"}});
  DATA4* bynum = table("S", kCodeFields, kNoTags, {{"R1"}, {"R2"}, {"R3"}});
  DATA4* byqty = table("Q", fields, qtyTag, {{"1", "3"}, {"2", "1.5"}, {"3", "3"}, {"4", "1.50"}});
  ASSERT_TRUE(master && bynum && byqty);
  RELATE4* top = relate4init(master);
  // Without a tag the expression's value is taken as the record number itself: 2 gives record R2,
  // while 0 and 99 give a blank slave.
  ASSERT_NE(relate4createSlave(top, bynum, "PTR", nullptr), nullptr);
  // The tag's key is numeric, so values are compared and not their texts: "1.5" finds both the
  // record written as 1.5 and the one written as 1.50.
  relate4type(relate4createSlave(top, byqty, "QTY", d4tag(byqty, "QTY")), relate4scan);
  std::vector<std::string> rows;
  for (int rc = relate4top(top); rc == 0; rc = relate4skip(top, 1))
    rows.push_back(text(master, "PTR") + ":" + (d4eof(bynum) ? "-" : text(bynum, "CODE")) + ":" +
                   (d4eof(byqty) ? "-" : std::to_string(d4recNo(byqty))));
  // Each match of the scan slave gives a row, and the slave found by record number repeats beside
  // it. A master with no match in either table still gives one row.
  EXPECT_EQ(rows, (std::vector<std::string>{"2:R2:2", "2:R2:4", "0:-:1", "0:-:3", "99:-:-"}));
  relate4free(top, 0);
}

const FIELD4INFO kHeadFields[] = {{"DOCNUM", 'C', 4, 0, 0}, {"RECTYP", 'C', 1, 0, 0}, {nullptr, 0, 0, 0, 0}};
const FIELD4INFO kLineFields[] = {{"DOCNUM", 'C', 4, 0, 0}, {"ACCNUM", 'C', 4, 0, 0}, {"AMT", 'N', 8, 2, 0},
                                  {nullptr, 0, 0, 0, 0}};
const TAG4INFO kLineTag[] = {{"DOCNUM", "DOCNUM", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};

TEST_F(RelateTest, QueriesOnSlaveFieldsAndStableSorts) {
  // D4 has no lines, so it shows how a blank slave behaves in queries and sorts.
  DATA4* head = table("GLPTT", kHeadFields, kNoTags, {{"D1", "1"}, {"D2", "1"}, {"D3", "2"}, {"D4", "1"}});
  DATA4* lines = table("GLPTTIT", kLineFields, kLineTag,
                       {{"D1", "5100", "10"}, {"D1", "1100", "-10"}, {"D2", "5100", "7"}, {"D3", "1100", "1"},
                        {"D1", "2100", "3"}, {"D2", "1100", "0"}});
  ASSERT_TRUE(head && lines);
  // The lines through a second handle under a short alias, as reports do.
  DATA4* item = d4openClone(lines);
  ASSERT_NE(item, nullptr);
  // The alias belongs to the second handle, so queries say I-> while the first handle stays open
  // under its own name.
  ASSERT_EQ(d4aliasSet(item, "I"), 0);
  RELATE4* top = relate4init(head);
  relate4type(relate4createSlave(top, item, "DOCNUM", d4tag(item, "DOCNUM")), relate4scan);
  // A blank line sorts as amount 0: D4- ties with D26, whose amount is 0, and follows it because
  // it comes later in the walk.
  struct Case {
    const char* query;
    const char* sort;
    const char* rows;
  } cases[] = {
      {nullptr, nullptr, "D11 D12 D15 D23 D26 D34 D4-"},
      {"RECTYP='1'.AND.I->DOCNUM#'  '", nullptr, "D11 D12 D15 D23 D26"},
      {"I->AMT>0", "I->ACCNUM", "D34 D15 D11 D23"},
      // Ties keep the walk's order: D1 before D2 in both accounts.
      {"RECTYP='1'.AND.I->DOCNUM#'  '", "I->ACCNUM", "D12 D26 D15 D11 D23"},
      {nullptr, "I->AMT", "D12 D26 D4- D34 D15 D23 D11"},
      {"I->AMT<-100", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query ? c.query : "(none)");
    // Null removes the earlier query, and the next line does the same for the sort, so one tree
    // serves every case.
    ASSERT_EQ(relate4querySet(top, c.query), 0);
    ASSERT_EQ(relate4sortSet(top, c.sort), 0);
    std::string rows = walk(top, head, "DOCNUM", item);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(walkBack(top, head, "DOCNUM", item), c.rows);
    // Counting keeps the tables where they stand.
    ASSERT_EQ(d4go(head, 2), 0);
    ASSERT_EQ(d4go(item, 4), 0);
    // An empty walk has no spaces either, so it needs its own case, or it would count as one row.
    long expected = rows.empty() ? 0 : static_cast<long>(std::count(rows.begin(), rows.end(), ' ') + 1);
    EXPECT_EQ(relate4count(top), expected);
    EXPECT_EQ(d4recNo(head), 2);
    EXPECT_EQ(d4recNo(item), 4);
  }
  // Moving on from where the master stands when no walk was started.
  relate4querySet(top, nullptr);
  relate4sortSet(top, nullptr);
  ASSERT_EQ(d4go(head, 2), 0);
  ASSERT_EQ(relate4skip(top, 1), 0);
  EXPECT_EQ(row(head, "DOCNUM", item), "D26");
  relate4free(top, 0);
}

TEST_F(RelateTest, BadQueriesAreRefused) {
  DATA4* head = table("H", kHeadFields, kNoTags, {{"D1", "1"}});
  ASSERT_NE(head, nullptr);
  RELATE4* top = relate4init(head);
  cb.errExpr = 0;
  // The expression parses, but its result is text, so it cannot decide whether to keep a row.
  EXPECT_EQ(relate4querySet(top, "DOCNUM"), e4expr);  // not logical
  error4set(&cb, 0);
  EXPECT_LT(relate4querySet(top, "NOSUCH='1'"), 0);
  error4set(&cb, 0);
  // A refused query must leave the earlier one in force; with none set, the single record still
  // counts.
  EXPECT_EQ(relate4count(top), 1);  // the old query (none) stays
  relate4free(top, 0);
}

// ---------------------------------------------------------------------------
// The key-range shortcut must keep exactly the rows a full walk keeps.

const FIELD4INFO kCardFields[] = {{"STKCOD", 'C', 6, 0, 0}, {"LOCCOD", 'C', 2, 0, 0}, {"DOCDAT", 'D', 8, 0, 0},
                                  {"QTY", 'N', 6, 1, 0},    {"POSOPR", 'C', 1, 0, 0}, {nullptr, 0, 0, 0, 0}};
// Tags suit the shortcut to different degrees. T4 keeps one entry for each code and T5 only
// records with QTY above 0, so a range read from either could lose rows; T6 runs backwards, and T7
// has the location in front of the code.
const TAG4INFO kCardTags[] = {{"T1", "STKCOD+LOCCOD", nullptr, 0, 0},
                              {"T2", "QTY", nullptr, 0, 0},
                              {"T3", "DTOS(DOCDAT)+STKCOD", nullptr, 0, 0},
                              {"T4", "STKCOD", nullptr, r4uniqueContinue, 0},
                              {"T5", "STKCOD", "QTY>0", 0, 0},
                              {"T6", "STKCOD", nullptr, 0, r4descending},
                              {"T7", "LOCCOD+STKCOD", nullptr, 0, 0},
                              {nullptr, nullptr, nullptr, 0, 0}};

TEST_F(RelateTest, KeyRangeQueriesKeepTheRowsOfAFullWalk) {
  const char* codes[] = {"A1", "A2", "B1", "B10", "C", "B1"};
  Rows rows;
  std::vector<std::string> store;
  // The rows keep pointers into these strings, so the vector must not move them. 60 records with
  // five texts each need exactly 300 places; more records need a larger reserve.
  store.reserve(300);
  for (int i = 0; i < 60; ++i) {
    char date[9], qty[16];
    // Months run from 1 to 12 and days from 1 to 28, so every date exists.
    std::snprintf(date, sizeof date, "2024%02d%02d", 1 + (i * 7) % 12, 1 + (i * 11) % 28);
    // Remainders 0 to 28 give quantities from -3.0 to 11.0 in steps of a half. Record 5 (i = 4)
    // has remainder 3 and so the -1.5 that one query asks for.
    std::snprintf(qty, sizeof qty, "%.1f", ((i * 37) % 29) / 2.0 - 3);
    store.push_back(codes[(i * 5) % 6]);
    store.push_back((i % 3) == 0 ? "02" : "01");
    store.push_back(date);
    store.push_back(qty);
    store.push_back(std::to_string(i % 4));
    // Index of the first of the five texts just added.
    size_t b = store.size() - 5;
    rows.push_back({store[b].c_str(), store[b + 1].c_str(), store[b + 2].c_str(), store[b + 3].c_str(),
                    store[b + 4].c_str()});
  }
  DATA4* card = table("STCRD", kCardFields, kCardTags, rows);
  ASSERT_NE(card, nullptr);
  // The list mixes ranges on one or two sides, conditions joined by .AND. or .OR., ranges that
  // hold nothing or cross over, a constant wider than the field, and a negation. Some allow a key
  // range and some do not; the rows must be right either way.
  const char* queries[] = {
      "STKCOD='B1'",  // B1 and B10: the comparison is over the constant's length
      "STKCOD='B1    '.AND.LOCCOD='01'",
      "STKCOD>='A2'.AND.STKCOD<='B1'",
      "STKCOD>'A2' .and. STKCOD<'B10'",
      "(POSOPR='0'.OR.POSOPR='1').AND.STKCOD='A1'.AND.QTY>0",
      "QTY>=2.AND.QTY<=5",
      "QTY=-1.5",
      "QTY>100",
      "DTOS(DOCDAT)<='20240315'.AND.(STKCOD='C')",
      "DTOS( DOCDAT )>='202403'.AND.DTOS(DOCDAT)<='20240615'",
      "LOCCOD='02'.AND.STKCOD='A'",
      "STKCOD='Z'",
      "STKCOD>='B2'.AND.STKCOD<='A'",
      "STKCOD=''",
      "STKCOD='A1234567'",
      "STKCOD==[B1]",
      ".NOT.STKCOD='A1'",
  };
  // With T4 or T5 selected the walk itself covers fewer records than the table has. The query must
  // keep to that selection and not bring back records that the tag leaves out.
  const char* orders[] = {nullptr, "T1", "T2", "T4", "T5", "T6"};
  for (const char* order : orders) {
    d4tagSelect(card, order ? d4tag(card, order) : nullptr);
    for (const char* q : queries) {
      SCOPED_TRACE(std::string(order ? order : "record order") + ": " + q);
      // The reference: every record in the walk's order, the query asked of each.
      EXPR4* e = expr4parse(card, q);
      ASSERT_NE(e, nullptr);
      std::vector<long> expected;
      // Walks the whole selected order without a relation, so the expected rows do not depend on
      // the code under test.
      for (int rc = d4top(card); rc == 0; rc = d4skip(card, 1))
        if (expr4true(e) == 1) expected.push_back(d4recNo(card));
      expr4free(e);
      RELATE4* top = relate4init(card);
      ASSERT_EQ(relate4querySet(top, q), 0);
      EXPECT_EQ(masterRecs(top, card), expected);
      EXPECT_EQ(relate4count(top), static_cast<long>(expected.size()));
      // The query may use another tag for its range, but the caller's selection has to be in place
      // again afterwards.
      EXPECT_EQ(d4tagSelected(card), order ? d4tag(card, order) : nullptr);
      relate4free(top, 0);
    }
  }
}

// Records outside the key range are never asked: two records whose stored
// code no longer agrees with the index are seen only by a full walk.
TEST_F(RelateTest, KeyRangeQueriesReadOnlyTheirRange) {
  const FIELD4INFO fields[] = {{"STKCOD", 'C', 4, 0, 0}, {nullptr, 0, 0, 0, 0}};
  const TAG4INFO tags[] = {{"T1", "STKCOD", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
  DATA4* d = table("STK", fields, tags, {{"A"}, {"B"}, {"C"}, {"B"}, {"D"}, {"E"}});
  ASSERT_NE(d, nullptr);
  // Closing first puts the records on disk, so the bytes can be changed behind the index.
  ASSERT_EQ(d4close(d), 0);
  std::string path = dir.file("STK.dbf");
  FILE* f = std::fopen(path.c_str(), "r+b");
  // The extension may be in either case on a file system that tells them apart.
  if (f == nullptr) f = std::fopen(dir.file("STK.DBF").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  unsigned char head[12];
  ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
  // Header length and record length are two-byte numbers, low byte first, at offsets 8 and 10.
  long headerLen = head[8] | (head[9] << 8);
  long recLen = head[10] | (head[11] << 8);
  // Records 1 and 6 held A and E. Their text now says B, while the index still lists them under
  // the old keys.
  for (long rec : {1L, 6L}) {
    // The extra 1 steps over the deletion mark to the first character of the code.
    std::fseek(f, headerLen + (rec - 1) * recLen + 1, SEEK_SET);
    std::fputc('B', f);
  }
  std::fclose(f);
  d = d4open(&cb, dir.file("STK").c_str());
  ASSERT_NE(d, nullptr);
  // The key range needs tag T1, so the index has to be open along with the table.
  ASSERT_NE(i4open(d, nullptr), nullptr);
  RELATE4* top = relate4init(d);
  // The double negation means the same as the plain query but gives no key range, so all six
  // records are read: 1, 2, 4 and 6 now say B.
  ASSERT_EQ(relate4querySet(top, ".NOT.(.NOT.(STKCOD='B'))"), 0);  // no shortcut
  EXPECT_EQ(relate4count(top), 4);
  ASSERT_EQ(relate4querySet(top, "STKCOD='B'"), 0);
  // The range for B holds only the keys of records 2 and 4, which shows that the changed records
  // were not read.
  EXPECT_EQ(relate4count(top), 2);
  d4tagSelect(d, d4tag(d, "T1"));
  // The range is used when the tag is selected and, two lines on, also when the table is in record
  // order.
  EXPECT_EQ(masterRecs(top, d), (std::vector<long>{2, 4}));
  d4tagSelect(d, nullptr);
  EXPECT_EQ(masterRecs(top, d), (std::vector<long>{2, 4}));
  relate4free(top, 0);
}

// ---------------------------------------------------------------------------
// Freeing.

TEST_F(RelateTest, FreeingLeavesOrClosesTheSlaves) {
  DATA4* master = table("ORD", kCodeFields, kNoTags, {{"B"}});
  DATA4* slave = table("LIN", kCodeFields, kCodeTag, {{"B"}});
  DATA4* grand = table("SUB", kCodeFields, kCodeTag, {{"B"}});
  ASSERT_TRUE(master && slave && grand);
  EXPECT_EQ(relate4free(nullptr, 1), 0);

  RELATE4* top = relate4init(master);
  // The inner call returns the node for LIN, and SUB is attached to that, which makes a chain of
  // two levels.
  relate4createSlave(relate4createSlave(top, slave, "CODE", d4tag(slave, "CODE")), grand, "CODE",
                     d4tag(grand, "CODE"));
  ASSERT_EQ(relate4top(top), 0);
  EXPECT_EQ(relate4free(top, 0), 0);
  // The same pointers come back, so the slaves were left open and not opened again.
  EXPECT_EQ(code4data(&cb, "LIN"), slave);
  EXPECT_EQ(code4data(&cb, "SUB"), grand);
  EXPECT_EQ(d4go(slave, 1), 0);

  top = relate4init(master);
  relate4createSlave(relate4createSlave(top, slave, "CODE", d4tag(slave, "CODE")), grand, "CODE",
                     d4tag(grand, "CODE"));
  // A value of 1 closes the slaves on every level but not the master. The pointers slave and grand
  // must not be used after this.
  EXPECT_EQ(relate4free(top, 1), 0);
  EXPECT_EQ(code4data(&cb, "LIN"), nullptr);
  EXPECT_EQ(code4data(&cb, "SUB"), nullptr);
  EXPECT_EQ(code4data(&cb, "ORD"), master);
  EXPECT_EQ(d4go(master, 1), 0);
}

TEST_F(RelateTest, ClosingTablesInAnyOrderFreesTheTree) {
  DATA4* master = table("ORD", kCodeFields, kNoTags, {{"B"}});
  DATA4* slave = table("LIN", kCodeFields, kCodeTag, {{"B"}});
  ASSERT_TRUE(master && slave);
  // Storing the tree in the table hands it to the master: d4close frees it, so no relate4free is
  // needed here.
  master->pRelate = relate4init(master);
  relate4createSlave(master->pRelate, slave, "CODE", d4tag(slave, "CODE"));
  ASSERT_EQ(relate4doAll(master->pRelate), 0);
  ASSERT_EQ(d4close(slave), 0);  // the slave goes first
  EXPECT_EQ(d4close(master), 0);  // frees the tree without touching the slave

  // A tree freed directly is not freed again when its master closes; with
  // closeFiles a slave closed earlier is left alone.
  master = d4open(&cb, dir.file("ORD").c_str());
  slave = d4open(&cb, dir.file("LIN").c_str());
  ASSERT_TRUE(master && slave);
  ASSERT_NE(i4open(slave, nullptr), nullptr);
  master->pRelate = relate4init(master);
  relate4createSlave(master->pRelate, slave, "CODE", d4tag(slave, "CODE"));
  ASSERT_EQ(d4close(slave), 0);
  // The tree is asked to close its slaves although the only one is already closed.
  EXPECT_EQ(relate4free(master->pRelate, 1), 0);
  // Freeing clears the table's pointer to the tree, so the d4close that follows has nothing left
  // to free.
  EXPECT_EQ(master->pRelate, nullptr);
  EXPECT_EQ(d4close(master), 0);
}

}  // namespace
