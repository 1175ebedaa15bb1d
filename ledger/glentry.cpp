/*
 * Keeps general journal vouchers: it numbers, saves, checks, cancels, deletes, approves and posts
 * them, and prepares their VAT, cheque and withholding slip records. For a new voucher
 * AppendNewVoucher stores the header, then SaveVoucherLines finds that header and writes the lines
 * held in VoucherEdit. Changes to lines mark the account's period stale so that balances can be
 * brought up to date. The tables in CQVData share one current record each, and field pointers read
 * whatever record is current, so the code notes record numbers and goes back to them. A
 * LedgerSave's Commit returns 1 on success.
 */
#include "ledger/glentry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/screendef.h"
#include "ledger/balances.h"
#include "ledger/journal.h"
#include "ledger/wht.h"
#include "qvtable_bktrn.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_gltpl.h"
#include "qvtable_gltplit.h"
#include "qvtable_isrun.h"
#include "qvtable_isvat.h"
namespace {

// Rounding first lets a tiny remainder of floating-point sums, such as 1e-10, count as zero.
bool IsZero2(double v) { return RoundedAmount(v) == 0.0; }

// Local date as eight digits: 7 March 2024 gives "20240307". In this form dates compare correctly
// as text, which ApproveVoucherRange relies on.
std::string Today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}
// Local time as four digits: five past nine in the morning gives "0905".
std::string NowHHMM() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d", tm.tm_hour, tm.tm_min);
  return buf;
}

// Digits of the running counter for each layout. With its prefix the number stays within the
// 12-byte field: layout 1 takes 7 + 1 letter + 2 = 10, layout 2 takes 5 + 4 = 9, layout 3 takes 6
// + 4 = 10, higher ones 8 + 3 = 11.
int CounterDigits(int layout) { return layout == 1 ? 2 : layout <= 3 ? 4 : 3; }

// The header record of number made current; false when absent.
bool SeekHeader(CQVData* db, const char* number) {
  DATA4* h = SelectGLJNL1(*db);
  if (h == nullptr) return false;
  // Padding to the full key width keeps a short number from matching a longer one that merely
  // begins with it.
  const std::string key = PadText(number, 12);
  return d4seekN(h, key.c_str(), 12) == 0 && !d4eof(h);
}

// GLJNLIT records of number, in key order.
std::vector<long> LineRecords(CQVData* db, const std::string& number12) {
  // Record numbers are gathered before a caller touches a line, so rewriting or deleting lines
  // cannot upset the walk along the tag.
  std::vector<long> recs;
  DATA4* it = SelectGLJNLIT1(*db);
  if (it == nullptr) return recs;
  for (int rc = d4seekN(it, number12.c_str(), 12); rc == 0 && !d4eof(it); rc = d4skip(it, 1)) {
    if (FieldBytes(GetFldGLJNLIT(*db)->voucher) != number12) break;
    recs.push_back(d4recNo(it));
  }
  return recs;
}

// The 19-byte key is the account (15) followed by the department (4). A date outside periods 1 to
// 24 has no balance to mark and returns 0, which callers take as success.
int MarkKey(CQVData* db, const std::string& date, const std::string& key19) {
  int period = GetPeriodOfDate(date.c_str());
  if (period < 1 || period > 24) return 0;
  return MarkBalancePeriodStale(db, period, key19.c_str());
}

// Whether a cheque recorded under the voucher (kinds "QR", "QP") is
// cleared; such a cheque blocks cancel and delete.
// Records of ISVAT (first tag) or BKTRN (first tag) under a kind and the
// voucher number, in key order.
std::vector<long> VatEntriesOf(CQVData* db, const std::string& number12) {
  std::vector<long> recs;
  DATA4* v = SelectISVAT1(*db);
  if (v == nullptr) return recs;
  ISVAT_FLD* f = GetFldISVAT(*db);
  // The key is one byte of side and twelve of voucher number, so 13 bytes are sought. The cheque
  // look-ups below use a two-byte kind, hence 14.
  for (const char* side : {"S", "P"}) {
    const std::string key = side + number12;
    for (int rc = d4seekN(v, key.c_str(), 13); rc == 0 && !d4eof(v); rc = d4skip(v, 1)) {
      if (FieldBytes(f->vattyp) + FieldBytes(f->docnum) != key) break;
      recs.push_back(d4recNo(v));
    }
  }
  return recs;
}
// Returns record numbers instead of acting on the cheques, because DeleteVoucher removes them and
// would otherwise change the tag while walking it.
std::vector<long> ChequesOf(CQVData* db, const std::string& number12) {
  std::vector<long> recs;
  DATA4* b = SelectBKTRN1(*db);
  if (b == nullptr) return recs;
  BKTRN_FLD* f = GetFldBKTRN(*db);
  for (const char* kind : {"QR", "QP"}) {
    const std::string key = kind + number12;
    for (int rc = d4seekN(b, key.c_str(), 14); rc == 0 && !d4eof(b); rc = d4skip(b, 1)) {
      if (FieldBytes(f->bktrntyp) + FieldBytes(f->rcpnum) != key) break;
      recs.push_back(d4recNo(b));
    }
  }
  return recs;
}

// Walks the same keys as ChequesOf but stops at the first cheque with status "10". CancelVoucher
// and DeleteVoucher both refuse on true.
bool HasClearedCheque(CQVData* db, const std::string& number12) {
  DATA4* b = SelectBKTRN1(*db);
  if (b == nullptr) return false;
  BKTRN_FLD* f = GetFldBKTRN(*db);
  for (const char* kind : {"QR", "QP"}) {
    const std::string key = kind + number12;
    for (int rc = d4seekN(b, key.c_str(), 14); rc == 0 && !d4eof(b); rc = d4skip(b, 1)) {
      if (FieldBytes(f->bktrntyp) + FieldBytes(f->rcpnum) != key) break;
      if (FieldBytes(f->chqstat) == "10") return true;
    }
  }
  return false;
}

// Returns 0, the failure value of the saving functions, so a caller can show the reason and leave
// in one statement.
int Refuse(int message, const char* arg = nullptr) {
  if (arg != nullptr)
    ShowErrorBox(message, arg);
  else
    ShowErrorBox(message);
  NoteLedgerMessageShown();
  return 0;
}

}  // namespace

// The date must hold eight bytes and the book prefix two, as both are copied by count. For "JV",
// 20240307 and the Buddhist era the year is 2024 + 543 = 2567, giving "JV70307" for layout 1,
// "JV703" for 2, "JV6703" for 3 and "JV670307" above that. Layout 0 or less gives an empty prefix,
// meaning no automatic number.
std::string VoucherNumberPrefix(const char* bookPrefix, const char* date, int layout, bool buddhistEra) {
  if (layout <= 0) return "";
  int year = std::atoi(std::string(date, 4).c_str()) + (buddhistEra ? 543 : 0);
  const std::string mm(date + 4, 2), dd(date + 6, 2);
  char yy[8];
  std::snprintf(yy, sizeof yy, "%02d", year % 100);
  std::string p(bookPrefix, 2);
  switch (layout) {
    case 1: return p + yy[1] + mm + dd;
    case 2: return p + yy[1] + mm;
    case 3: return p + yy + mm;
    default: return p + yy + mm + dd;
  }
}

// Derives the number that follows last. With layout 3, "JV67030041" is followed by "JV67030042";
// when last is null or has another prefix, counting starts at 1. Returns 0 on success, -1 when the
// counter is used up and -2 when the layout gives no numbers.
int ComposeVoucherNumber(const char* bookPrefix, const char* date, int layout, bool buddhistEra, const char* last,
                         char* out12) {
  if (layout <= 0) return -2;
  const std::string prefix = VoucherNumberPrefix(bookPrefix, date, layout, buddhistEra);
  const int digits = CounterDigits(layout);
  // strnlen stops at 12, so last may be a raw field without a terminator.
  std::string lastNumber = last != nullptr ? std::string(last, strnlen(last, 12)) : "";
  char letter = 0;
  int counter = 1;
  if (lastNumber.compare(0, prefix.size(), prefix) == 0 && lastNumber.size() > prefix.size()) {
    size_t pos = prefix.size();
    // A character above '9' behind the prefix is the extension letter of layout 1; stepping past
    // it leaves the plain digits to be read.
    if (layout == 1 && static_cast<unsigned char>(lastNumber[pos]) > '9') letter = lastNumber[pos++];
    int old = std::atoi(lastNumber.substr(pos, static_cast<size_t>(digits)).c_str());
    int top = 1;
    for (int i = 0; i < digits; ++i) top *= 10;
    // With two digits top is 100, so 99 is the last count. "JV7030799" is followed by
    // "JV70307A00", and "JV70307A99" by "JV70307B00". Letters sort after digits in ASCII, so the
    // tag still ends with the newest number.
    if (old >= top - 1) {
      // The day's counter is used up: the letters extend layout 1; no
      // number may be issued out of order.
      if (layout != 1 || letter == 'Z') return -1;
      letter = letter == 0 ? 'A' : static_cast<char>(letter + 1);
      counter = 0;
    } else {
      counter = old + 1;
    }
  }
  char buf[32];
  if (letter != 0)
    std::snprintf(buf, sizeof buf, "%s%c%0*d", prefix.c_str(), letter, digits, counter);
  else
    std::snprintf(buf, sizeof buf, "%s%0*d", prefix.c_str(), digits, counter);
  std::string n = PadText(buf, 12);
  // Exactly 12 bytes are written, with no terminator; a caller wanting a C string must supply the
  // zero byte, as AppendNewVoucher does with its 13-byte buffer.
  std::memcpy(out12, n.data(), 12);
  return 0;
}

// Two bytes that sort in line order: 35 gives " z", 36 gives "10", 1295 gives "zz". The leading
// blank sorts before the digits. Numbers beyond 1295 are held at "zz", and no terminator is
// written.
void Base36Sequence(int n, char* out2) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  n = std::clamp(n, 0, 1295);
  out2[0] = n < 36 ? ' ' : kDigits[n / 36];
  out2[1] = kDigits[n % 36];
}

// CompareAmounts stands in for ==, since two sums of doubles can differ in their last bits and
// still be the same money.
bool VoucherTotals::balanced() const { return CompareAmounts(debit, credit) == 0; }

// Side '1' adds to the credit and any other value to the debit. Slots marked deleted stay in the
// vector until a save, so they must be left out here.
VoucherTotals ComputeVoucherTotals(const std::vector<VoucherLineSlot>& lines) {
  VoucherTotals t;
  for (const VoucherLineSlot& l : lines)
    if (!l.deleted) (l.side == '1' ? t.credit : t.debit) += l.amount;
  return t;
}

// Gives the row the amount that balances the voucher. With other lines at debit 500 and credit
// 300, column '1' gets 500 - 300 = 200. Column '0' works out at -200, so the line becomes a credit
// of 200 instead. A row outside the vector is ignored.
void BalanceLineWithF2(std::vector<VoucherLineSlot>& lines, size_t row, char column) {
  if (row >= lines.size()) return;
  VoucherLineSlot& line = lines[row];
  // The row's old amount must not count towards the totals it is about to balance.
  line.amount = 0;
  VoucherTotals t = ComputeVoucherTotals(lines);
  double amount = RoundedAmount(column == '1' ? t.debit - t.credit : t.credit - t.debit);
  char side = column;
  if (amount < 0) {
    amount = -amount;
    side = column == '1' ? '0' : '1';
  }
  line.side = side;
  line.amount = amount;
}

// Amounts are kept without a sign and the side carries the direction: -50 typed in column '0'
// becomes 50 on side '1'. The result is 0 or a message number for the caller to show.
int EnterLineAmount(VoucherLineSlot& line, char column, double amount) {
  amount = RoundedAmount(amount);
  if (amount == 0.0) {
    // A zero clears the line only in the column that holds its amount, or when the line has no
    // amount at all. In the opposite column it must not wipe the figure already entered.
    if (line.side == column || IsZero2(line.amount)) {
      line.amount = 0;
      return kMsgZeroAmount;
    }
    return 0;  // the other column holds the amount
  }
  line.side = amount < 0 ? (column == '1' ? '0' : '1') : column;
  line.amount = std::fabs(amount);
  return 0;
}

// Gives the account a line was loaded with when a voucher outside this book has had it changed:
// loaded as 1101 and now 1102 returns 1101 padded to 15. In the book's own vouchers, for new lines
// and for unchanged accounts the result is blank.
std::string PreviousAccountOf(const VoucherLineSlot& line, const char* voucher, const char* bookPrefix) {
  const bool ownBook = std::strncmp(voucher, bookPrefix, 2) == 0;
  if (ownBook || line.rec == 0 || line.loadedKey.size() < 15) return PadText("", 15);
  const std::string before = line.loadedKey.substr(0, 15);
  if (before == PadText(line.account, 15) || before == PadText("", 15)) return PadText("", 15);
  return before;
}

// Tax of 70 at a rate of 7 gives a base of 70 * 100 / 7 = 1000. A rate below 0.01 counts as none,
// which also keeps the division away from zero.
double VatBaseFromTax(double tax, double rate) {
  if (rate < 0.01) return 0;
  return RoundedAmount(tax * 100.0 / rate);
}

void LoadVoucherLines(CQVData* db, VoucherEdit& v) {
  v.lines.clear();
  const std::string number = PadText(v.number, 12);
  DATA4* it = SelectGLJNLIT1(*db);
  if (it == nullptr) return;
  GLJNLIT_FLD* f = GetFldGLJNLIT(*db);
  for (long rec : LineRecords(db, number)) {
    // Deleted records and those that cannot be reached are left out, so each slot stands for a
    // live line.
    if (d4go(it, rec) != 0 || d4deleted(it)) continue;
    VoucherLineSlot s;
    s.side = FieldBytes(f->side)[0] == '1' ? '1' : '0';
    s.flag = FieldBytes(f->adjflag)[0];
    s.account = FieldBytes(f->accnum);
    s.department = FieldBytes(f->depcod);
    // Remembers account and department as stored. MarkVoucherBalancesStale needs them to mark the
    // balance a line is leaving, and PreviousAccountOf to tell that the account changed.
    s.loadedKey = s.account + s.department;
    s.description = FieldBytes(f->descrp);
    // Joins three fields of 6, 4 and 5 bytes into 15; SaveVoucherLines cuts them apart at offsets
    // 0, 6 and 10.
    s.extra = FieldBytes(f->jobcod) + FieldBytes(f->phase) + FieldBytes(f->costcod);
    s.amount = f4double(f->amount);
    s.rec = rec;
    v.lines.push_back(s);
  }
}

// Replaces the lines with those of the template and returns 1 when its header exists, however many
// lines it has. The voucher's description changes only if the header was found.
int LoadTemplateLines(CQVData* db, const char* templateCode, VoucherEdit& v) {
  v.lines.clear();
  const std::string code = PadText(templateCode != nullptr ? templateCode : "", 8);
  DATA4* h = SelectGLTPL1(*db);
  DATA4* it = SelectGLTPLIT1(*db);
  if (h == nullptr || it == nullptr) return 0;
  int found = 0;
  if (d4seekN(h, code.c_str(), 8) == 0 && !d4eof(h)) {
    v.description = FieldBytes(GetFldGLTPL(*db)->descrp);
    found = 1;
  }
  GLTPLIT_FLD* f = GetFldGLTPLIT(*db);
  for (int rc = d4seekN(it, code.c_str(), 8); rc == 0 && !d4eof(it); rc = d4skip(it, 1)) {
    if (FieldBytes(f->tplcod) != code) break;
    VoucherLineSlot s;
    s.account = FieldBytes(f->accnum);
    s.department = FieldBytes(f->depcod);
    s.description = FieldBytes(f->descrp);
    // The marker stands for the voucher's own description: StartVoucherVatEntry and
    // StartVoucherCheque recognise it and use the voucher's text instead.
    if (IsBlank(s.description)) s.description = PadText(kVoucherDescriptionMarker, 50);
    s.side = FieldBytes(f->side)[0] == '1' ? '1' : '0';
    s.amount = f4double(f->amount);
    s.extra = PadText("", 15);
    v.lines.push_back(s);
  }
  return found;
}

// Copies another voucher's date, description and lines into v without storing anything. When the
// chosen voucher is absent it returns 0 and leaves v as it was.
int CopyVoucherInto(CQVData* db, const char* chosen, VoucherEdit& v) {
  const std::string number = PadText(chosen, 12);
  if (!SeekHeader(db, number.c_str())) return 0;
  GLJNL_FLD* f = GetFldGLJNL(*db);
  // Taken as strings at once, because the field pointers follow whichever header becomes current
  // later.
  const std::string date = FieldBytes(f->voudat), description = FieldBytes(f->descrp);
  VoucherEdit source = v;
  source.number = number;
  LoadVoucherLines(db, source);
  v.lines.clear();
  for (VoucherLineSlot l : source.lines) {
    // With no record number and no loaded key the copies count as new lines: a save appends them,
    // leaving the source's records alone, and marks no old balance for them.
    l.rec = 0;
    l.loadedKey.clear();
    l.flag = ' ';
    v.lines.push_back(l);
  }
  // The number keeps its tail but takes this book's prefix: "JV67030041" copied into book "PV"
  // becomes "PV67030041".
  v.number = PadText(v.book.prefix, 2) + number.substr(2);
  v.date = date;
  v.description = description;
  return 1;
}

// Finds the highest stored number with the prefix and lets ComposeVoucherNumber derive the next.
// The append lock must be held from here until the header is appended, as AppendNewVoucher does,
// or the result may already be taken.
int NextVoucherNumber(CQVData* db, const char* bookPrefix, const char* date, int layout, char* out12) {
  DATA4* h = SelectGLJNL1(*db);
  if (h == nullptr) return -1;
  const std::string prefix = VoucherNumberPrefix(bookPrefix, date, layout, IsBuddhistEra() != 0);
  if (prefix.empty()) return -2;
  // Behind every number that begins with the prefix, then one back.
  std::string key = prefix;
  // Filling up with 0xFF bytes makes a key that sorts after any real number with this prefix.
  key.resize(12, '\xFF');
  int rc = d4seekN(h, key.c_str(), 12);
  // Past the end of the tag the bottom record is the nearest lower one; otherwise it is the record
  // before the seek position.
  if (rc == r4eof || d4eof(h))
    rc = d4bottom(h);
  else
    rc = d4skip(h, -1);
  std::string last;
  // The record found may belong to another prefix, or there may be none before it. Either way
  // ComposeVoucherNumber starts from 1.
  if (rc == 0 && !d4eof(h) && !d4bof(h)) last = FieldBytes(GetFldGLJNL(*db)->voucher);
  return ComposeVoucherNumber(bookPrefix, date, layout, IsBuddhistEra() != 0, last.empty() ? nullptr : last.c_str(),
                              out12);
}

// Stores only the header of a new voucher; SaveVoucherLines adds the lines under the number left
// in v. A number typed by the user is kept but must not exist yet.
int AppendNewVoucher(CQVData* db, VoucherEdit& v, int layout, char status) {
  DATA4* h = SelectGLJNL1(*db);
  if (h == nullptr) return 0;
  GLJNL_FLD* f = GetFldGLJNL(*db);
  // A number is drawn when nothing follows the two-byte prefix or the placeholder stands there.
  // The length test comes first because compare at position 2 throws on a shorter string.
  const bool numbered = v.number.size() < 3 || v.number.compare(2, 8, kNewVoucherPlaceholder) == 0 ||
                        v.number.find_first_not_of(' ', 2) == std::string::npos;
  // One hold of the append lock from drawing the number to the append, so
  // two users cannot draw one number.
  if (LockRecord(h, 1) != 0) return Refuse(kMsgVoucherLocked, v.number.c_str());
  // Unlocks on each way out, refusals included. It is declared before the LedgerSave, so it is
  // destroyed after it and the lock outlasts the commit.
  struct Release {
    DATA4* h;
    ~Release() { d4unlockAppend(h); }
  } release{h};
  if (numbered) {
    char number[13] = {0};
    int rc = NextVoucherNumber(db, v.book.prefix.c_str(), v.date.c_str(), layout, number);
    if (rc == -2) return Refuse(kMsgBlankVoucherNumber);
    if (rc == -1) return Refuse(kMsgVoucherCounterUsedUp, v.book.prefix.c_str());
    if (rc != 0) return Refuse(kMsgVoucherWithoutNumber);
    // Handed back through v, so the lines saved next go under the number just drawn.
    v.number.assign(number, 12);
  } else if (SeekHeader(db, v.number.c_str())) {
    return Refuse(kMsgNumberExists, v.number.c_str());
  }
  const std::string today = Today();
  LedgerSave save(db);
  d4blank(h);
  f4assignN(f->jnltyp, PadText(v.book.code, 2).c_str(), 2);
  f4assignN(f->voudat, PadText(v.date, 8).c_str(), 8);
  f4assignN(f->voucher, PadText(v.number, 12).c_str(), 12);
  f4assignN(f->descrp, PadText(v.description, 50).c_str(), 50);
  f4assignN(f->refnum, PadText(v.reference, 12).c_str(), 12);
  f4assignN(f->source, "GL  ", 4);
  f4assignChar(f->trnstat, status);
  f4assignChar(f->docstat, 'N');
  f4assign(f->creby, SessionUserId());
  f4assignN(f->credat, today.c_str(), 8);
  f4assign(f->userid, SessionUserId());
  f4assignN(f->chgdat, today.c_str(), 8);
  save.scope().Append(h);
  return save.Commit();
}

// Marks both ends of a change: the loaded key at the saved date and the present key at the present
// date. A line moved from account A in March to B in April makes A stale in March and B in April.
// A deleted line marks only where it was. Returns -1 at the first failure.
int MarkVoucherBalancesStale(CQVData* db, const VoucherEdit& v) {
  const bool hasSaved = !IsBlank(v.savedDate);
  for (const VoucherLineSlot& l : v.lines) {
    if (hasSaved && !IsBlank(l.loadedKey))
      if (MarkKey(db, v.savedDate, PadText(l.loadedKey, 19)) != 0) return -1;
    if (!l.deleted && MarkKey(db, v.date, PadText(l.account, 15) + PadText(l.department, 4)) != 0) return -1;
  }
  return 0;
}

// Writes the slots in v.lines over the stored lines, then marks balances, moves the cheques' dates
// and stamps the header, all in one save. The header must already exist and is locked first, so
// two users cannot save the same voucher at once. Returns 1, or 0 with v.lines reloaded once
// writing has begun and failed.
int SaveVoucherLines(CQVData* db, VoucherEdit& v) {
  DATA4* h = SelectGLJNL1(*db);
  DATA4* it = SelectGLJNLIT1(*db);
  if (h == nullptr || it == nullptr || SelectGLBAL1(*db) == nullptr) return 0;
  GLJNL_FLD* hf = GetFldGLJNL(*db);
  GLJNLIT_FLD* f = GetFldGLJNLIT(*db);
  const std::string number = PadText(v.number, 12);
  if (!SeekHeader(db, number.c_str())) return Refuse(kMsgVoucherMissing, number.c_str());
  const long headerRec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return Refuse(kMsgVoucherLocked, number.c_str());
  const std::string today = Today(), now = NowHHMM();
  LedgerSave save(db);
  WriteScope& scope = save.scope();
  int seq = 0;
  for (VoucherLineSlot& l : v.lines) {
    if (save.failed()) break;
    if (l.deleted) {
      // A slot deleted before it was ever stored has no record to remove.
      if (l.rec == 0) continue;
      if (d4go(it, l.rec) != 0) {
        save.Fail();
        break;
      }
      // The record is rewritten before it is deleted, so its former account no longer stands in
      // it.
      f4assignN(f->accnum, PadText("* deleted *", 15).c_str(), 15);
      if (scope.Write(it, l.rec) != 0 || scope.Delete(it) != 0) break;
      continue;
    }
    // An empty new line is not stored. Marking it deleted also keeps it out of the balance marking
    // and of the list kept afterwards.
    if (l.rec == 0 && IsZero2(l.amount)) {
      l.deleted = true;
      continue;
    }
    // In audit mode lines already stored stay untouched unless linesRewritable is set; new lines
    // are still appended.
    if (l.rec != 0 && v.auditMode && !v.linesRewritable) continue;
    if (l.rec != 0) {
      if (d4go(it, l.rec) != 0) {
        save.Fail();
        break;
      }
    } else {
      d4blank(it);
    }
    // Deleted and empty slots have been skipped by now, so they use up no sequence number.
    if (v.book.lineNumbering) {
      char s[2];
      Base36Sequence(++seq, s);
      f4assignN(f->linseq, s, 2);
    }
    f4assignN(f->voucher, number.c_str(), 12);
    f4assignN(f->voudat, PadText(v.date, 8).c_str(), 8);
    f4assignN(f->accnum, PadText(l.account, 15).c_str(), 15);
    f4assignN(f->depcod, PadText(l.department, 4).c_str(), 4);
    const std::string extra = PadText(l.extra, 15);
    f4assignN(f->jobcod, extra.c_str(), 6);
    f4assignN(f->phase, extra.c_str() + 6, 4);
    f4assignN(f->costcod, extra.c_str() + 10, 5);
    f4assignN(f->descrp, PadText(l.description, 50).c_str(), 50);
    f4assignChar(f->side, l.side == '1' ? '1' : '0');
    char flag = l.flag;
    // Lines added to a voucher in audit mode under entryMode are flagged 'Y'. Other lines keep the
    // flag they were loaded with.
    if (l.rec == 0 && v.entryMode && v.auditMode) flag = 'Y';
    f4assignChar(f->adjflag, flag == 0 ? ' ' : flag);
    f4assignDouble(f->amount, RoundedAmount(l.amount));
    f4assignN(f->chgdat, today.c_str(), 8);
    f4assignN(f->chgtim, now.c_str(), 4);
    // Depends on loadedKey still holding the account from before the edit; it is refreshed only
    // after the commit.
    f4assignN(f->prevacc, PreviousAccountOf(l, number.c_str(), v.book.prefix.c_str()).c_str(), 15);
    if (l.rec == 0) {
      if (scope.Append(it) != 0) break;
      // From now on the slot is an existing line, so the next save rewrites this record instead of
      // appending a second one.
      l.rec = d4recNo(it);
      l.flag = flag;
    } else if (d4deleted(it)) {
      if (scope.Write(it, l.rec) != 0 || scope.Recall(it) != 0) break;
    } else if (scope.Write(it, l.rec) != 0) {
      break;
    }
  }
  // Loaded keys and the saved date must still describe the old state here, or the balances being
  // left would not be marked.
  if (!save.failed() && MarkVoucherBalancesStale(db, v) != 0) save.Fail();
  // The cheques of a voucher of the book follow its date.
  const bool ownBook = number.compare(0, 2, PadText(v.book.prefix, 2)) == 0;
  // An unchanged date needs no work, and vouchers of another book's prefix leave their cheques
  // alone.
  if (!save.failed() && ownBook && PadText(v.savedDate, 8) != PadText(v.date, 8)) {
    DATA4* b = SelectBKTRN13(*db);
    if (b != nullptr) {
      BKTRN_FLD* bf = GetFldBKTRN(*db);
      std::vector<long> cheques;
      for (int rc = d4seekN(b, number.c_str(), 12); rc == 0 && !d4eof(b); rc = d4skip(b, 1)) {
        if (FieldBytes(bf->rcpnum) != number) break;
        cheques.push_back(d4recNo(b));
      }
      for (long rec : cheques) {
        if (d4go(b, rec) != 0) {
          save.Fail();
          break;
        }
        f4assignN(bf->getdat, PadText(v.date, 8).c_str(), 8);
        if (scope.Write(b, rec) != 0) break;
      }
    }
  }
  // The header last: its stamp says the lines are complete.
  if (!save.failed()) {
    // Other steps may have moved the current header, so it is fetched again by record number
    // before its fields are set.
    if (d4go(h, headerRec) != 0) {
      save.Fail();
    } else {
      f4assign(hf->userid, SessionUserId());
      f4assignN(hf->chgdat, today.c_str(), 8);
      f4assignN(hf->voudat, PadText(v.date, 8).c_str(), 8);
      scope.Write(h, headerRec);
    }
  }
  if (save.Commit() != 1) {
    // Brings the slots back to what is on disk, dropping record numbers and deletion marks set
    // during the failed attempt.
    LoadVoucherLines(db, v);
    return 0;
  }
  // The lines now stored are the loaded state of the next edit.
  std::vector<VoucherLineSlot> kept;
  for (VoucherLineSlot& l : v.lines) {
    if (l.deleted) continue;
    l.loadedKey = PadText(l.account, 15) + PadText(l.department, 4);
    kept.push_back(l);
  }
  v.lines = kept;
  v.savedDate = v.date;
  return 1;
}

// Moves the stored lines to a new voucher date without saving edits still pending in v.lines,
// which are replaced by the stored lines on success. The copy carries the new date with the old
// saved date, so SaveVoucherLines marks both periods. With no saved date, or the same date, there
// is nothing to move and the result is 1.
int MoveStoredVoucherLines(CQVData* db, VoucherEdit& v) {
  if (IsBlank(v.savedDate) || PadText(v.savedDate, 8) == PadText(v.date, 8)) return 1;
  VoucherEdit stored = v;
  LoadVoucherLines(db, stored);
  int rc = SaveVoucherLines(db, stored);
  if (rc == 1) {
    v.lines = stored.lines;
    v.savedDate = stored.savedDate;
  }
  return rc;
}

// Returns 0 when the voucher may be edited, otherwise the message number of the first reason
// against it. The header is left current for the caller.
int CheckVoucherEditable(CQVData* db, const char* number, bool auditMode, bool entryMode, int approvalLevel) {
  if (!SeekHeader(db, number)) return kMsgVoucherMissing;
  GLJNL_FLD* f = GetFldGLJNL(*db);
  if (FieldBytes(f->docstat)[0] == 'C') return kMsgVoucherCancelled;
  // In audit mode a posted voucher is closed to editing only while it balances; one whose sides
  // differ may still be put right. entryMode skips this test.
  if (auditMode && FieldBytes(f->trnstat)[0] == 'P' && !entryMode) {
    double debit = 0, credit = 0;
    SumVoucherSides(db, number, &debit, &credit);
    if (CompareAmounts(debit, credit) == 0) return kMsgPostedVoucherAudit;
    // Summing the sides may have moved the current record, and the tests below read through f.
    SeekHeader(db, number);
  }
  int period = GetPeriodOfDate(FieldBytes(f->voudat).c_str());
  if (period < 1 || period > 24) return kMsgVoucherDateOutsidePeriods;
  if (GetPeriodStatus(period) != 0) return kMsgPeriodNotOpen;
  // An approval stamp blocks editing only where an approval level is in force.
  if (approvalLevel > 0 && !IsBlank(FieldBytes(f->approve)))
    return kMsgVoucherApproved;
  return 0;
}

namespace {

// Lines of the voucher changed by change (on the current GLJNLIT record),
// their periods marked, then the header by header; one save.
template <typename LineChange, typename HeaderChange, typename Attachments>
int ChangeVoucher(CQVData* db, const char* number, LineChange change, HeaderChange header, bool deleteHeader,
                  Attachments attachments) {
  // The frame shared by cancelling, deleting, dropping and posting: lock the header, treat each
  // line, treat the attachments, then the header. The callers supply what differs, and line and
  // attachment callbacks report failure with a non-zero result.
  DATA4* h = SelectGLJNL1(*db);
  DATA4* it = SelectGLJNLIT1(*db);
  if (h == nullptr || it == nullptr || SelectGLBAL1(*db) == nullptr) return 0;
  const std::string key = PadText(number, 12);
  if (!SeekHeader(db, key.c_str())) return Refuse(kMsgVoucherMissing, key.c_str());
  const long headerRec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return Refuse(kMsgVoucherLocked, key.c_str());
  const std::string date = FieldBytes(GetFldGLJNL(*db)->voudat);
  GLJNLIT_FLD* f = GetFldGLJNLIT(*db);
  LedgerSave save(db);
  for (long rec : LineRecords(db, key)) {
    if (d4go(it, rec) != 0) {
      save.Fail();
      break;
    }
    // Read before the change, which may delete or alter the record the key comes from.
    const std::string lineKey = FieldBytes(f->accnum) + FieldBytes(f->depcod);
    // As in SaveVoucherLines, a failed scope call just ends the loop, while Fail is called for
    // failures outside the scope such as d4go or MarkKey.
    if (change(it, rec, save.scope()) != 0) break;
    if (MarkKey(db, date, lineKey) != 0) {
      save.Fail();
      break;
    }
  }
  if (!save.failed() && attachments(save.scope()) != 0) save.Fail();
  if (!save.failed()) {
    if (d4go(h, headerRec) != 0) {
      save.Fail();
    } else {
      header(GetFldGLJNL(*db));
      // The header is written first and deleted only if that worked.
      if (save.scope().Write(h, headerRec) == 0 && deleteHeader) save.scope().Delete(h);
    }
  }
  return save.Commit();
}

}  // namespace

// Keeps the voucher and its number but zeroes the line amounts and sets the status to 'C', which
// DeleteVoucher demands before it removes anything. Posted vouchers in audit mode and those with a
// cleared cheque are refused.
int CancelVoucher(CQVData* db, const char* number, bool auditMode, const char* bookPrefix) {
  if (!SeekHeader(db, number)) return Refuse(kMsgVoucherMissing, number);
  GLJNL_FLD* hf = GetFldGLJNL(*db);
  if (auditMode && FieldBytes(hf->trnstat)[0] == 'P') return Refuse(kMsgVoucherPostedProtected);
  const std::string key = PadText(number, 12);
  if (HasClearedCheque(db, key)) return Refuse(kMsgClearedChequeBlocks);
  // VAT entries and slips are touched only when the number begins with this book's prefix; a null
  // prefix leaves them alone.
  const bool ownBook = bookPrefix != nullptr && key.compare(0, 2, PadText(bookPrefix, 2)) == 0;
  // The voucher's VAT entries keep their record, amounts blanked, marked
  // cancelled; its slips go.
  auto attachments = [&](WriteScope& scope) {
    if (!ownBook) return 0;
    for (long rec : VatEntriesOf(db, key)) {
      DATA4* v = SelectISVAT1(*db);
      ISVAT_FLD* f = GetFldISVAT(*db);
      if (d4go(v, rec) != 0) return -1;
      for (FIELD4* amount : {f->amt01, f->vat01, f->amt02, f->vat02, f->deduct}) f4assignDouble(amount, 0.0);
      f4assignChar(f->docstat, 'C');
      if (scope.Write(v, rec) != 0) return -1;
    }
    return DeleteDocumentWhtSlips(db, key.c_str()) < 0 ? -1 : 0;
  };
  const std::string today = Today();
  return ChangeVoucher(
      db, number,
      [&](DATA4* it, long rec, WriteScope& s) {
        // Account and department stay in the line, so ChangeVoucher still marks the balance that
        // loses the amount.
        f4assignDouble(GetFldGLJNLIT(*db)->amount, 0.0);
        return s.Write(it, rec);
      },
      [&](GLJNL_FLD* h) {
        f4assign(h->userid, SessionUserId());
        f4assignN(h->chgdat, today.c_str(), 8);
        f4assignChar(h->docstat, 'C');
      },
      false, attachments);
}

// The second step after CancelVoucher: removes lines, attachments and header of a voucher whose
// status is already 'C'. The posting and cheque tests are repeated because the voucher may have
// changed since it was cancelled.
int DeleteVoucher(CQVData* db, const char* number, bool auditMode, const char* bookPrefix) {
  if (!SeekHeader(db, number)) return Refuse(kMsgVoucherMissing, number);
  GLJNL_FLD* hf = GetFldGLJNL(*db);
  if (auditMode && FieldBytes(hf->trnstat)[0] == 'P') return Refuse(kMsgVoucherPostedProtected);
  const std::string key = PadText(number, 12);
  if (HasClearedCheque(db, key)) return Refuse(kMsgClearedChequeBlocks);
  if (FieldBytes(hf->docstat)[0] != 'C') return Refuse(kMsgDeleteVoucherFirst);
  const bool ownBook = bookPrefix != nullptr && key.compare(0, 2, PadText(bookPrefix, 2)) == 0;
  auto attachments = [&](WriteScope& scope) {
    if (!ownBook) return 0;
    for (long rec : VatEntriesOf(db, key)) {
      DATA4* v = SelectISVAT1(*db);
      if (d4go(v, rec) != 0 || scope.Delete(v) != 0) return -1;
    }
    // Cheques go only here; cancelling leaves them in place.
    for (long rec : ChequesOf(db, key)) {
      DATA4* b = SelectBKTRN1(*db);
      if (d4go(b, rec) != 0 || scope.Delete(b) != 0) return -1;
    }
    return DeleteDocumentWhtSlips(db, key.c_str()) < 0 ? -1 : 0;
  };
  return ChangeVoucher(
      db, number, [&](DATA4* it, long, WriteScope& s) { return s.Delete(it); }, [](GLJNL_FLD*) {}, true,
      attachments);
}

// Removes a header that has no live line left. One live line is enough to return 0 and change
// nothing; records with the deletion mark do not count. The line and attachment callbacks do
// nothing, since only the header is to go.
int DropVoucherWithoutLines(CQVData* db, const char* number) {
  DATA4* it = SelectGLJNLIT1(*db);
  if (it == nullptr) return 0;
  const std::string key = PadText(number, 12);
  for (long rec : LineRecords(db, key))
    if (d4go(it, rec) == 0 && !d4deleted(it)) return 0;
  return ChangeVoucher(
      db, number, [](DATA4*, long, WriteScope&) { return 0; }, [](GLJNL_FLD*) {}, true,
      [](WriteScope&) { return 0; });
}

namespace {

// Sets or withdraws an approval, which consists of the date in approve and the user in authid. The
// locked message is a parameter because single and range approval word it differently.
int StampApproval(CQVData* db, const char* number, int approve, int lockedMessage, bool log) {
  DATA4* h = SelectGLJNL1(*db);
  if (h == nullptr) return 0;
  if (!SeekHeader(db, number)) return Refuse(kMsgVoucherMissing, number);
  const long rec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return Refuse(lockedMessage, number);
  GLJNL_FLD* f = GetFldGLJNL(*db);
  // The log entry comes before the stamp, as it quotes the earlier approval date and user that the
  // stamp overwrites.
  if (log) {
    const std::string key = FieldBytes(f->voucher), shown = Trimmed(key), before = FieldBytes(f->approve);
    if (!approve) {
      WriteActivityLogKey(db, kLogVoucherApprovalCancelled, key.c_str(), shown.c_str());
    } else if (IsBlank(before)) {
      WriteActivityLogKey(db, kLogVoucherApproved, key.c_str(), shown.c_str());
    } else {
      // Turns "20240307" into "07/03/24".
      const std::string earlier = before.substr(6, 2) + "/" + before.substr(4, 2) + "/" + before.substr(2, 2);
      WriteActivityLogKey(db, kLogVoucherApprovedAgain, key.c_str(), shown.c_str(), earlier.c_str(),
                          Trimmed(FieldBytes(f->authid)).c_str());
    }
  }
  LedgerSave save(db);
  if (approve) {
    f4assign(f->authid, SessionUserId());
    f4assignN(f->approve, Today().c_str(), 8);
  } else {
    // Both fields are blanked; a blank approve is what CheckVoucherEditable and the log branch
    // above read as not approved.
    f4assign(f->authid, "");
    f4assign(f->approve, "");
  }
  save.scope().Write(h, rec);
  return save.Commit();
}

}  // namespace

int ApproveVoucher(CQVData* db, const char* number, int approve, bool log) {
  return StampApproval(db, number, approve, kMsgVoucherLocked, log);
}

// Approves the vouchers of one book within inclusive date and number limits; a blank limit leaves
// that end open. Numbers are collected first, because each approval seeks and writes in the same
// table. A voucher that cannot be approved is counted as failed and the run goes on.
ApprovalCounts ApproveVoucherRange(CQVData* db, const char* bookCode, const char* first, const char* last,
                                   const char* fromNumber, const char* toNumber, bool log,
                                   const std::function<bool(const std::string&)>& approveUnprinted,
                                   const ApprovalProgress& progress) {
  ApprovalCounts counts;
  DATA4* h = SelectGLJNL1(*db);
  if (h == nullptr) return counts;
  GLJNL_FLD* f = GetFldGLJNL(*db);
  const std::string book = PadText(bookCode, 2), from = PadText(fromNumber, 12), to = PadText(toNumber, 12);
  const bool fromBlank = from == PadText("", 12), toBlank = to == PadText("", 12);
  std::vector<std::string> numbers;
  for (int rc = d4top(h); rc == 0 && !d4eof(h); rc = d4skip(h, 1)) {
    const std::string number = FieldBytes(f->voucher), date = FieldBytes(f->voudat);
    if (FieldBytes(f->jnltyp) != book || date < std::string(first, 8) || date > std::string(last, 8)) continue;
    if ((!fromBlank && number < from) || (!toBlank && number > to)) continue;
    numbers.push_back(number);
  }
  // Reads the current header through f, so SeekHeader must have just found this voucher and
  // progress.before must not move the record.
  auto approveOne = [&](const std::string& number) {
    const char status = FieldBytes(f->docstat)[0];
    if (status != 'N' && status != 'M') return false;
    // The question is put only for a voucher never printed, and not at all when no callback was
    // given.
    if (approveUnprinted && f4int(f->prncnt) < 1 && !approveUnprinted(number)) return false;
    return StampApproval(db, number.c_str(), 1, kMsgVoucherInUseNotApproved, log) == 1;
  };
  for (const std::string& number : numbers) {
    // A voucher that has gone since the list was made is passed over and counted in neither total.
    if (!SeekHeader(db, number.c_str())) continue;
    if (progress.before) progress.before(number);
    ++(approveOne(number) ? counts.approved : counts.failed);
    if (progress.after) progress.after(counts);
  }
  return counts;
}

// Turns the unposted vouchers ('U') of a book into posted ones ('P'); a blank or null code takes
// every book. Returns the number posted, or -1 when a voucher or the final commit fails.
int PostBookVouchers(CQVData* db, const char* bookCode) {
  DATA4* h = SelectGLJNL1(*db);
  if (h == nullptr || SelectGLJNLIT1(*db) == nullptr || SelectGLBAL1(*db) == nullptr) return -1;
  GLJNL_FLD* f = GetFldGLJNL(*db);
  const std::string book = PadText(bookCode != nullptr ? bookCode : "", 2);
  const bool everyBook = book == "  ";
  // Listed before the change, since ChangeVoucher seeks and moves through the same header table.
  std::vector<std::string> numbers;
  for (int rc = d4top(h); rc == 0 && !d4eof(h); rc = d4skip(h, 1))
    if ((everyBook || FieldBytes(f->jnltyp) == book) && FieldBytes(f->trnstat)[0] == 'U')
      numbers.push_back(FieldBytes(f->voucher));
  int posted = 0;
  LedgerSave save(db);
  for (const std::string& number : numbers) {
    // Balances count posted lines only: every line's period is stale now.
    if (ChangeVoucher(
            db, number.c_str(), [](DATA4*, long, WriteScope&) { return 0; },
            [](GLJNL_FLD* hh) { f4assignChar(hh->trnstat, 'P'); }, false, [](WriteScope&) { return 0; }) != 1)
      save.Fail();
    if (save.failed()) break;
    ++posted;
  }
  return save.Commit() == 1 ? posted : -1;
}

// Lists the records the user should fill in for the voucher and stores nothing. VAT entries come
// first, then cheques, then withholding slips, each in line order; one line can appear in more
// than one group. Entries refer to lines by index, so v.lines must not be reordered while the plan
// is in use.
std::vector<VoucherAttachment> PlanVoucherAttachments(CQVData* db, const VoucherEdit& v) {
  std::vector<VoucherAttachment> plan;
  const CompanyValues& c = Company();
  auto link = [&](int slot) { return PadText(c.linkAccounts[slot], 15); };
  for (size_t i = 0; i < v.lines.size(); ++i) {
    if (v.lines[i].deleted) continue;
    const std::string account = PadText(v.lines[i].account, 15);
    // An unset link account is all blanks and would otherwise match a line without an account.
    if (account == link(6) && !IsBlank(account)) plan.push_back({AttachmentKind::kPurchaseVat, i, {}, {}});
    else if (account == link(10) && !IsBlank(account)) plan.push_back({AttachmentKind::kSalesVat, i, {}, {}});
  }
  // The cheque methods whose cheque switch is on, by account.
  struct Method {
    bool received;
    std::string account, prefix, bank;
  };
  std::vector<Method> methods;
  if (DATA4* run = UseISRUN(*db)) {
    // The walk below changes ISRUN's tag and position; both are kept so they can be put back for
    // other users of the table.
    TAG4* keep = d4tagSelected(run);
    const long rec = d4recNo(run);
    d4tagSelect(run, GetTagISRUN(*db)->tag4);
    ISRUN_FLD* r = GetFldISRUN(*db);
    for (const char* type : {"ZR", "ZP"})
      for (int rc = d4seekN(run, type, 2); rc == 0 && !d4eof(run); rc = d4skip(run, 1)) {
        if (FieldBytes(r->doctyp) != type) break;
        if (FieldBytes(r->srv_vattyp)[0] != 'Y') continue;
        // ZR rows are receiving methods and ZP rows paying ones. The bank is the first two
        // characters of the short name.
        methods.push_back(
            {type[1] == 'R', FieldBytes(r->accnum01), FieldBytes(r->prefix), FieldBytes(r->shortnam).substr(0, 2)});
      }
    d4tagSelect(run, keep);
    // A position outside the stored records cannot be gone back to.
    if (rec > 0 && rec <= d4recCount(run)) d4go(run, rec);
  }
  for (size_t i = 0; i < v.lines.size(); ++i) {
    if (v.lines[i].deleted) continue;
    const std::string account = PadText(v.lines[i].account, 15);
    if (IsBlank(account)) continue;
    const Method* found = nullptr;
    // The first match wins and receiving methods are tried before paying ones. The company's link
    // accounts serve only when no method fits.
    for (bool received : {true, false})
      for (const Method& m : methods)
        if (found == nullptr && m.received == received && PadText(m.account, 15) == account) found = &m;
    if (found != nullptr)
      plan.push_back({found->received ? AttachmentKind::kReceivedCheque : AttachmentKind::kPaidCheque, i,
                      found->prefix, found->received ? std::string() : found->bank});
    else if (account == link(3))
      plan.push_back({AttachmentKind::kReceivedCheque, i, {}, {}});
    else if (account == link(8))
      plan.push_back({AttachmentKind::kPaidCheque, i, {}, {}});
  }
  for (size_t i = 0; i < v.lines.size(); ++i)
    if (!v.lines[i].deleted && !IsBlank(v.lines[i].account) && PadText(v.lines[i].account, 15) == link(9))
      plan.push_back({AttachmentKind::kWhtSlip, i, {}, {}});
  return plan;
}

// Sets up a blank VAT entry for the user to complete; StoreVoucherVatEntry appends it later. A
// null line gives an entry without amounts.
void StartVoucherVatEntry(CQVData* db, const VoucherEdit& v, char side, const VoucherLineSlot* line, double rate) {
  DATA4* vat = UseISVAT(*db);
  if (vat == nullptr) return;
  ISVAT_FLD* f = GetFldISVAT(*db);
  d4blank(vat);
  f4assignChar(f->vattyp, side);
  f4assignN(f->docnum, PadText(v.number, 12).c_str(), 12);
  f4assignN(f->vatdat, PadText(v.date, 8).c_str(), 8);
  f4assignN(f->docdat, PadText(v.date, 8).c_str(), 8);
  // The VAT period starts as the first of the month: 20240307 gives 20240301.
  if (!IsBlank(v.date)) f4assignN(f->vatprd, (PadText(v.date, 8).substr(0, 6) + "01").c_str(), 8);
  std::string name = v.description;
  if (line != nullptr) {
    if (line->description.compare(0, 3, kVoucherDescriptionMarker) != 0) name = line->description;
    const double tax = RoundedAmount(line->amount);
    double base = VatBaseFromTax(tax, rate);
    // The computed base carries the tax's rounding, so a voucher line less than 1.00 away is taken
    // as the true base. Tax of 70 at 7 gives 1000, and a line of 1000.40 replaces it. The first
    // such line is used.
    for (const VoucherLineSlot& l : v.lines)
      if (!l.deleted && std::fabs(l.amount - base) < 1.0) {
        base = RoundedAmount(l.amount);
        break;
      }
    f4assignDouble(f->vat01, tax);
    f4assignDouble(f->amt01, base);
  }
  f4assign(f->descrp, Trimmed(name).c_str());
  if (db->ISFLD_data != nullptr)
    if (FIELD4* old = d4field(db->ISFLD_data, "OLDREFNUM")) f4assign(old, FieldBytes(f->refnum).c_str());
}

// Sets up a blank cheque for the user to complete; StoreVoucherCheque saves it later. Kind is "QR"
// for a received cheque, and anything else is treated as paid.
void StartVoucherCheque(CQVData* db, const VoucherEdit& v, const char* kind, const VoucherLineSlot* line,
                        const std::string& methodPrefix, const std::string& methodBank) {
  DATA4* b = UseBKTRN(*db);
  if (b == nullptr) return;
  BKTRN_FLD* f = GetFldBKTRN(*db);
  const bool positioned = d4recNo(b) >= 1 && !d4eof(b);
  // Prefix and bank are taken from the cheque now current, before d4blank wipes them, so that a
  // run of cheques keeps both.
  std::string prefix = positioned ? FieldBytes(f->chqnum).substr(0, 2) : std::string("  ");
  std::string bank = positioned ? FieldBytes(f->bnkacc) : std::string("  ");
  d4blank(b);
  const bool received = std::strncmp(kind, "QR", 2) == 0;
  // The method's prefix comes first, then the previous cheque's, then the kind itself.
  if (IsBlank(prefix)) prefix = kind;
  if (line != nullptr && !IsBlank(methodPrefix)) prefix = PadText(methodPrefix, 2);
  // Only paid cheques carry a bank: the method's, else the previous cheque's, else the company's
  // default.
  if (!received && line != nullptr && !IsBlank(methodBank)) bank = methodBank;
  if (!received && IsBlank(bank)) bank = Company().paidChequeBank;
  f4assignChar(f->cmplapp, 'Y');
  f4assignDouble(f->remamt, -1.0);
  f4assignN(f->rcpnum, PadText(v.number, 12).c_str(), 12);
  f4assignN(f->chqdat, PadText(WorkingDate(), 8).c_str(), 8);
  f4assignN(f->bktrntyp, kind, 2);
  f4assignN(f->chqnum, PadText(prefix, 12).c_str(), 12);
  f4assign(f->remark, Trimmed(v.description).c_str());
  if (received) {
    f4assign(f->chqstat, "00");
    f4assignChar(f->inout, '0');
  } else {
    f4assign(f->chqstat, "05");
    f4assignChar(f->inout, '1');
    f4assignN(f->bnkacc, PadText(bank, 2).c_str(), 2);
  }
  if (line != nullptr) {
    const std::string text =
        line->description.compare(0, 3, kVoucherDescriptionMarker) == 0 ? v.description : line->description;
    f4assignN(f->depcod, PadText(line->department, 4).c_str(), 4);
    f4assignDouble(f->amount, RoundedAmount(line->amount));
    f4assign(f->remark, Trimmed(text).c_str());
    f4assign(f->name, Trimmed(text).c_str());
  }
}

// Completes the cheque in the record buffer and appends it, or rewrites the current record when
// not adding. The typed amount and cheque date must be in place, since netamt and trndat are
// copied from them.
int StoreVoucherCheque(CQVData* db, const VoucherEdit& v, bool adding) {
  DATA4* b = UseBKTRN(*db);
  if (b == nullptr) return 0;
  BKTRN_FLD* f = GetFldBKTRN(*db);
  f4assign(f->userid, SessionUserId());
  f4assignN(f->chgdat, Today().c_str(), 8);
  // The voucher's date; SaveVoucherLines keeps this field in step when that date changes.
  f4assignN(f->getdat, PadText(v.date, 8).c_str(), 8);
  f4assignN(f->trndat, FieldBytes(f->chqdat).c_str(), 8);
  f4assignDouble(f->netamt, f4double(f->amount));
  f4assign(f->refdoc, "~");
  f4assign(f->refnum, "~");
  LedgerSave save(db);
  if (adding)
    save.scope().Append(b);
  else
    save.scope().Write(b, d4recNo(b));
  return save.Commit();
}

// Appends the record buffer as it stands, so nothing may move ISVAT's position between
// StartVoucherVatEntry and this call.
int StoreVoucherVatEntry(CQVData* db) {
  DATA4* vat = UseISVAT(*db);
  if (vat == nullptr) return 0;
  LedgerSave save(db);
  save.scope().Append(vat);
  return save.Commit();
}

// Saves the entry now current with its edits and resets its document date to the voucher's.
// Returns 0 when no record is current.
int RewriteVoucherVatEntry(CQVData* db, const VoucherEdit& v) {
  DATA4* vat = UseISVAT(*db);
  if (vat == nullptr || d4recNo(vat) < 1 || d4eof(vat)) return 0;
  f4assignN(GetFldISVAT(*db)->docdat, PadText(v.date, 8).c_str(), 8);
  LedgerSave save(db);
  save.scope().Write(vat, d4recNo(vat));
  return save.Commit();
}

bool VoucherChequeCleared(CQVData* db) {
  // Uses the table only if it is already open; with none open, or no current record, there is no
  // cheque to call cleared.
  DATA4* b = db->BKTRN_data;
  if (b == nullptr || d4recNo(b) < 1 || d4eof(b)) return false;
  return FieldBytes(GetFldBKTRN(*db)->chqstat) == "10";
}

// Each mark is committed on its own, so one that is locked or gone does not hold up the others.
// Returns how many were written.
int WriteVoucherReferences(CQVData* db, const std::vector<ReferenceMark>& marks) {
  DATA4* h = UseGLJNL(*db);
  if (h == nullptr) return 0;
  int written = 0;
  for (const ReferenceMark& m : marks) {
    if (m.record < 1 || m.record > d4recCount(h)) continue;
    if (d4go(h, m.record) != 0 || LockRecord(h, 0) != 0) continue;
    // Read again under the lock: only the reference changes.
    if (d4go(h, m.record) == 0 && !d4deleted(h)) {
      f4assignN(GetFldGLJNL(*db)->refnum, PadText(m.reference, 12).c_str(), 12);
      WriteScope save;
      save.Write(h, m.record);
      // A WriteScope reports success as 0, unlike LedgerSave, whose Commit returns 1.
      if (save.Commit() == 0) ++written;
    }
    d4unlock(h);
  }
  return written;
}

// Level '0' on the book permits printing outright. Levels '1' to '9', or a company level above
// zero, forbid it from the preview. With a blank book level and company level 0, only a document
// with status 'O' is held back.
bool VoucherPreviewMayPrint(char bookReprintLevel, int companyReprint, char docStatus) {
  if (bookReprintLevel == '0') return true;
  const bool controlled = (bookReprintLevel >= '1' && bookReprintLevel <= '9') || companyReprint > 0;
  return !(controlled || docStatus == 'O');
}

// Counts a finished printing on the header, logs it where needed and returns the new count, or -1
// when the voucher is missing, locked or not saved.
int RecordVoucherPrint(CQVData* db, const char* number, char bookReprintLevel, int beforePrintResult,
                       const char* runDate, const char* runTime) {
  if (!SeekHeader(db, number)) return -1;
  DATA4* h = db->GLJNL_data;
  const long rec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return -1;
  // Another user may have printed it since the print began.
  d4go(h, rec);
  GLJNL_FLD* f = GetFldGLJNL(*db);
  const int count = f4int(f->prncnt);
  const std::string key = FieldBytes(f->voucher);
  const std::string shown = Trimmed(key);
  const bool levelSet = bookReprintLevel >= '1' && bookReprintLevel <= '9';
  // Logged as a reprint only when it was printed before and reprints are controlled by the book or
  // the company. With a count of 2 the entry carries 3.
  if (bookReprintLevel != '0' && count > 0 && (levelSet || Company().reprintLevel > 0)) {
    const std::string date = FieldBytes(f->prndat);
    // Names the previous printing, for example "JV67030041 07/03/24 14:05". It must be built
    // before the new date and time replace the old ones.
    std::string last = shown;
    if (!IsBlank(date) && date.size() >= 8)
      last += " " + date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(2, 2);
    const std::string time = Trimmed(FieldBytes(f->prntim));
    if (!time.empty()) last += " " + time;
    WriteActivityLogKey(db, kLogVoucherReprint, key.c_str(), last.c_str(), count + 1);
  } else if (beforePrintResult == 2) {
    WriteActivityLogKey(db, kLogVoucherPrintAuthorised, key.c_str(), shown.c_str());
  }
  f4assign(f->userprn, SessionUserId());
  // The count was read under the lock, so two users printing at once cannot both store the same
  // value.
  f4assignDouble(f->prncnt, count + 1);
  f4assignN(f->prndat, PadText(runDate != nullptr ? runDate : "", 8).c_str(), 8);
  f4assignN(f->prntim, PadText(runTime != nullptr ? runTime : "", 8).c_str(), 8);
  LedgerSave save(db);
  save.scope().Write(h, rec);
  const int rc = save.Commit();
  d4unlock(h);
  return rc == 1 ? count + 1 : -1;
}

// Adds one line to a template in the layout LoadTemplateLines reads. Any side other than '1' is
// stored as '0', and the template's header is not looked up here.
int AppendTemplateLine(CQVData* db, const char* templateCode, const char* account, const char* department,
                       const char* description, char side, double amount) {
  DATA4* it = SelectGLTPLIT1(*db);
  if (it == nullptr) return 0;
  GLTPLIT_FLD* f = GetFldGLTPLIT(*db);
  LedgerSave save(db);
  d4blank(it);
  f4assignN(f->tplcod, PadText(templateCode, 8).c_str(), 8);
  f4assignN(f->accnum, PadText(account, 15).c_str(), 15);
  f4assignN(f->depcod, PadText(department, 4).c_str(), 4);
  f4assignN(f->descrp, PadText(description, 50).c_str(), 50);
  f4assignChar(f->side, side == '1' ? '1' : '0');
  f4assignDouble(f->amount, RoundedAmount(amount));
  save.scope().Append(it);
  return save.Commit();
}

// Deletes the lines first and the header last, in one save, with the header locked throughout the
// search. Returns 0 when the template does not exist.
int DeleteTemplate(CQVData* db, const char* templateCode) {
  DATA4* h = SelectGLTPL1(*db);
  DATA4* it = SelectGLTPLIT1(*db);
  if (h == nullptr || it == nullptr) return 0;
  const std::string code = PadText(templateCode, 8);
  if (d4seekN(h, code.c_str(), 8) != 0 || d4eof(h)) return 0;
  const long headerRec = d4recNo(h);
  if (LockRecord(h, 0) != 0) return Refuse(kMsgVoucherLocked, code.c_str());
  LedgerSave save(db);
  // The tag leaves out deleted lines, so each seek finds the next one.
  while (!save.failed() && d4seekN(it, code.c_str(), 8) == 0 && !d4eof(it)) {
    // Must leave the loop on failure: a line not deleted would be found again by the next seek.
    if (save.scope().Delete(it) != 0) break;
  }
  if (!save.failed()) {
    if (d4go(h, headerRec) != 0)
      save.Fail();
    else
      save.scope().Delete(h);
  }
  return save.Commit();
}

// Tells a selection from a single code, judging the first four characters only. Blank text and
// "A*" are patterns; "0101" is not.
bool IsDepartmentPattern(const std::string& text) {
  const std::string head = PadText(text, 4).substr(0, 4);
  return head == "    " || head.find_first_of("*?") != std::string::npos;
}

// Accepts a department pattern or an existing code at once. Any other text opens the selection
// list, and the field is valid only if that list returns 1.
int vb_isdep(CallbackCall& call) {
  if (call.text == nullptr || call.form == nullptr) return 0;
  if (IsDepartmentPattern(*call.text)) return 1;
  if (SeekDepartmentCode(call.form->db, PadText(*call.text, 4).c_str()) == 0) return 1;
  // The list is looked up by name among the form's callbacks; without it an unknown code is simply
  // refused.
  ScreenCallback list = ResolveCallback(call.form->callbacks, "isdepsl");
  return list != nullptr && list(call) == 1 ? 1 : 0;
}
