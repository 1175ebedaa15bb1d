/*
 * Rebuilds the balances of one side, suppliers or customers, from its documents, and closes its
 * year with much the same steps. A PartySide supplies tables, tags, field names and routines, and
 * a Run carries the bound handles from step to step. BringForward must come first, because it
 * resets the amounts that the later steps add to. The steps of a run share one WriteScope and stop
 * at the first that fails. Tables are locked before the steps and closed after them. The functions
 * at the end only fix the side, mode and code range.
 */
#include "maintenance/partyrecalc.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/runlog.h"
#include "maintenance/partyrun.h"
#include "qvtable_bktrn.h"
#include "qvtable_bktrnit.h"
#include "qvtable_glptt.h"
#include "qvtable_isprd.h"
#include "qvtable_istax.h"
#include "qvtable_isvat.h"

namespace {

// The side's handles and fields of one run.
struct Run {
  // RecalcPartyBalances and ClosePartyYear fill these members by position, from side to bank, so
  // their order must not change without those two. The field pointers stay null until Bind has
  // run.
  const PartySide& side;
  CQVData* db;
  int mode;
  // The range is held as ten-byte keys from Key10, to fit the seeks and comparisons on partner
  // codes. Bind sets periodStart, the first day of period 1.
  std::string from, to, periodStart;
  ProgressPanelLogic* panel;
  DATA4 *trn = nullptr, *mas = nullptr, *bal = nullptr, *bank = nullptr;
  FIELD4 *rectyp = nullptr, *docnum = nullptr, *docdat = nullptr, *dntyp = nullptr, *partner = nullptr, *amount = nullptr, *netamt = nullptr, *netval = nullptr, *advamt = nullptr, *remamt = nullptr, *cmplapp = nullptr,
      *cmpldat = nullptr, *docstat = nullptr, *tax = nullptr, *keptDate = nullptr;
  FIELD4 *masCode = nullptr, *masBalance = nullptr, *masCheques = nullptr, *balCode = nullptr, *balBegbal = nullptr;
  FIELD4 *bankType = nullptr, *bankPartner = nullptr, *bankAmount = nullptr, *bankStatus = nullptr, *bankNumber = nullptr, *bankOpen = nullptr;
  // Limits the error box to the first missing partner of a run; the log still gets every one.
  bool missingShown = false;
};

const char* Lang(const char* const texts[2]) { return SessionLanguage() == 'E' ? texts[0] : texts[1]; }

void Progress(Run& r, const char* const texts[2], long count) {
  if (r.panel == nullptr) return;
  r.panel->SetText(Lang(texts));
  r.panel->Start(0, count);
}
void Detail(Run& r, const std::string& a, const std::string& b) {
  if (r.panel == nullptr) return;
  r.panel->SetDetail((TrimmedRight(a) + " " + TrimmedRight(b)).c_str());
  r.panel->StepIt();
}

// The partner's master record, looked up by code: true when found.
bool SeekPartner(Run& r, const std::string& code) {
  // A blank code is refused before the seek, since a master record with a blank code may exist and
  // would otherwise be taken for the partner.
  if (IsBlank(code)) return false;
  d4tagSelect(r.mas, d4tag(r.mas, r.side.masByCode));
  return d4seekN(r.mas, code.c_str(), 10) == 0 && !d4deleted(r.mas);
}

void NoPartner(Run& r) {
  const std::string number = FieldBytes(r.docnum), code = FieldBytes(r.partner);
  if (r.mode == kRecalcWindow && !r.missingShown) {
    r.missingShown = true;
    ShowErrorBox(r.side.msgNoPartnerBox, TrimmedRight(code).c_str(), TrimmedRight(number).c_str());
  }
  WriteRunLog(r.side.msgNoPartnerLog, TrimmedRight(number).c_str(), TrimmedRight(code).c_str());
}

int BringForward(Run& r, WriteScope& save) {
  // Resets each partner in the range to its brought-forward amount, so that a repeated run counts
  // nothing twice. The year-end mode first adds the closed year's movements to that amount. A
  // partner without a balance record gets one here.
  Progress(r, r.side.textBroughtForward, d4recCount(r.mas));
  d4tagSelect(r.mas, d4tag(r.mas, r.side.masByCode));
  d4tagSelect(r.bal, d4tag(r.bal, r.side.balByCode));
  // Codes are collected first: deleting and writing while walking the tag
  // would move the walk.
  std::vector<long> records;
  // Only r4eof ends the search. When the first code is not on file, the seek stops at the next
  // higher one and the walk starts there.
  for (int rc = d4seekN(r.mas, r.from.c_str(), 10); rc != r4eof && !d4eof(r.mas); rc = d4skip(r.mas, 1)) {
    if (FieldBytes(r.masCode) > r.to) break;
    if (!d4deleted(r.mas)) records.push_back(d4recNo(r.mas));
  }
  std::string previous;
  bool first = true;
  for (long rec : records) {
    d4go(r.mas, rec);
    const std::string code = FieldBytes(r.masCode);
    Detail(r, code, "");
    if (IsBlank(code) && r.mode != kRecalcYearEnd) {
      if (save.Delete(r.mas) != 0) return -1;
      continue;
    }
    const partyrun::Image masBefore(r.mas);
    if (r.mode == kRecalcYearEnd) {
      if (d4seekN(r.bal, code.c_str(), 10) != 0) {
        WriteRunLog(r.side.msgBalanceMade, TrimmedRight(code).c_str());
        d4blank(r.bal);
        f4assignN(r.balCode, code.c_str(), code.size());
        for (int j = 2; j <= 122; ++j) f4assignDouble(d4fieldJ(r.bal, j), 0);
        if (save.Append(r.bal) != 0) return -1;
        d4flush(r.bal);
      }
      // The closed year's movements join the brought-forward balance.
      double carried = f4double(r.balBegbal);
      // Each group is twelve fields, one a month. With 1000 brought forward, credit 500, note up
      // 50, note down 30 and paying 400, the new amount is 1120. The cash group is not part of the
      // sum.
      for (int k = 0; k < 12; ++k)
        carried += f4double(d4fieldJ(r.bal, r.side.groupCredit + k)) + f4double(d4fieldJ(r.bal, r.side.groupNoteUp + k)) -
                   f4double(d4fieldJ(r.bal, r.side.groupNoteDown + k)) - f4double(d4fieldJ(r.bal, r.side.groupPaying + k));
      AssignAmount(r.balBegbal, carried);
      // The movements are now in the brought-forward amount, so they are cleared. A second master
      // record with the same code then adds only zeros and gets the same balance.
      for (int j = 3; j <= 122; ++j) f4assignDouble(d4fieldJ(r.bal, j), 0);
      if (save.Write(r.bal, d4recNo(r.bal)) != 0) return -1;
      AssignAmount(r.masBalance, f4double(r.balBegbal));
    } else if (!first && code == previous) {
      // The records come in code order, so equal codes follow each other. The second one is
      // logged, and its own balance stays as it was.
      WriteRunLog(r.side.msgTwice, TrimmedRight(code).c_str());
    } else {
      if (d4seekN(r.bal, code.c_str(), 10) != 0) {
        // Amounts as numbers, so that the next run finds the bytes it writes.
        d4blank(r.bal);
        f4assignN(r.balCode, code.c_str(), code.size());
        for (int j = 2; j <= 122; ++j) f4assignDouble(d4fieldJ(r.bal, j), 0);
        if (save.Append(r.bal) != 0) return -1;
        // Under the whole-table lock the count reaches the file only when
        // flushed; the put-back of a failed run must see the record.
        d4flush(r.bal);
      } else {
        const partyrun::Image balBefore(r.bal);
        if (r.side.roundBroughtForward) AssignAmount(r.balBegbal, f4double(r.balBegbal));
        for (int j = 3; j <= 122; ++j) f4assignDouble(d4fieldJ(r.bal, j), 0);
        // The image comparison avoids a write when the balance record already holds these values.
        if (balBefore.Changed(r.bal) && save.Write(r.bal, d4recNo(r.bal)) != 0) return -1;
      }
      AssignAmount(r.masBalance, f4double(r.balBegbal));
    }
    // Cheques builds this total anew by adding each outstanding cheque, so it has to start from
    // zero.
    f4assignDouble(r.masCheques, 0);
    if (masBefore.Changed(r.mas) && save.Write(r.mas, rec) != 0) return -1;
    previous = code;
    first = false;
  }
  return 0;
}

// The letter's kind for the amount routine: deposit 3, cash 0, other 2,
// everything else as a credit document.
int KindOf(char letter) {
  switch (letter) {
    case '0':
      return 3;
    case '1':
      return 0;
    case '7':
      return 2;
    default:
      return 1;
  }
}

int DeleteWithItems(Run& r, WriteScope& save);

int Documents(Run& r, WriteScope& save) {
  // Posts the documents of the range to the monthly balances; records with letter 9 are left to
  // Payments. Record numbers are collected first, because the loop below deletes and rewrites
  // records. Check results are ignored on purpose of continuing: differences go to the log, and
  // only a failed save ends the run.
  Progress(r, r.side.textDocuments, d4recCount(r.trn));
  d4tagSelect(r.trn, d4tag(r.trn, r.side.trnByPartner));
  std::vector<long> records;
  for (int rc = d4seekN(r.trn, r.from.c_str(), 10); rc != r4eof && !d4eof(r.trn); rc = d4skip(r.trn, 1)) {
    if (FieldBytes(r.partner) > r.to) break;
    if (!d4deleted(r.trn) && f4ptr(r.rectyp)[0] != '9') records.push_back(d4recNo(r.trn));
  }
  const std::string method = partyrun::Parameter(r.db, "METHOD");
  for (long rec : records) {
    d4go(r.trn, rec);
    const char letter = f4ptr(r.rectyp)[0];
    Detail(r, FieldBytes(r.partner), FieldBytes(r.docnum));
    if (r.mode == kRecalcYearEnd && FieldBytes(r.docdat) < r.periodStart) {
      // A document of the closed year: gone once settled in that year (a
      // cash document or other expense at once), else carried forward.
      const std::string settled = FieldBytes(r.cmpldat);
      // With a year starting 20250101, a document settled on 20241220 with flag Y is finished. One
      // settled on 20250110 is carried forward, because its payment belongs to the new year.
      const bool finished = (!IsBlank(settled) && settled < r.periodStart && f4ptr(r.cmplapp)[0] == 'Y') ||
                            letter == '1' || letter == '7';
      if (finished) {
        if (DeleteWithItems(r, save) != 0) return -1;
      } else {
        // CheckPartyDocument reads this mark and then leaves the document's totals uncompared with
        // its stock lines.
        f4assignN(d4field(r.trn, "NXTSEQ"), " -1", 3);
        if (save.Write(r.trn, rec) != 0) return -1;
      }
      continue;
    }
    // Records with status C are never posted to a balance. In the window mode an amount still open
    // on one is logged; otherwise a net value left beside a zero amount is cleared.
    if (f4ptr(r.docstat)[0] == 'C') {
      if (r.mode == kRecalcWindow && f4double(r.remamt) != 0) {
        WriteRunLog(327, TrimmedRight(FieldBytes(r.docnum)).c_str());
      } else if (f4double(r.amount) == 0 && f4double(r.netval) != 0) {
        f4assignDouble(r.netval, 0);
        if (save.Write(r.trn, rec) != 0) return -1;
      }
      continue;
    }
    if (letter == '0' || letter == '7') {
      // Letters 0 and 7 do not move the partner's balance, so they are at most checked, and that
      // only in the window mode with METHOD on.
      if (r.mode == kRecalcWindow && method == "Y") CheckPartyDocument(r.side, r.db, 1);
      continue;
    }
    if (!SeekPartner(r, FieldBytes(r.partner))) {
      // Without a partner, a record that also lacks a number is taken as empty and deleted. A
      // numbered one is reported and stays unposted.
      if (IsBlank(FieldBytes(r.docnum))) {
        if (save.Delete(r.trn) != 0) return -1;
      } else {
        NoPartner(r);
      }
      continue;
    }
    if (FieldBytes(r.docdat) < r.periodStart) {
      // An earlier year's document lives in the brought-forward balance;
      // only its settlement may have moved.
      if (letter == '3') {
        // calcAmounts changes more of the buffer than is wanted here. The settlement fields are
        // copied out, the stored record is restored, and only those fields go back if they differ,
        // so the old amounts stay untouched.
        const partyrun::Image stored(r.trn);
        r.side.calcAmounts(r.db, KindOf(letter));
        const std::string date = FieldBytes(r.cmpldat), flag = FieldBytes(r.cmplapp);
        const std::string kept = r.keptDate != nullptr ? FieldBytes(r.keptDate) : std::string();
        stored.Restore(r.trn);
        const bool moved = date != FieldBytes(r.cmpldat) || flag != FieldBytes(r.cmplapp) ||
                           (r.keptDate != nullptr && kept != FieldBytes(r.keptDate));
        if (moved) {
          f4assignN(r.cmpldat, date.c_str(), date.size());
          f4assignN(r.cmplapp, flag.c_str(), flag.size());
          if (r.keptDate != nullptr) f4assignN(r.keptDate, kept.c_str(), kept.size());
          if (save.Write(r.trn, rec) != 0) return -1;
        }
      }
      if (r.mode == kRecalcWindow) CheckPartyDocument(r.side, r.db, 1);
      continue;
    }
    // Notes with type 3 leave group at 0 below and therefore never reach updateBalance.
    const bool settledAtOnce = f4ptr(r.dntyp)[0] == '3';
    int group = 0, sign = 0;
    double amount = f4double(r.netamt);
    switch (letter) {
      case '1':
        group = r.side.groupCash;
        break;
      case '3':
        group = r.side.groupCredit;
        sign = 1;
        // On a side with this setting, a NETAMT of 1070 with a TAX of 70 is posted as 1000.
        if (r.side.creditLessTax) amount -= f4double(r.tax);
        break;
      case '4':
        if (!settledAtOnce) group = r.side.groupNoteUp, sign = 1;
        break;
      case '5':
        if (!settledAtOnce) group = r.side.groupNoteDown, sign = -1;
        break;
      default:
        break;
    }
    // A result of 0 from updateBalance does not end the run by itself; it does so only when the
    // save has failed as well.
    if (group != 0 && r.side.updateBalance(r.db, group, sign, RoundedAmount(amount), FieldBytes(r.docdat).c_str(),
                                           FieldBytes(r.docnum).c_str()) == 0 &&
        save.failed())
      return -1;
    if (r.mode == kRecalcWindow || r.mode == kRecalcAfterMerge) {
      // Cash documents and notes settled at once are checked against their stock lines only,
      // without the settling items and cheques.
      const bool withPayments = !(letter == '1' || ((letter == '4' || letter == '5') && settledAtOnce));
      d4go(r.trn, rec);
      CheckPartyDocument(r.side, r.db, withPayments ? 1 : 0);
    }
    if (save.failed()) return -1;
  }
  return 0;
}

int Payments(Run& r, WriteScope& save) {
  Progress(r, r.side.textPaying, CountFilterMatches(r.trn, "RECTYP='9'"));
  d4tagSelect(r.trn, d4tag(r.trn, r.side.trnByPaying));
  std::vector<long> records;
  // The tag's key is the letter 9 followed by the ten-byte partner code, hence a seek over 11
  // bytes.
  const std::string start = "9" + r.from;
  for (int rc = d4seekN(r.trn, start.c_str(), 11); rc != r4eof && !d4eof(r.trn); rc = d4skip(r.trn, 1)) {
    if (f4ptr(r.rectyp)[0] != '9' || FieldBytes(r.partner) > r.to) break;
    if (!d4deleted(r.trn)) records.push_back(d4recNo(r.trn));
  }
  for (long rec : records) {
    d4go(r.trn, rec);
    Detail(r, FieldBytes(r.partner), FieldBytes(r.docnum));
    if (r.mode == kRecalcYearEnd && FieldBytes(r.docdat) < r.periodStart) {
      // A payment of the closed year goes once settled in that year, or,
      // without a settlement date, once it is whole and its cheques cleared.
      const std::string settled = FieldBytes(r.cmpldat);
      // A dated payment is finished when its date lies before the new year. Without a date, one of
      // 1000 is finished when its documents also come to 1000 and the cleared amount covers its
      // cheques.
      const bool finished =
          IsBlank(settled) ? (RoundedAmount(f4double(d4field(r.trn, r.side.trnDocuments))) == RoundedAmount(f4double(r.netamt)) &&
                              f4double(d4field(r.trn, "CHQCLR")) >= f4double(d4field(r.trn, r.side.trnCheques)))
                           : settled < r.periodStart;
      if (finished && save.Delete(r.trn) != 0) return -1;
      continue;
    }
    // Payments of earlier years are already contained in the brought-forward balance, so posting
    // them would count them twice.
    if (f4ptr(r.docstat)[0] == 'C' || FieldBytes(r.docdat) < r.periodStart) continue;
    if (SeekPartner(r, FieldBytes(r.partner))) {
      // Net and deposit together reduce the balance: 800 paid with a deposit of 200 takes off
      // 1000.
      if (r.side.updateBalance(r.db, r.side.groupPaying, -1, RoundedAmount(f4double(r.netamt) + f4double(r.advamt)),
                               FieldBytes(r.docdat).c_str(), FieldBytes(r.docnum).c_str()) == 0 &&
          save.failed())
        return -1;
      if (r.mode == kRecalcWindow || r.mode == kRecalcAfterMerge) {
        d4go(r.trn, rec);
        CheckPartyPayment(r.side, r.db);
      }
    } else if (IsBlank(FieldBytes(r.partner)) && IsBlank(FieldBytes(r.docnum))) {
      if (save.Delete(r.trn) != 0) return -1;
    } else {
      NoPartner(r);
    }
    if (save.failed()) return -1;
  }
  return 0;
}

// Adds the current bank record's cheque to its partner's total.
int AddOutstanding(const PartySide& side, CQVData* db, WriteScope& save) {
  DATA4* bank = UseBKTRN(*db);
  DATA4* mas = side.mas(*db);
  // The caller must have placed the bank table on the cheque. A cheque whose partner is not on
  // file is passed over with 0, so it does not stop a run.
  if (bank == nullptr || mas == nullptr) return -1;
  d4tagSelect(mas, d4tag(mas, side.masByCode));
  if (d4seekN(mas, f4ptr(d4field(bank, "CUSCOD")), 10) != 0) return 0;
  FIELD4* total = d4field(mas, side.masCheques);
  AssignAmount(total, f4double(total) + f4double(d4field(bank, "AMOUNT")));
  return save.Write(mas, d4recNo(mas));
}

int Cheques(Run& r, WriteScope& save) {
  Progress(r, r.side.textCheques, d4recCount(r.bank));
  TAG4* kept = d4tagSelected(r.bank);
  d4tagSelect(r.bank, d4tag(r.bank, "BKTRN8"));
  std::vector<long> records;
  for (int rc = d4seekN(r.bank, r.from.c_str(), 10); rc != r4eof && !d4eof(r.bank); rc = d4skip(r.bank, 1)) {
    if (FieldBytes(r.bankPartner) > r.to) break;
    // Exactly two bytes are compared, since f4ptr points into the record buffer and the type there
    // has no terminator.
    if (d4deleted(r.bank) || std::memcmp(f4ptr(r.bankType), r.side.chequeType, 2) != 0) continue;
    if (f4ptr(r.bankStatus)[0] != '0') continue;
    // On a side that counts only followed cheques, -1 in REMAMT takes a cheque out of the total.
    if (r.side.followedChequesOnly && f4double(r.bankOpen) == -1) continue;
    records.push_back(d4recNo(r.bank));
  }
  for (long rec : records) {
    d4go(r.bank, rec);
    Detail(r, FieldBytes(r.bankPartner), FieldBytes(r.bankNumber));
    if (AddOutstanding(r.side, r.db, save) != 0) return -1;
  }
  d4tagSelect(r.bank, kept);
  return 0;
}

// Deletes the current document with each of its settling items whose
// paying document is gone.
int DeleteWithItems(Run& r, WriteScope& save) {
  DATA4* items = r.side.items(*r.db);
  const long rec = d4recNo(r.trn);
  // Copied before the lookups below move trn to other records; the items are matched against this
  // copy.
  const std::string number = FieldBytes(r.docnum);
  d4tagSelect(items, d4tag(items, r.side.itemsBySettled));
  FIELD4 *settled = d4fieldJ(items, 2), *paying = d4fieldJ(items, 1);
  std::vector<long> gone;
  TAG4* kept = d4tagSelected(r.trn);
  std::vector<std::pair<long, std::string>> found;
  for (int rc = d4seekN(items, number.c_str(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(settled) != number) break;
    if (!d4deleted(items)) found.emplace_back(d4recNo(items), FieldBytes(paying));
  }
  d4tagSelect(r.trn, d4tag(r.trn, r.side.trnByNumber));
  // An item stays as long as its paying document is live, since that payment's item total still
  // needs it. This is why the year-end close runs Payments before Documents.
  for (const auto& [item, payer] : found)
    if (d4seekN(r.trn, payer.c_str(), 12) != 0 || d4deleted(r.trn)) gone.push_back(item);
  d4tagSelect(r.trn, kept);
  for (long item : gone) {
    d4go(items, item);
    if (save.Delete(items) != 0) return -1;
  }
  // The lookups moved trn, so it must return to the document before the delete, which takes the
  // current record.
  d4go(r.trn, rec);
  return save.Delete(r.trn);
}

bool IsTemporary(const std::string& type) { return IsBlank(type) || type == "\xF9\xF9"; }

// Whether a live document of code is left.
bool HasLiveDocument(Run& r, const std::string& code) {
  d4tagSelect(r.trn, d4tag(r.trn, r.side.trnByPartner));
  for (int rc = d4seekN(r.trn, code.c_str(), 10); rc == 0 && !d4eof(r.trn); rc = d4skip(r.trn, 1)) {
    if (FieldBytes(r.partner) != code) break;
    if (!d4deleted(r.trn)) return true;
  }
  return false;
}

// Temporary partners left without a live document, and balance records
// whose partner is gone or was never on file.
int PurgePartners(Run& r, WriteScope& save) {
  // Both loops go by record number, not along a tag, so deleting inside them does not affect which
  // record comes next.
  Progress(r, r.side.textTemporary, d4recCount(r.mas));
  FIELD4* type = d4field(r.mas, r.side.partnerType);
  for (long rec = 1; rec <= d4recCount(r.mas); ++rec) {
    d4go(r.mas, rec);
    if (d4deleted(r.mas) || !IsTemporary(FieldBytes(type))) continue;
    const std::string code = FieldBytes(r.masCode);
    if (HasLiveDocument(r, code)) continue;
    Detail(r, code, "");
    d4go(r.mas, rec);
    if (save.Delete(r.mas) != 0) return -1;
  }
  Progress(r, r.side.textUnused, 3);
  d4tagSelect(r.mas, d4tag(r.mas, r.side.masByCode));
  // Runs after the temporary partners are deleted, so that their balance records no longer find a
  // master and go as well.
  for (long rec = 1; rec <= d4recCount(r.bal); ++rec) {
    d4go(r.bal, rec);
    if (d4deleted(r.bal) || SeekPartner(r, FieldBytes(r.balCode))) continue;
    d4go(r.bal, rec);
    if (save.Delete(r.bal) != 0) return -1;
  }
  return 0;
}

// Billing slips of the closed year that no live document names, and orders
// of the closed year completed in it, with their lines.
int PurgeSlipsAndOrders(Run& r, WriteScope& save) {
  // Must follow Documents and Payments: a slip stays while a live record names it, so the finished
  // ones have to be gone first.
  DATA4* bills = r.side.bills(*r.db);
  DATA4* orders = r.side.orders(*r.db);
  DATA4* lines = r.side.orderLines(*r.db);
  if (bills == nullptr || orders == nullptr || lines == nullptr) return -1;
  Progress(r, r.side.textBills, d4recCount(bills));
  d4tagSelect(r.trn, d4tag(r.trn, r.side.trnByBill));
  for (long rec = 1; rec <= d4recCount(bills); ++rec) {
    d4go(bills, rec);
    if (d4deleted(bills) || FieldBytes(d4field(bills, "BILDAT")) >= r.periodStart) continue;
    const std::string number = FieldBytes(d4field(bills, "BILNUM"));
    bool named = false;
    FIELD4* ref = d4field(r.trn, "BILREF");
    for (int rc = d4seekN(r.trn, number.c_str(), 12); rc == 0 && !d4eof(r.trn); rc = d4skip(r.trn, 1)) {
      if (FieldBytes(ref) != number) break;
      if (!d4deleted(r.trn)) named = true;
    }
    if (named) continue;
    d4go(bills, rec);
    if (save.Delete(bills) != 0) return -1;
  }
  Progress(r, r.side.textOrders, d4recCount(orders));
  // The lines are looked up by the 12-byte order number, which has to lead the key of the default
  // tag.
  d4tagSelect(lines, d4tagDefault(lines));
  for (long rec = 1; rec <= d4recCount(orders); ++rec) {
    d4go(orders, rec);
    const std::string done = FieldBytes(d4field(orders, "CMPDAT"));
    // Both dates must lie before the new year. With a start of 20250101, an order of 20241210
    // completed on 20250105 stays, as does one with no completion date.
    if (d4deleted(orders) || FieldBytes(d4fieldJ(orders, 3)) >= r.periodStart || IsBlank(done) || done >= r.periodStart)
      continue;
    const std::string number = FieldBytes(d4fieldJ(orders, 2));
    std::vector<long> own;
    for (int rc = d4seekN(lines, number.c_str(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
      if (FieldBytes(d4fieldJ(lines, 2)) != number) break;
      // Lines are gathered first and deleted after the walk, so that the deletes cannot shift the
      // position in the tag.
      own.push_back(d4recNo(lines));
    }
    for (long line : own) {
      d4go(lines, line);
      if (save.Delete(lines) != 0) return -1;
    }
    d4go(orders, rec);
    if (save.Delete(orders) != 0) return -1;
  }
  return 0;
}

// Cheques of the closed year that are finished; those not yet presented
// stay and count again in their partner's total (supplier or customer);
// then bank document lines whose document is gone.
int PurgeCheques(Run& r, WriteScope& save) {
  static const char* const kText[2] = {"Cheque", QV_CP874("เช็ค")};
  Progress(r, kText, d4recCount(r.bank) + 10);
  for (long rec = 1; rec <= d4recCount(r.bank); ++rec) {
    d4go(r.bank, rec);
    if (d4deleted(r.bank)) continue;
    const std::string type = FieldBytes(r.bankType);
    const bool cheque = type == "QP" || type == "QR" || type == "BQ";
    if (cheque && f4ptr(r.bankStatus)[0] == '0') {
      // BringForward has set the cheque totals to zero and the year-end close does not run
      // Cheques, so waiting cheques are added here. Type QR goes to the customer side unless
      // REMAMT is -1, QP to the supplier side; BQ is kept without being added.
      if (type == "QR" && f4double(r.bankOpen) != -1 && AddOutstanding(kArSide, r.db, save) != 0) return -1;
      if (type == "QP" && AddOutstanding(kApSide, r.db, save) != 0) return -1;
      continue;
    }
    if (cheque && f4ptr(d4field(r.bank, "CMPLAPP"))[0] == 'N') continue;
    d4go(r.bank, rec);
    // Bank records that are not cheques come here too. A record of the closed year stays if its
    // status is "20".
    if (FieldBytes(d4field(r.bank, "TRNDAT")) < r.periodStart && FieldBytes(r.bankStatus) != "20" && save.Delete(r.bank) != 0)
      return -1;
  }
  DATA4* lines = UseBKTRNIT(*r.db);
  if (lines == nullptr) return -1;
  d4tagSelect(r.bank, d4tag(r.bank, "BKTRN3"));
  for (long rec = 1; rec <= d4recCount(lines); ++rec) {
    d4go(lines, rec);
    if (d4deleted(lines) || d4seekN(r.bank, f4ptr(d4fieldJ(lines, 1)), 12) == 0) continue;
    if (save.Delete(lines) != 0) return -1;
  }
  return 0;
}

// Entries of a register dated before the new year and filed in a month
// before it.
int PurgeRegister(Run& r, WriteScope& save, DATA4* d, int dateField, int monthField, const char* const text[2]) {
  // Both conditions must hold: with a year starting 20250101, an entry dated 20241231 but filed in
  // 202501 stays. A register that could not be opened fails the close.
  if (d == nullptr) return -1;
  Progress(r, text, d4recCount(d));
  for (long rec = 1; rec <= d4recCount(d); ++rec) {
    d4go(d, rec);
    if (d4deleted(d)) continue;
    if (FieldBytes(d4fieldJ(d, dateField)) < r.periodStart &&
        FieldBytes(d4fieldJ(d, monthField)).substr(0, 6) < r.periodStart.substr(0, 6) && save.Delete(d) != 0)
      return -1;
  }
  return 0;
}

int PurgeBankAndTax(Run& r, WriteScope& save) {
  static const char* const kVat[2] = {"Purchase/Sales VAT.", QV_CP874("ภาษีซื้อ/ภาษีขาย")};
  static const char* const kTax[2] = {"Withholding Tax", QV_CP874("ภาษีหัก ณ ที่จ่าย")};
  if (PurgeCheques(r, save) != 0) return -1;
  // The two numbers are the field positions of the entry's date and of its filing month, in that
  // order; ISTAX holds them in other places than ISVAT.
  if (PurgeRegister(r, save, UseISVAT(*r.db), 7, 4, kVat) != 0) return -1;
  return PurgeRegister(r, save, UseISTAX(*r.db), 4, 6, kTax);
}

// The handles and fields a run works with.
void Bind(Run& r) {
  // Needs all four tables open, as the fields are looked up on their handles. Closing a table
  // makes its pointers invalid, so a Run must not outlive ClosePartyTables.
  char start[16] = {0}, end[16] = {0};
  GetPeriodDates(1, start, end);
  r.periodStart = start;
  r.rectyp = d4field(r.trn, "RECTYP");
  r.docnum = d4field(r.trn, "DOCNUM");
  r.docdat = d4field(r.trn, "DOCDAT");
  r.dntyp = d4field(r.trn, "DNTYP");
  r.partner = d4field(r.trn, r.side.partner);
  r.amount = d4field(r.trn, "AMOUNT");
  r.netamt = d4field(r.trn, "NETAMT");
  r.netval = d4field(r.trn, "NETVAL");
  r.advamt = d4field(r.trn, "ADVAMT");
  r.remamt = d4field(r.trn, "REMAMT");
  r.cmplapp = d4field(r.trn, "CMPLAPP");
  r.cmpldat = d4field(r.trn, "CMPLDAT");
  r.docstat = d4field(r.trn, "DOCSTAT");
  r.tax = d4field(r.trn, "TAX");
  // Not every side has this field. Null marks its absence, and Documents tests for it before each
  // use.
  r.keptDate = r.side.trnKeptDate != nullptr ? d4field(r.trn, r.side.trnKeptDate) : nullptr;
  r.masCode = d4field(r.mas, r.side.partner);
  r.masBalance = d4field(r.mas, "BALANCE");
  r.masCheques = d4field(r.mas, r.side.masCheques);
  r.balCode = d4fieldJ(r.bal, 1);
  r.balBegbal = d4field(r.bal, "BEGBAL");
  r.bankType = d4field(r.bank, "BKTRNTYP");
  r.bankPartner = d4field(r.bank, "CUSCOD");
  r.bankAmount = d4field(r.bank, "AMOUNT");
  r.bankStatus = d4field(r.bank, "CHQSTAT");
  r.bankNumber = d4field(r.bank, "CHQNUM");
  r.bankOpen = d4field(r.bank, "REMAMT");
}

// Pads or cuts to ten bytes, the length the partner seeks read. "AB" gets eight blanks, and null
// or an empty text gives ten blanks, a start below the ordinary codes.
std::string Key10(const char* s) { return (std::string(s != nullptr ? s : "") + std::string(10, ' ')).substr(0, 10); }

}  // namespace

int LockPartyTables(const PartySide& side, CQVData* db) {
  // The list ends with an entry whose use is null. The first table that cannot be opened or locked
  // shows its message and ends the loop with earlier locks still held; the callers here then close
  // all the tables.
  for (const PartyLock* l = side.locks; l->use != nullptr; ++l) {
    DATA4* d = l->use(*db);
    if (d == nullptr || error4code(&db->cb4) < 0) {
      ShowErrorBox(l->message);
      return -1;
    }
    if (l->tag != nullptr) d4tagSelect(d, d4tag(d, l->tag));
    if (LockTable(d) != 0) {
      ShowErrorBox(l->message);
      return -1;
    }
  }
  return 0;
}

void ClosePartyTables(const PartySide& side, CQVData* db) {
  for (const PartyLock* l = side.locks; l->use != nullptr; ++l) l->close(*db);
  CloseISPRD(*db);
}

int RecalcPartyBalances(const PartySide& side, CQVData* db, int mode, const char* from, const char* to,
                        ProgressPanelLogic* panel) {
  if (mode == kRecalcWindow) OpenRunLog(nullptr, side.msgHeading);
  SetRunLogNotice(1);
  // Closing first means that the run opens the tables anew. Handles and field pointers a caller
  // took from them before are no longer valid afterwards.
  ClosePartyTables(side, db);
  int result = -1;
  if (LockPartyTables(side, db) != 0) {
    SetRunLogNotice(0);
  } else {
    Run r{side, db, mode, Key10(from), Key10(to), "", panel, side.trn(*db), side.mas(*db), side.bal(*db),
          UseBKTRN(*db)};
    Bind(r);
    WriteScope save;
    // The order matters: BringForward clears the balances, Documents and Payments post to them,
    // and Cheques adds to the cleared cheque total. The && stops at the first step that fails, and
    // nothing is committed then.
    if (BringForward(r, save) == 0 && Documents(r, save) == 0 && Payments(r, save) == 0 && Cheques(r, save) == 0)
      result = save.Commit();
    else
      save.Fail();
    if (save.Commit() != 0) result = -1;
    // Every write went through the save; a buffer left changed by a refused
    // one must not reach the table when it is closed.
    for (const PartyLock* l = side.locks; l->use != nullptr; ++l)
      if (DATA4* d = l->use(*db)) d4changed(d, 0);
    if (panel != nullptr) panel->Finish();
  }
  // The window's own parameter record stays open under its fields.
  ClosePartyTables(side, db);
  if (mode == kRecalcWindow) CloseRunLog();
  return result;
}

// Returns 0 only when the steps and the commit succeed. Payments comes before Documents here,
// unlike in a recalculation, because DeleteWithItems keeps an item while its payment is live.
// Partners and slips follow, as they are judged by the documents left.
int ClosePartyYear(const PartySide& side, CQVData* db, ProgressPanelLogic* panel) {
  int result = -1;
  if (LockPartyTables(side, db) == 0) {
    // Ten blanks to ten \xF9 bytes spans the partner codes. std::string compares bytes as
    // unsigned, so \xF9 sorts above ASCII letters and digits.
    Run r{side, db, kRecalcYearEnd, Key10(""), Key10("\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9"), "", panel,
          side.trn(*db), side.mas(*db), side.bal(*db), UseBKTRN(*db)};
    Bind(r);
    WriteScope save;
    if (BringForward(r, save) == 0 && Payments(r, save) == 0 && Documents(r, save) == 0 &&
        PurgePartners(r, save) == 0 && PurgeSlipsAndOrders(r, save) == 0 &&
        (!side.closesBankAndTax || PurgeBankAndTax(r, save) == 0))
      result = save.Commit();
    else
      save.Fail();
    if (save.Commit() != 0) result = -1;
    for (const PartyLock* l = side.locks; l->use != nullptr; ++l)
      if (DATA4* d = l->use(*db)) d4changed(d, 0);
    if (panel != nullptr) panel->Finish();
  }
  ClosePartyTables(side, db);
  return result;
}

// Deletes settling items and cheque lines that no longer lead anywhere. It takes no locks and
// opens no run log itself, and it leaves other tags selected on the tables than it found.
int PurgePartyPaymentLinks(const PartySide& side, CQVData* db, ProgressPanelLogic* panel) {
  DATA4* trn = side.trn(*db);
  DATA4* items = side.items(*db);
  DATA4* cheques = side.cheques(*db);
  DATA4* bank = UseBKTRN(*db);
  DATA4* petty = side.chequesOfPettyCash ? UseGLPTT(*db) : nullptr;
  // The petty cash table is needed only on the side that uses it; elsewhere a null handle is
  // normal and skips that lookup.
  if (trn == nullptr || items == nullptr || cheques == nullptr || bank == nullptr ||
      (side.chequesOfPettyCash && petty == nullptr))
    return -1;
  d4tagSelect(trn, d4tag(trn, side.trnByNumber));
  d4tagSelect(bank, d4tag(bank, "BKTRN3"));
  if (petty != nullptr) d4tagSelect(petty, d4tagDefault(petty));
  auto found = [](DATA4* d, FIELD4* key) { return d4seekN(d, f4ptr(key), 12) == 0; };
  WriteScope save;
  static const char* const kItems[2][2] = {{"Clear APRCPIT", "Clear APRCPIT"}, {"Clear ARRCPIT", "Clear ARRCPIT"}};
  static const char* const kLines[2][2] = {{"Clear APRCPCQ", "Clear APRCPCQ"}, {"Clear ARRCPCQ", "Clear ARRCPCQ"}};
  const int which = side.chequesOfPettyCash ? 0 : 1;
  if (panel != nullptr) {
    panel->SetText(kItems[which][SessionLanguage() == 'E' ? 0 : 1]);
    panel->Start(0, 3);
  }
  for (long rec = 1; rec <= d4recCount(items) && !save.failed(); ++rec) {
    d4go(items, rec);
    // One surviving end is enough: an item whose payment is gone but whose settled document is
    // found stays.
    if (d4deleted(items) || found(trn, d4fieldJ(items, 1)) || found(trn, d4fieldJ(items, 2))) continue;
    save.Delete(items);
  }
  if (panel != nullptr) {
    panel->SetText(kLines[which][SessionLanguage() == 'E' ? 0 : 1]);
    panel->StepIt();
  }
  for (long rec = 1; rec <= d4recCount(cheques) && !save.failed(); ++rec) {
    d4go(cheques, rec);
    // A cheque line is dropped only if its bank record, its document and, where used, its petty
    // cash entry all fail to turn up.
    if (d4deleted(cheques) || found(bank, d4fieldJ(cheques, 2)) || found(trn, d4fieldJ(cheques, 1)) ||
        (petty != nullptr && found(petty, d4fieldJ(cheques, 1))))
      continue;
    save.Delete(cheques);
  }
  // Clears the changed mark, so that a buffer left over from a refused delete is not written when
  // the table moves or closes.
  for (DATA4* d : {items, cheques}) d4changed(d, 0);
  const int result = save.Commit();
  if (panel != nullptr) panel->Finish();
  return result;
}

int RecalcApBalances(CQVData* db, int mode, const char* from, const char* to, ProgressPanelLogic* panel) {
  return RecalcPartyBalances(kApSide, db, mode, from, to, panel);
}
int RecalcApRange(CQVData* db, const char* from, const char* to, ProgressPanelLogic* panel) {
  return RecalcApBalances(db, kRecalcWindow, from, to, panel);
}
// Covers all partner codes. The conversion mode rebuilds the balances without running the payment
// and document checks.
int RecalcApAll(CQVData* db, ProgressPanelLogic* panel) {
  return RecalcApBalances(db, kRecalcConversion, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9", panel);
}
// Unlike the conversion mode, this one also checks the current year's documents and payments, but
// it does not open a run log of its own.
int RecalcApAfterMerge(CQVData* db, ProgressPanelLogic* panel) {
  return RecalcApBalances(db, kRecalcAfterMerge, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9", panel);
}
int LockApTables(CQVData* db) { return LockPartyTables(kApSide, db); }
void CloseApTables(CQVData* db) { ClosePartyTables(kApSide, db); }
int CheckApPayment(CQVData* db) { return CheckPartyPayment(kApSide, db); }
int CheckApDocument(CQVData* db, int withPayments) { return CheckPartyDocument(kApSide, db, withPayments); }
int CloseApYear(CQVData* db, ProgressPanelLogic* panel) { return ClosePartyYear(kApSide, db, panel); }
int PurgeApPaymentLinks(CQVData* db, ProgressPanelLogic* panel) { return PurgePartyPaymentLinks(kApSide, db, panel); }
// The bank table must already stand on the cheque to add. Nothing is returned, so a caller does
// not learn of a failed write.
void AddApChequeOutstanding(CQVData* db) {
  WriteScope save;
  AddOutstanding(kApSide, db, save);
  save.Commit();
}

int RecalcArBalances(CQVData* db, int mode, const char* from, const char* to, ProgressPanelLogic* panel) {
  return RecalcPartyBalances(kArSide, db, mode, from, to, panel);
}
int RecalcArRange(CQVData* db, const char* from, const char* to, ProgressPanelLogic* panel) {
  return RecalcArBalances(db, kRecalcWindow, from, to, panel);
}
int RecalcArAll(CQVData* db, ProgressPanelLogic* panel) {
  return RecalcArBalances(db, kRecalcConversion, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9", panel);
}
int RecalcArAfterMerge(CQVData* db, ProgressPanelLogic* panel) {
  return RecalcArBalances(db, kRecalcAfterMerge, "", "\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9", panel);
}
int LockArTables(CQVData* db) { return LockPartyTables(kArSide, db); }
void CloseArTables(CQVData* db) { ClosePartyTables(kArSide, db); }
int CheckArReceipt(CQVData* db) { return CheckPartyPayment(kArSide, db); }
int CheckArDocument(CQVData* db, int withPayments) { return CheckPartyDocument(kArSide, db, withPayments); }
int CloseArYear(CQVData* db, ProgressPanelLogic* panel) { return ClosePartyYear(kArSide, db, panel); }
int PurgeArReceiptLinks(CQVData* db, ProgressPanelLogic* panel) { return PurgePartyPaymentLinks(kArSide, db, panel); }
// The customer side's counterpart of AddApChequeOutstanding, with the same need for a current bank
// record.
void AddArChequeOutstanding(CQVData* db) {
  WriteScope save;
  AddOutstanding(kArSide, db, save);
  save.Commit();
}
