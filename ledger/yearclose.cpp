/*
 * Carries the general ledger over a year end, working on tables by field position. CloseGlYear
 * locks them, takes the year's result, moves the closed year into last year's places and posts the
 * result to retained earnings; the petty cash, inventory and journal steps follow, stopping at the
 * first failure. The purges cut at the start of period 1, so the period dates must already have
 * rolled, while GLBAL's periods 1 to 12 must still hold the closed year. Balances are signed debit
 * minus credit, so a credit balance is negative.
 */
#include "ledger/yearclose.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "base/progress.h"
#include "base/rounding.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "engine/xbase.h"
#include "ledger/balances.h"
#include "ledger/fixedasset.h"
#include "ledger/glkeywords.h"
#include "qvtable_famas.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_glinv.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glptt.h"
#include "qvtable_glpttit.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
namespace {

// PutInPlace cuts the last four characters of a copy's name to find its .CDX and .FPT companions,
// so these names must keep a three-letter extension.
constexpr const char* kJournalCopy = "GLTMPJNL.DBF";
constexpr const char* kLinesCopy = "GLTMPIT.DBF";
// Index into Company().linkAccounts. LockGlTables checks the account found there and CloseGlYear
// posts to it, so both must use the same slot.
constexpr int kRetainedEarningsSlot = 23;

// Adds a slash only when the folder lacks one: "/data" and "/data/" both give "/data/GLTMPIT.DBF".
std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}
// Callers compare this text directly with the bytes of date fields, so it must have the same
// year-first form for text order to be date order.
std::string PeriodStart(int n) {
  char start[16] = {}, end[16] = {};
  GetPeriodDates(n, start, end);
  return std::string(start);
}
std::string PeriodEnd(int n) {
  char start[16] = {}, end[16] = {};
  GetPeriodDates(n, start, end);
  return std::string(end);
}
const char* Say(const char* english, const char* thai) { return SessionLanguage() == 'E' ? english : thai; }

void Progress(ProgressPanelLogic* panel, const char* text, long count) {
  if (panel == nullptr) return;
  panel->SetText(text);
  panel->Start(0, count);
}
void Step(ProgressPanelLogic* panel, const std::string& detail) {
  if (panel == nullptr) return;
  panel->SetDetail(detail.c_str());
  panel->StepIt();
}

// A table that could not be opened arrives as null and counts as not locked, so callers need one
// test for both failures.
bool Locked(DATA4* d) { return d != nullptr && LockTable(d) == 0; }

// GLBAL by position: 5 last year's opening, 6-17 / 43-54 last year's
// periods, 18 / 55 the closing places, 19-42 / 56-79 periods 1 to 24.
constexpr int kBegly = 5, kDebitLy = 6, kDebitCls = 18, kDebit1 = 19, kCreditLy = 43, kCreditCls = 55,
              kCredit1 = 56, kFlags = 4;

// Thirteen places are added, not twelve: j = 12 reaches the closing places 18 and 55. A revenue
// account that stood at -500 and was closed with a debit of 500 therefore opens the next year at
// 0. Reads the fields CloseGlYear overwrites, so it must run first.
double OpeningOfClosingYear(DATA4* b) {
  double v = f4double(d4fieldJ(b, kBegly));
  for (int j = 0; j <= 12; ++j) v += f4double(d4fieldJ(b, kDebitLy + j)) - f4double(d4fieldJ(b, kCreditLy + j));
  return RoundedAmount(v);
}

// Adds periods 1 to 12 to the given opening: 100 with debits of 50 and credits of 30 gives 120.
double BalanceAtPeriod12(DATA4* b, double opening) {
  double v = opening;
  for (int n = 0; n < 12; ++n) v += f4double(d4fieldJ(b, kDebit1 + n)) - f4double(d4fieldJ(b, kCredit1 + n));
  return RoundedAmount(v);
}

void SetClosing(DATA4* b, double debit, double credit) {
  f4assignDouble(d4fieldJ(b, kDebitCls), debit);
  f4assignDouble(d4fieldJ(b, kCreditCls), credit);
}

// The year's result over the top-level revenue and expense accounts, every
// department: negative is a profit.
double YearResult(CQVData* db, ProgressPanelLogic* panel) {
  if (UseISFLD(*db) != nullptr) {
    ISFLD_FLD* f = GetFldISFLD(*db);
    f4assign(f->dep1, "*");
    f4assignDouble(f->asperiod, 12);
  }
  DATA4* acc = SelectGLACC3(*db);
  Progress(panel, Say("Calculate Profit&Loss", QV_CP874("คำนวณกำไรขาดทุน")), d4recCount(acc));
  double result = 0;
  std::vector<std::string> tops;
  // A blank key sorts before the real ones, so the seek may report a position after it rather than
  // a match; any result that is not negative is accepted. The walk ends at the first account whose
  // field 4 does not begin with '1', which relies on this tag keeping those accounts first.
  for (int rc = d4seek(acc, std::string(20, ' ').c_str()); rc >= 0 && !d4eof(acc); rc = d4skip(acc, 1)) {
    if (f4ptr(d4fieldJ(acc, 4))[0] != '1') break;
    const char type = f4ptr(d4fieldJ(acc, 6))[0];
    if (type == '4' || type == '5') tops.push_back(FieldBytes(d4fieldJ(acc, 1)));
  }
  // The accounts were gathered beforehand, so the walk does not depend on where EvalBal12Keyword
  // leaves the account table.
  for (const std::string& account : tops) {
    Step(panel, account);
    result += EvalBal12Keyword(db, account.c_str());
  }
  return RoundedAmount(result);
}

// A copy of table's structure and index tags at path: null when it cannot
// be made.
DATA4* CreateLike(CODE4* cb, DATA4* table, const std::string& path) {
  // FIELD4INFO keeps bare pointers into these strings. The list is completed before any pointer is
  // taken, because a growing vector may move its strings and leave earlier pointers dangling.
  std::vector<std::string> names;
  std::vector<FIELD4INFO> info;
  for (int j = 1; j <= d4numFields(table); ++j) names.push_back(f4name(d4fieldJ(table, j)));
  for (int j = 1; j <= d4numFields(table); ++j) {
    FIELD4* f = d4fieldJ(table, j);
    info.push_back({names[static_cast<size_t>(j - 1)].c_str(), f4type(f), static_cast<unsigned short>(f4len(f)),
                    static_cast<unsigned short>(f4decimals(f)), 0});
  }
  info.push_back({nullptr, 0, 0, 0, 0});
  // Three texts per tag, in the order name, expression, filter, which is why the second walk
  // advances k by 3. It too is filled before pointers are taken from it.
  std::vector<std::string> tagText;
  for (TAG4* t = d4tagNext(table, nullptr); t != nullptr; t = d4tagNext(table, t)) {
    tagText.push_back(t4alias(t));
    tagText.push_back(t4exprSource(t));
    tagText.push_back(t4filterSource(t));
  }
  std::vector<TAG4INFO> tags;
  size_t k = 0;
  for (TAG4* t = d4tagNext(table, nullptr); t != nullptr; t = d4tagNext(table, t), k += 3)
    tags.push_back({tagText[k].c_str(), tagText[k + 1].c_str(), tagText[k + 2].empty() ? nullptr : tagText[k + 2].c_str(),
                    static_cast<short>(t4unique(t)), static_cast<unsigned short>(t4descending(t))});
  tags.push_back({nullptr, nullptr, nullptr, 0, 0});
  const int safety = cb->safety;
  // With safety off, d4create may overwrite a copy left by an earlier run. The caller's setting is
  // put back whether or not the creation works.
  cb->safety = 0;
  // The terminating entry is counted in tags, so a size of 1 means the table has no tags and is
  // created without an index.
  DATA4* copy = d4create(cb, path.c_str(), info.data(), tags.size() > 1 ? tags.data() : nullptr);
  cb->safety = safety;
  // The engine keeps its error code until it is cleared, and later calls on the same CODE4 would
  // fail because of it.
  if (copy == nullptr) error4set(cb, 0);
  return copy;
}

// The current record of from appended to to unchanged (memo texts by value).
int CopyRecord(DATA4* from, DATA4* to) {
  // Needs equal record layouts, which CreateLike provides. The raw bytes bring along memo
  // references that are valid only in the source's memo file, so the loop below stores each memo
  // text again in the copy.
  std::memcpy(d4record(to), d4record(from), static_cast<size_t>(d4recWidth(from)));
  for (int j = 1; j <= d4numFields(from); ++j) {
    FIELD4* f = d4fieldJ(from, j);
    if (f4type(f) == 'M') f4memoAssignN(d4fieldJ(to, j), f4memoStr(f), static_cast<size_t>(f4memoLen(f)));
  }
  return d4append(to);
}

// The old file gone and the copy, with its index and memo files, under its
// name.
int PutInPlace(const std::string& folder, const std::string& copy, const std::string& target) {
  // Both tables must be closed before this. The rename works only within one file system, so the
  // copy has to lie on the target's.
  if (::unlink(target.c_str()) != 0) return -1;
  if (std::rename(Join(folder, copy).c_str(), target.c_str()) != 0) return -1;
  for (const char* extension : {".CDX", ".FPT"}) {
    const std::string from = Join(folder, copy.substr(0, copy.size() - 4) + extension);
    const std::string to = target.substr(0, target.size() - 4) + extension;
    // A table without tags or memo fields has no such companion, so a missing one is passed over
    // and is not an error.
    if (::access(from.c_str(), F_OK) != 0) continue;
    if (std::rename(from.c_str(), to.c_str()) != 0) return -1;
  }
  return 0;
}

}  // namespace

// A failure leaves open whatever was opened so far; CloseGlYear answers it with CloseGlTables.
int LockGlTables(CQVData* db) {
  DATA4* petty = SelectGLPTT3(*db);
  DATA4* pettyLines = SelectGLPTTIT1(*db);
  if (!Locked(petty) || !Locked(pettyLines)) {
    ShowErrorBox(kMsgPettyCashInUse);
    return -1;
  }
  DATA4* journal = SelectGLJNL1(*db);
  DATA4* lines = SelectGLJNLIT1(*db);
  if (!Locked(journal) || !Locked(lines)) {
    ShowErrorBox(kMsgGlJournalInUse);
    return -1;
  }
  DATA4* accounts = SelectGLACC1(*db);
  DATA4* balances = SelectGLBAL1(*db);
  if (!Locked(accounts) || !Locked(balances)) {
    ShowErrorBox(kMsgGlAccountsInUse);
    return -1;
  }
  const std::string retained = Company().linkAccounts[kRetainedEarningsSlot];
  // The account must match exactly, be filled in and have '0' in field 7, the same mark by which
  // CloseGlYear picks the accounts it carries forward.
  if (d4seek(accounts, retained.c_str()) != 0 || IsBlank(retained) || f4ptr(d4fieldJ(accounts, 7))[0] != '0') {
    ShowErrorBox(kMsgRetainedEarningsAccount, retained.c_str());
    return -1;
  }
  return 0;
}

void CloseGlTables(CQVData* db) {
  CloseGLPTT(*db);
  CloseGLPTTIT(*db);
  CloseGLJNL(*db);
  CloseGLJNLIT(*db);
  CloseGLACC(*db);
  CloseGLBAL(*db);
}

int CheckGlYearEnd(CQVData* db, int skipUnpostedCheck) {
  if (LockGlTables(db) != 0) return -1;
  // Tries out, before anything is changed, that PurgeJournal will be able to create and remove its
  // copy in the data folder. A leftover file of that name is opened and removed as well.
  const std::string probe = Join(is_path, kJournalCopy);
  const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    ShowErrorBox(kMsgJournalCopyCreate, probe.c_str());
    return -1;
  }
  ::close(fd);
  if (::unlink(probe.c_str()) != 0) {
    ShowErrorBox(kMsgJournalCopyRemove, probe.c_str());
    return -1;
  }
  if (AuditMode() && !skipUnpostedCheck) {
    const std::string end12 = PeriodEnd(12);
    DATA4* journal = db->GLJNL_data;
    for (int rc = d4top(journal); rc == 0 && !d4eof(journal); rc = d4skip(journal, 1)) {
      if (d4deleted(journal)) continue;
      GLJNL_FLD* f = GetFldGLJNL(*db);
      // A blank date sorts before any real one and would pass the comparison, so it is excluded
      // separately. The first voucher found is named and ends the check.
      if (FieldBytes(f->voudat) <= end12 && !IsBlank(FieldBytes(f->voudat)) && f4ptr(f->trnstat)[0] == 'U') {
        ShowErrorBox(kMsgUnpostedVoucher, FieldBytes(f->voucher).c_str());
        return -1;
      }
    }
  }
  return 0;
}

int RebuildGlBeforeClosing(CQVData* db, ProgressPanelLogic* panel) {
  // Asked before any table is opened, so a refusal leaves nothing to undo.
  if (!ConfirmMessage(kMsgRebuildBeforeClosing)) return -1;
  LockGlTables(db);
  RebuildGlBalancePeriods(db, 1, 12, 0, panel);
  CloseGlTables(db);
  CloseISTAB(*db);
  return 0;
}

int CloseGlYear(CQVData* db, ProgressPanelLogic* panel) {
  if (LockGlTables(db) != 0) {
    CloseGlTables(db);
    return -1;
  }
  // Taken before the loop below writes any balance, so it reflects the year as it stood.
  const double result = YearResult(db, panel);
  // YearResult left the accounts on their third tag, so the first is selected again for the walk.
  DATA4* acc = SelectGLACC1(*db);
  DATA4* bal = SelectGLBAL1(*db);
  Progress(panel, Say("Closing G/L", QV_CP874("ปิดบัญชีแยกประเภท")), d4recCount(bal));
  WriteScope save;
  for (int rc = d4top(acc); rc == 0 && !d4eof(acc) && !save.failed(); rc = d4skip(acc, 1)) {
    if (f4ptr(d4fieldJ(acc, 7))[0] != '0') continue;
    const std::string account = FieldBytes(d4fieldJ(acc, 1));
    const char type = f4ptr(d4fieldJ(acc, 6))[0];
    // An account can have several balance records. Their numbers are collected first, so that
    // writing them cannot disturb the position of the index walk.
    std::vector<long> records;
    for (int r = d4seekN(bal, account.c_str(), 15); r == 0 && !d4eof(bal); r = d4skip(bal, 1)) {
      if (FieldBytes(d4fieldJ(bal, 1)) != account) break;
      records.push_back(d4recNo(bal));
    }
    for (long rec : records) {
      d4go(bal, rec);
      // The first byte of an xBase record is its deletion mark, hence the + 1.
      Step(panel, std::string(d4record(bal) + 1, 19));
      // Must precede the assignments below, which replace the very fields it is computed from.
      const double opening = OpeningOfClosingYear(bal);
      if (type == '4' || type == '5') {
        const double b = BalanceAtPeriod12(bal, opening);
        // The closing amount goes on the side opposite the balance, bringing it to zero: a debit
        // balance of 300 is closed by a credit of 300, and -500 by a debit of 500.
        if (b >= 0) SetClosing(bal, 0, b);
        else SetClosing(bal, -b, 0);
      } else {
        SetClosing(bal, 0, 0);
      }
      f4assignDouble(d4fieldJ(bal, kBegly), opening);
      for (int n = 0; n < 12; ++n) {
        f4assignDouble(d4fieldJ(bal, kDebitLy + n), f4double(d4fieldJ(bal, kDebit1 + n)));
        f4assignDouble(d4fieldJ(bal, kCreditLy + n), f4double(d4fieldJ(bal, kCredit1 + n)));
      }
      f4assignN(d4fieldJ(bal, kFlags), "", 0);
      if (save.Write(bal, rec) != 0) break;
    }
  }
  if (!save.failed()) {
    // The year's result: a profit (negative) is credited.
    const std::string retained = Company().linkAccounts[kRetainedEarningsSlot];
    // Done after the loop, which has just set this account's closing places to zero if it is not a
    // revenue or expense account. With no balance record yet, a blank one is filled with the
    // account and the result, then appended.
    const bool found = d4seekN(bal, retained.c_str(), 15) == 0;
    if (!found) {
      d4blank(bal);
      f4assign(d4fieldJ(bal, 1), retained.c_str());
    }
    // A result of -200, a profit, becomes a credit of 200; a loss of 200 becomes a debit. This is
    // the counterpart of the closing amounts on the revenue and expense accounts.
    if (result >= 0) SetClosing(bal, result, 0);
    else SetClosing(bal, 0, -result);
    if (found) save.Write(bal, d4recNo(bal));
    else save.Append(bal);
  }
  // Marks the record buffer as unchanged, so that edits left over from a failed write are not
  // flushed when the table next moves or closes.
  d4changed(bal, 0);
  int rc = save.Commit();
  if (rc == 0) rc = PurgePettyCash(db, panel);
  if (rc == 0) {
    Progress(panel, Say("Deleting Journal", QV_CP874("ลบสมุดรายวัน")), 2);
    Step(panel, "");
    rc = RollEndingInventory(db);
  }
  if (rc == 0) rc = PurgeJournal(db, panel);
  CloseGlTables(db);
  if (panel != nullptr) panel->Finish();
  return rc;
}

int PurgePettyCash(CQVData* db, ProgressPanelLogic* panel) {
  DATA4* petty = SelectGLPTT3(*db);
  DATA4* lines = SelectGLPTTIT1(*db);
  if (petty == nullptr || lines == nullptr) return -1;
  const std::string start = PeriodStart(1);
  Progress(panel, Say("Deleting Petty Cash Voucher", QV_CP874("ลบใบสำคัญเงินสดย่อย")), d4recCount(petty));
  // Read first: the walk's order and the lookups are on the same handle.
  struct Voucher {
    long rec;
    std::string number, date, reimbursedBy;
  };
  std::vector<Voucher> before;
  // The break at the first date in the new year relies on the GLPTT3 tag being in date order.
  for (int rc = d4top(petty); rc == 0 && !d4eof(petty); rc = d4skip(petty, 1)) {
    const std::string date = FieldBytes(d4fieldJ(petty, 3));
    if (date >= start) break;
    before.push_back({d4recNo(petty), FieldBytes(d4fieldJ(petty, 2)), date, FieldBytes(d4fieldJ(petty, 9))});
  }
  std::vector<long> gone;
  // The lookups below go by voucher number, so the tag changes here and is set back to GLPTT3 at
  // the end.
  d4tagSelect(petty, d4tag(petty, "GLPTT1"));
  for (const Voucher& v : before) {
    Step(panel, v.number);
    // A voucher not yet reimbursed stays, however old it is.
    if (IsBlank(v.reimbursedBy)) continue;
    // With a year starting on 1 January, a voucher of 10 December reimbursed by one of 28 December
    // goes together with it; if the reimbursement is dated 3 January, both stay. If the
    // reimbursing voucher cannot be found, the old voucher goes alone.
    if (d4seek(petty, v.reimbursedBy.c_str()) == 0 && !d4eof(petty)) {
      if (FieldBytes(d4fieldJ(petty, 3)) >= start) continue;
      gone.push_back(d4recNo(petty));
    }
    gone.push_back(v.rec);
  }
  WriteScope save;
  for (long rec : gone) {
    if (d4go(petty, rec) != 0) {
      save.Fail();
      break;
    }
    // One voucher may reimburse several others and is then listed several times, so repeats are
    // skipped.
    if (d4deleted(petty)) continue;
    if (save.Delete(petty) != 0) break;
  }
  if (!save.failed()) {
    std::vector<long> orphans;
    for (int rc = d4top(lines); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
      const std::string number = FieldBytes(d4fieldJ(lines, 1));
      // Relies on deleted vouchers no longer being found under this tag. Lines that had no voucher
      // to begin with are removed too, whatever their date.
      if (d4seek(petty, number.c_str()) != 0) orphans.push_back(d4recNo(lines));
    }
    for (long rec : orphans) {
      d4go(lines, rec);
      if (save.Delete(lines) != 0) break;
    }
  }
  d4tagSelect(petty, d4tag(petty, "GLPTT3"));
  return save.Commit();
}

int RollEndingInventory(CQVData* db) {
  DATA4* inv = UseGLINV(*db);
  if (inv == nullptr) return -1;
  WriteScope save;
  // Goes by record number, independent of any tag; the count includes deleted records, which are
  // skipped.
  for (long rec = 1; rec <= d4recCount(inv); ++rec) {
    d4go(inv, rec);
    if (d4deleted(inv)) continue;
    // In increasing order: the start of the closed year (15) comes down first.
    for (int j = 3; j <= 15; ++j) f4assignDouble(d4fieldJ(inv, j), f4double(d4fieldJ(inv, j + 12)));
    // Must follow the loop above: field 27 has already been copied to 15 and can now take 39.
    // Fields 28 to 39 are cleared last, once 16 to 27 have received them.
    for (int j = 16; j <= 27; ++j) f4assignDouble(d4fieldJ(inv, j), f4double(d4fieldJ(inv, j + 12)));
    for (int j = 28; j <= 39; ++j) f4assignDouble(d4fieldJ(inv, j), 0);
    if (save.Write(inv, rec) != 0) break;
  }
  d4changed(inv, 0);
  const int result = save.Commit();
  CloseGLINV(*db);
  return result;
}

int PurgeJournal(CQVData* db, ProgressPanelLogic* panel) {
  DATA4* journal = SelectGLJNL1(*db);
  DATA4* lines = SelectGLJNLIT1(*db);
  if (journal == nullptr || lines == nullptr) return -1;
  if (d4recCount(journal) == 0) return 0;
  Progress(panel, Say("Voucher No.", QV_CP874("เลขที่ใบสำคัญ")), d4recCount(journal));
  // Kept as strings because the tables are closed before the names are used, and the engine's own
  // text may go with them.
  const std::string journalFile = d4fileName(journal), linesFile = d4fileName(lines);
  const std::string folder = is_path;
  CODE4* cb = &db->cb4;
  DATA4* journalCopy = CreateLike(cb, journal, Join(folder, kJournalCopy));
  DATA4* linesCopy = journalCopy != nullptr ? CreateLike(cb, lines, Join(folder, kLinesCopy)) : nullptr;
  if (journalCopy == nullptr || linesCopy == nullptr) {
    if (journalCopy != nullptr) d4close(journalCopy);
    ::unlink(Join(folder, kJournalCopy).c_str());
    ShowErrorBox(kMsgJournalCopyCreate, Join(folder, kJournalCopy).c_str());
    return -1;
  }
  const std::string start = PeriodStart(1);
  int rc = 0;
  for (int r = d4top(journal); r == 0 && !d4eof(journal) && rc == 0; r = d4skip(journal, 1)) {
    const std::string number = FieldBytes(d4fieldJ(journal, 4));
    Step(panel, number);
    // Vouchers numbered "FA..." are dropped whatever their date; PostYearEndDepreciation writes
    // the depreciation vouchers again.
    if (d4deleted(journal) || FieldBytes(d4fieldJ(journal, 3)) < start || number.compare(0, 2, "FA") == 0) continue;
    rc = CopyRecord(journal, journalCopy);
    // Lines are reached through their voucher, so those of a dropped voucher, or of none, do not
    // enter the copy. The lines tag must begin with the 12-character voucher number.
    for (int l = d4seekN(lines, number.c_str(), 12); l == 0 && !d4eof(lines) && rc == 0; l = d4skip(lines, 1)) {
      if (std::strncmp(d4record(lines) + 1, number.c_str(), 12) != 0) break;
      if (!d4deleted(lines)) rc = CopyRecord(lines, linesCopy);
    }
  }
  // Closing writes out what is still buffered, so a failure here counts as a failed copy.
  if (d4close(journalCopy) != 0 || d4close(linesCopy) != 0) rc = -1;
  CloseGLJNL(*db);
  CloseGLJNLIT(*db);
  // Reached only with complete copies; after an earlier failure the original files stay as they
  // were.
  if (rc == 0 && (PutInPlace(folder, kJournalCopy, journalFile) != 0 || PutInPlace(folder, kLinesCopy, linesFile) != 0))
    rc = -1;
  if (rc != 0) ShowErrorBox(kMsgJournalCopyCreate, Join(folder, kJournalCopy).c_str());
  return rc;
}

// Belongs after PurgeJournal, which leaves the "FA" vouchers out of the new journal. Without the
// ledger link there is nothing to post, and that counts as success.
int PostYearEndDepreciation(CQVData* db) {
  if (!Company().ledgerLink) return 0;
  if (SelectFAMAS1(*db) == nullptr || UseISACC(*db) == nullptr || UseGLJNL(*db) == nullptr ||
      UseGLJNLIT(*db) == nullptr)
    return -1;
  const int rc = PostDepreciationVouchers(db, 0);
  CloseFAMAS(*db);
  CloseISACC(*db);
  CloseGLJNL(*db);
  CloseGLJNLIT(*db);
  return rc;
}
