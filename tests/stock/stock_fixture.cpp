/*
 * Builds a small company on disk for stock tests, runs lines through the costing and reads back
 * what was stored. Setup has a fixed order: company, period and account records are written first,
 * then OpenCompanyData and openStock bring up the shared db handles through which items and lines
 * are added. The reading helpers open a table afresh through a Writer, apart from db and its
 * current records. Two drivers repeat a call with a failure or a kill at successive steps and
 * compare table states before and after. Calculate stands apart and works out expected figures
 * from plain lines, without any table.
 */
#include "stock/stock_fixture.h"

#include "data/killed_writes.h"

namespace qvtest {

std::string StockFixture::LogText() const {
  std::string out;
  for (const auto& e : runLog.entries) out += std::to_string(e.number) + "\t" + e.text + "\n";
  return out;
}

void StockFixture::SetUp() {
  CompanyFixture::SetUp();
  // The program's own messages, so their numbers and texts are the real ones.
  std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG/IS.TXT", program + "/THAI/IS.TXT",
                             std::filesystem::copy_options::overwrite_existing);
  // The passes log wherever they are called: a log stays open for the
  // test, so entries are written rather than shown as boxes.
  SetRunLogNotice(0);
  OpenRunLog(nullptr, 0);
}

// The notice setting and both hooks belong to the process, not to this object, so they are put
// back here or they would carry over into the next test. The notice goes off once more before the
// log closes, in case a test had turned it on.
void StockFixture::TearDown() {
  SetRunLogNotice(0);
  CloseRunLog();
  SetRunLogNotice(1);
  SetStockLockTestHook(nullptr);
  SetWriteScopeTestHook(nullptr);
  CompanyFixture::TearDown();
}

void StockFixture::setUpCompany(FieldValues more) {
  FieldValues company = {{"DSIMLPRI", "4"}, {"DSIMLQTY", "2"}, {"LOC_COST", "N"}, {"NEGALLOW", "Y"}};
  // The caller's fields win over the defaults: {"LOC_COST", "Y"} replaces the "N" above.
  for (const auto& [k, v] : more) company[k] = v;
  writeCompany(company);
  writePeriods();
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "AVG"}, {"METHOD", "A"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "FIFO"}, {"METHOD", "F"}});
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_EQ(OpenCompanyData(&db), 0);
  ReloadPeriodTable(&qv);
  openStock();
}

void StockFixture::setUpLedgerCompany(bool link, bool perpetual, FieldValues more) {
  FieldValues company = {{"LINKGL", link ? "Y" : "N"}, {"ISPERPETUA", perpetual ? "Y" : "N"}};
  for (int slot = 0; slot <= 40; ++slot) {
    char name[16];
    // Slot 7 becomes field ACCNUM07 holding L107, and the chart gets an account of the same
    // number, so no link points outside the chart.
    std::snprintf(name, sizeof name, "ACCNUM%02d", slot);
    company[name] = "L" + std::to_string(100 + slot);
    appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", company[name]}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
  }
  // Applied after the slots, so a caller can blank or redirect one link.
  for (const auto& [k, v] : more) company[k] = v;
  for (const char* a : {"1300", "5100", "4100", "4200", "5300", "5400", "4110"})
    appendRecord(data() + "/GLACC.DBF", {{"ACCNUM", a}, {"ACCTYP", "0"}, {"LEVEL", "1"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "AVS"}, {"METHOD", "A"}, {"ACCNUM01", "1300"},
                                       {"ACCNUM02", "5100"}, {"ACCNUM03", "4100"}, {"ACCNUM04", "4200"},
                                       {"ACCNUM05", "5300"}, {"ACCNUM06", "5400"}});
  appendRecord(data() + "/ISACC.DBF", {{"SETTYP", "S"}, {"ACCCOD", "AVN"}, {"METHOD", "A"}});
  // IV names 4110 where set AVS names 4100 in its own ACCNUM03, so a posting shows which of the
  // two was used.
  appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "IV"}, {"JNLTYP", "03"}, {"ACCNUM03", "4110"}});
  appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "RR"}, {"JNLTYP", "02"}});
  appendRecord(data() + "/ISRUN.DBF", {{"PREFIX", "OU"}, {"JNLTYP", "04"}});
  // Comes after the appends above, because it opens the company on them. It merges these fields
  // over its own defaults.
  setUpCompany(company);
  ASSERT_NE(UseISRUN(db), nullptr);
  // Drops anything shown while opening, so a test counts only its own messages.
  messages.boxes.clear();
}

std::map<std::string, double> StockFixture::journal(const std::string& number) {
  std::map<std::string, double> out;
  Writer w;
  DATA4* d = w.open(data() + "/GLJNLIT.DBF");
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
    // VOUCHER is stored blank-padded, so the number is padded to 12 before comparing.
    if (d4deleted(d) || std::string(f4str(d4field(d, "VOUCHER"))) != PadText(number, 12)) continue;
    double amount = f4double(d4field(d, "AMOUNT"));
    std::string account = f4str(d4field(d, "ACCNUM"));
    while (!account.empty() && account.back() == ' ') account.pop_back();
    // Side '0' adds and any other side subtracts: 107 on side '0' and 107 on the other side of one
    // account net to 0, and the account is dropped below.
    out[account] += f4str(d4field(d, "SIDE"))[0] == '0' ? amount : -amount;
  }
  // Accounts that net to less than half a hundredth go, as they hold only floating-point residue.
  // erase returns the next entry, so the loop must not step past it as well.
  for (auto it = out.begin(); it != out.end();) it = std::fabs(it->second) < 0.005 ? out.erase(it) : ++it;
  return out;
}

void StockFixture::writePeriods() {
  FieldValues p;
  for (int n = 1; n <= 24; ++n) {
    // All 24 periods go into one record. n = 13 gives January 2027 and the fields BEG1NY and
    // END1NY; n = 12 is still December 2026, without the suffix.
    int year = 2026 + (n - 1) / 12, month = (n - 1) % 12 + 1;
    // February has 28 days because neither 2026 nor 2027 is a leap year; other starting years
    // would need this looked at.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    char beg[16], end[16], name[16];
    std::snprintf(beg, sizeof beg, "%04d%02d01", year, month);
    std::snprintf(end, sizeof end, "%04d%02d%02d", year, month, days[month - 1]);
    const char* next = n > 12 ? "NY" : "";
    std::snprintf(name, sizeof name, "BEG%d%s", (n - 1) % 12 + 1, next);
    p[name] = beg;
    std::snprintf(name, sizeof name, "END%d%s", (n - 1) % 12 + 1, next);
    p[name] = end;
  }
  appendRecord(data() + "/ISPRD.DBF", p);
}

// Needs an open company, and must run again after each CloseAllTables, which ends the handles it
// obtained.
void StockFixture::openStock() {
  ASSERT_NE(UseSTMAS(db), nullptr);
  ASSERT_NE(UseSTLOC(db), nullptr);
  ASSERT_NE(UseSTCRD(db), nullptr);
  ASSERT_NE(UseISACC(db), nullptr);
  ASSERT_NE(UseSTBOM(db), nullptr);
  OpenStockClones(&db);
  ASSERT_NE(db.STCRDX_data, nullptr);
}

void StockFixture::append(DATA4* d, const FieldValues& values) {
  d4blank(d);
  for (const auto& [name, value] : values) {
    FIELD4* f = d4field(d, name.c_str());
    // A misspelt field name stops here, before the record is appended.
    ASSERT_NE(f, nullptr) << name;
    f4assign(f, value.c_str());
  }
  ASSERT_EQ(d4append(d), 0);
  // Releases the lock left by the append, so the calls and readers that follow do not meet it.
  d4unlock(d);
}

std::string StockFixture::stored(const char* table, const char* tag, const std::string& key, const char* field) {
  Writer w;
  DATA4* d = w.open(data() + "/" + table + ".DBF");
  if (d == nullptr) return "<no table>";
  d4tagSelect(d, d4tag(d, tag));
  // A key shorter than the tag's matches on its leading characters, so callers pad it to full
  // width to get exactly one record's key.
  if (d4seek(d, key.c_str()) != 0) return "<none>";
  return f4str(d4field(d, field));
}

double StockFixture::storedNumber(const char* table, const char* tag, const std::string& key, const char* field) {
  std::string s = stored(table, tag, key, field);
  // Both markers of stored begin with '<' and turn into a number no test balance reaches. A blank
  // field counts as 0, since std::stod throws on blanks alone.
  if (!s.empty() && s.front() == '<') return -99999999;
  return s.find_first_not_of(' ') == std::string::npos ? 0 : std::stod(s);
}

void StockFixture::leaveGapBeforePeriod5() {
  {
    // The inner block closes this Writer before the periods are reloaded, so the reload finds the
    // new start date in the file.
    Writer w;
    DATA4* d = w.open(data() + "/ISPRD.DBF");
    ASSERT_EQ(d4go(d, 1), 0);
    f4assign(d4field(d, "BEG5"), "20260510");
    ASSERT_EQ(d4write(d, 1, 1), 0);
  }
  ReloadPeriodTable(&qv);
}

int StockFixture::countRecords(const char* table) {
  Writer w;
  DATA4* d = w.open(data() + "/" + table + ".DBF");
  int n = 0;
  // Walks the records instead of taking d4recCount, which also counts those marked deleted.
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (!d4deleted(d)) ++n;
  return n;
}

std::string StockFixture::Num(double v) {
  char buf[40];
  // Fixed notation never turns into an exponent: 0.00001 is written 0.000010.
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

bool StockFixture::seekLine(const std::string& doc, const std::string& seq) {
  // Tag 3 stays selected afterwards, and its key is the document padded to 12 followed by the line
  // number padded to 3.
  SelectSTCRD3(db);
  return d4seek(db.STCRD_data, (PadText(doc, 12) + PadText(seq, 3)).c_str()) == 0;
}

int StockFixture::changeLine(const std::string& doc, double qty, double amount) {
  EXPECT_TRUE(seekLine(doc));
  STCRD_FLD* f = GetFldSTCRD(db);
  f4assignDouble(f->trnqty, qty);
  f4assignDouble(f->netval, amount);
  f4assignDouble(f->unitpr, qty != 0 ? std::fabs(amount / qty) : 0);
  StockCardRecord r;
  LoadCardRecord(&db, &r);
  return RecalcStockCard(&db, kCardChange, &r);
}

// Deletes nothing itself: the line is loaded while it still stands, and the mode tells
// RecalcStockCard what happens to it.
int StockFixture::removeLine(const std::string& doc, int mode) {
  EXPECT_TRUE(seekLine(doc));
  StockCardRecord r;
  LoadCardRecord(&db, &r);
  return RecalcStockCard(&db, mode, &r);
}

std::vector<StockFixture::StoredCard> StockFixture::card(const std::string& item) {
  std::vector<StoredCard> out;
  Writer w;
  DATA4* d = w.open(data() + "/STCRD.DBF");
  d4tagSelect(d, d4tag(d, "STCRD1"));
  // A seek without a match stops at the next higher key or at the end, so an item without lines
  // gives an empty list through the check below. Padding to 20 keeps item "A" apart from "AB".
  for (int rc = d4seek(d, PadText(item, 20).c_str()); rc >= 0 && !d4eof(d); rc = d4skip(d, 1)) {
    if (std::string(f4str(d4field(d, "STKCOD"))) != PadText(item, 20)) break;
    // f4str hands out a buffer that its next call reuses, so each text is copied before another is
    // read.
    auto s = [&](const char* n) { return std::string(f4str(d4field(d, n))); };
    auto x = [&](const char* n) { return f4double(d4field(d, n)); };
    // The key has the same parts as CalcLine::key, so a stored line can be looked up in the
    // results of Calculate. The values follow the member order of StoredCard.
    out.push_back({s("DOCDAT") + s("POSOPR") + s("DOCNUM") + s("SEQNUM"), s("LOCCOD"), s("RUNKEY"),
                   s("POSOPR")[0], x("XTRNQTY"), x("XTRNVAL"), x("XUNITPR"), x("RUNQTY"), x("RUNVAL"),
                   x("RETVAL")});
  }
  return out;
}

std::map<std::string, double> StockFixture::itemFields(const std::string& item, std::vector<const char*> names) {
  std::map<std::string, double> out;
  Writer w;
  DATA4* d = w.open(data() + "/STMAS.DBF");
  d4tagSelect(d, d4tag(d, "STMAS1"));
  // A missing item gives an empty map, and indexing that with [] yields 0, so a zero alone does
  // not show that the item exists.
  if (d4seek(d, PadText(item, 20).c_str()) != 0) return out;
  for (const char* n : names) out[n] = f4double(d4field(d, n));
  return out;
}

double StockFixture::locField(const std::string& item, const std::string& loc, const char* name) {
  Writer w;
  DATA4* d = w.open(data() + "/STLOC.DBF");
  d4tagSelect(d, d4tag(d, "STLOC1"));
  if (d4seek(d, (PadText(item, 20) + PadText(loc, 4)).c_str()) != 0) return -999999;
  return f4double(d4field(d, name));
}

std::string StockFixture::tablesState(std::initializer_list<const char*> tables) {
  std::ostringstream out;
  for (const char* table : tables) {
    Writer w;
    DATA4* d = w.open(data() + "/" + table + ".DBF");
    // No tag is selected, so records come in file order, and the same records in another order
    // compare as different.
    for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      if (d4deleted(d)) continue;
      std::string record(d4record(d), static_cast<size_t>(d4recWidth(d)));
      for (int i = 1; i <= d4numFields(d); ++i) {
        FIELD4* f = d4fieldJ(d, i);
        // A clock field is overwritten with as many blanks as it is wide, found by its offset in
        // the record, so the fields after it keep their places.
        for (const char* clock : {"CREDAT", "CHGDAT", "CHGTIM", "PRNDAT", "PRNTIM"})
          if (std::strcmp(f4name(f), clock) == 0)
            record.replace(static_cast<size_t>(f4ptr(f) - d4record(d)), f4len(f), f4len(f), ' ');
      }
      out << table << " " << record << "\n";
    }
  }
  return out.str();
}

void StockFixture::expectFailuresPutBack(const FailingCall& c, int limit, const std::function<void()>& checkResult) {
  const std::string before = c.state();
  CloseAllTables(&db);
  // The files are copied while the tables are closed, so the copies hold everything written so
  // far. Each round below starts from them.
  const auto files = snapshot(data());
  ASSERT_EQ(OpenCompanyData(&db), 0);
  openStock();
  ASSERT_EQ(c.call(), 0);
  const std::string after = c.state();
  // A call that changes nothing would pass every later comparison without proving anything.
  ASSERT_NE(before, after);
  if (checkResult) checkResult();
  // Static, so the hooks below can read it without capturing anything.
  static int failAt = 0;
  for (bool locks : {false, true}) {
    SCOPED_TRACE(locks ? "locks" : "writes");
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openStock();
    ASSERT_EQ(c.state(), before);
    if (locks) {
      SetStockLockTestHook([](int n) { return n == failAt ? -1 : 0; });
    } else {
      // Only the stage before a change fails; the other stages of the same write pass.
      SetWriteScopeTestHook(
          [](int n, WriteScopeStage stage) { return stage == WriteScopeStage::BeforeChange && n == failAt ? -1 : 0; });
    }
    int n = 1;
    for (;; ++n) {
      SCOPED_TRACE(n);
      failAt = n;
      messages.boxes.clear();
      // The first call that no longer answers -1 had fewer steps than n. The files need no
      // restoring between attempts, as each failed one is checked to leave the starting state.
      if (c.call() != -1) break;
      ASSERT_EQ(messages.boxes.size(), 1u) << messages.boxes[0].number << " " << messages.boxes.back().number;
      ASSERT_EQ(c.state(), before);
      // Ends the loop if the call keeps failing whatever n is.
      ASSERT_LT(n, limit);
    }
    SetStockLockTestHook(nullptr);
    SetWriteScopeTestHook(nullptr);
    // n is one more than the number of failures tried: passing 15 means at least 15 writes failed
    // in turn, and passing 3 at least 3 locks.
    EXPECT_GT(n, locks ? 3 : 15);
    EXPECT_EQ(c.state(), after);
  }
}

void StockFixture::expectKilledWritesPutBack(const FailingCall& c, int step) {
  const std::string before = c.state();
  static int writes = 0;
  // The static keeps its value from an earlier use, so it is reset here.
  writes = 0;
  {
    const auto files = snapshot(data());
    ASSERT_EQ(OpenCompanyData(&db), 0);
    openStock();
    // A trial run that lets every write pass and notes the highest write number, which bounds the
    // loop below. The files are then put back, so the children start from the original state.
    SetWriteScopeTestHook([](int w, WriteScopeStage) {
      writes = std::max(writes, w);
      return 0;
    });
    ASSERT_EQ(c.call(), 0);
    SetWriteScopeTestHook(nullptr);
    CloseAllTables(&db);
    for (const auto& [name, bytes] : files) std::ofstream(data() + "/" + name, std::ios::binary) << bytes;
  }
  ASSERT_GT(writes, 8);
  // With step 7 the kills fall at 1 to 10, then 17, 24 and so on.
  for (int n = 1; n <= writes; n += (n < 10 ? 1 : step)) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    // The tables are closed at this point, so parent and child share no open table handles.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      qvtest::KillAtWrite(n);
      if (OpenCompanyData(&db) != 0) _exit(5);
      openStock();
      // _exit skips the test framework's own ending in the child. Codes 3, 4 and 5 mean the kill
      // never came; any of them fails the WIFSIGNALED check in the parent.
      _exit(c.call() == 0 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    // This opening is what puts the writes back. The tables are closed again for the next fork.
    ASSERT_EQ(OpenCompanyData(&db), 0);
    CloseAllTables(&db);
    EXPECT_EQ(c.state(), before);
  }
}

CalcResult Calculate(std::vector<CalcLine> lines, double standard, double bfQty, double bfValue) {
  // Keys start with date and code, so on one day a receipt '0' is reckoned before an issue '9'.
  std::sort(lines.begin(), lines.end(), [](const CalcLine& a, const CalcLine& b) { return a.key < b.key; });
  CalcResult out;
  double q = bfQty, v = bfValue, avg = 0;
  for (const CalcLine& l : lines) {
    out.before[l.key] = {q, v};
    // With no quantity, or a unit cost that rounds to 0, the last average stays in force.
    if (std::fabs(q) > 1e-9 && Unit4(v, q) != 0) avg = Unit4(v, q);
    if (l.code == '0' || l.code == '1') {
      double before = q;
      q += l.qty;
      v += l.amount;
      double unit = l.qty != 0 ? Unit4(l.amount, l.qty) : 0;
      // From -5 worth -50, a receipt of 8 for 96 leaves 3. The sum would be 46, but 3 at the
      // receipt's unit cost of 12 makes 36.
      if (before < -1e-9 && q > -1e-9) v = Round2(unit * q);
      out.value[l.key] = l.amount;
    } else if (l.code == '5') {
      v += l.amount;
      out.value[l.key] = l.amount;
    } else if (l.code == '6' || l.code == '9') {
      double n = l.qty, cost;
      if (q - n > 1e-9) {
        cost = Round2(n * avg);
        if (cost > v + 1e-9) cost = v;
      } else {
        // An issue that empties the stock takes the whole remaining value, so no rounding residue
        // stays behind. With 4 worth 41, an issue of 6 at standard 9 costs 41 + 2 x 9 = 59 and
        // leaves -2 worth -18.
        cost = v > 0 ? v : 0;
        double rest = q > 0 ? n - q : n;
        cost = Round2(cost + standard * rest);
      }
      q -= n;
      v = Round2(v - cost);
      out.value[l.key] = cost;
    } else {
      // Any other code leaves quantity and value as they were.
      out.value[l.key] = 0;
    }
    v = Round2(v);
  }
  out.qty = q;
  out.total = v;
  return out;
}

void StockFixture::addItem(const std::string& code, const std::string& set, FieldValues more,
                           std::vector<std::string> locations) {
  FieldValues v = {{"STKCOD", code}, {"ACCCOD", set}, {"STKTYP", "0"}, {"QUCOD", "PC"}};
  for (const auto& [k, x] : more) v[k] = x;
  append(db.STMAS_data, v);
  // One STLOC record for each location; the last one stays current.
  for (const std::string& l : locations) append(db.STLOC_data, {{"STKCOD", code}, {"LOCCOD", l}});
}

int StockFixture::addLine(const std::string& item, const std::string& doc, const std::string& date, char code,
                          double qty, double amount, FieldValues more, const std::string& location) {
  FieldValues v = {{"STKCOD", item}, {"LOCCOD", location}, {"DOCNUM", doc}, {"SEQNUM", "001"},
                   {"DOCDAT", date}, {"POSOPR", std::string(1, code)}, {"TRNQTY", Num(qty)},
                   {"TFACTOR", "1"}, {"TQUCOD", "PC"}, {"NETVAL", Num(amount)},
                   {"UNITPR", Num(qty != 0 ? std::fabs(amount / qty) : 0)}};
  for (const auto& [k, x] : more) v[k] = x;
  append(db.STCRD_data, v);
  // Seeks with the merged SEQNUM, so a line numbered through the extra fields is the one loaded.
  EXPECT_TRUE(seekLine(doc, v["SEQNUM"]));
  StockCardRecord r;
  LoadCardRecord(&db, &r);
  return RecalcStockCard(&db, kCardAdd, &r);
}

}  // namespace qvtest
