// The checks of one paying document and of one other document against its
// stock lines, settling items and cheque lines, on either side.
#include <cstdio>
#include <string>
#include <vector>

#include "data/dates.h"
#include "data/qvdata.h"
#include "data/writescope.h"
#include "forms/runlog.h"
#include "maintenance/partyrecalc.h"
#include "maintenance/partyrun.h"
#include "qvtable_bktrn.h"
#include "qvtable_isfld.h"
#include "qvtable_stcrd.h"
namespace partyrun {

// A missing table, a table without a current record and an unknown field each give an empty
// string, so callers that compare with "Y" see the option as off.
std::string Parameter(CQVData* db, const char* name) {
  DATA4* d = UseISFLD(*db);
  if (d == nullptr || d4recNo(d) < 1) return "";
  FIELD4* f = d4field(d, name);
  return f != nullptr ? TrimmedRight(FieldBytes(f)) : "";
}

std::string LogDate(const std::string& date) {
  char out[48] = {0};
  // The year of the company's era, as on every date the user reads.
  FormatDate(date.c_str(), out, EraDatePicture("DD/MM/YYYY").c_str());
  return out;
}

// Compares the first six characters, the year and month of a YYYYMMDD date: 20240131 against
// 20240201 gives "!!". Two blanks keep the marker's width in the log otherwise.
const char* MonthMarker(const std::string& a, const std::string& b) {
  return a.compare(0, 6, b, 0, 6) != 0 ? "!!" : "  ";
}

std::string LogAmount(double v) {
  char out[40];
  std::snprintf(out, sizeof out, "%.2f", RoundedAmount(v));
  return out;
}

}  // namespace partyrun

using namespace partyrun;

namespace {

// A view of the record trn stands on, not a copy. Code that moves trn must go back before it reads
// through the same Doc again.
struct Doc {
  DATA4* trn;
  FIELD4* f(const char* name) const { return d4field(trn, name); }
  std::string number() const { return TrimmedRight(FieldBytes(f("DOCNUM"))); }
};

void Log(int number, const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
  WriteRunLog(number, a.c_str(), b.c_str(), c.c_str(), d.c_str());
}
void Log(int number, const std::string& a, const std::string& b, const std::string& c, const std::string& d,
         const std::string& e) {
  WriteRunLog(number, a.c_str(), b.c_str(), c.c_str(), d.c_str(), e.c_str());
}

// Both sides are rounded first, so that the binary remainders of summing amounts do not count as a
// difference.
bool Differ(double a, double b) { return RoundedAmount(a) != RoundedAmount(b); }

// Gives the kind number that side.calcAmounts is called with. KindOf in partyrecalc.cpp holds the
// same table for the same routine, so a change here belongs there too.
int KindOfLetter(char letter) {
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

}  // namespace

// Checks the payment trn stands on. Differences in the item, deposit, net and cheque totals are
// logged and give -1, the same answer as a failed write, so a caller cannot tell the two apart.
// The cleared cheque amount is not compared but derived anew and stored.
int CheckPartyPayment(const PartySide& side, CQVData* db) {
  DATA4* trn = side.trn(*db);
  DATA4* items = side.items(*db);
  DATA4* cheques = side.cheques(*db);
  DATA4* bank = UseBKTRN(*db);
  if (trn == nullptr || items == nullptr || cheques == nullptr || bank == nullptr) return -1;
  WriteScope save;
  const Doc doc{trn};
  const long rec = d4recNo(trn);
  const Image stored(trn);
  const std::string number = FieldBytes(doc.f("DOCNUM")), who = TrimmedRight(FieldBytes(doc.f(side.partner)));
  const std::string docdat = FieldBytes(doc.f("DOCDAT")), duedat = FieldBytes(doc.f("DUEDAT"));
  int result = 0;

  // Dates are eight-character YYYYMMDD strings, so comparing them as text orders them by time.
  // These two date checks only log and leave the result at 0.
  if (!IsBlank(docdat) && docdat < duedat)
    Log(330, doc.number(), who, LogDate(docdat), MonthMarker(docdat, duedat), LogDate(duedat));
  const std::string cmpldat = FieldBytes(doc.f("CMPLDAT"));
  if (!IsBlank(cmpldat) && cmpldat < docdat) Log(329, doc.number(), who, LogDate(cmpldat), LogDate(docdat));

  double itemsTotal = 0, deposits = 0;
  d4tagSelect(items, d4tag(items, side.itemsByPaying));
  FIELD4 *itPaying = d4fieldJ(items, 1), *itLetter = d4fieldJ(items, 3), *itAmount = d4fieldJ(items, 4);
  // The seek finds the first item of this paying number. The tag runs on into the next number, so
  // the comparison below has to end the walk.
  for (int rc = d4seekN(items, number.c_str(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (FieldBytes(itPaying) != number) break;
    if (d4deleted(items)) continue;
    const char letter = f4ptr(itLetter)[0];
    const double a = f4double(itAmount);
    // Letters 3 and 4 raise the total and the others lower it. An item 3 of 1000 and an item 0 of
    // 200 give 800, while deposits collects the 200 separately.
    itemsTotal += (letter == '3' || letter == '4') ? a : -a;
    if (letter == '0') deposits += a;
  }
  itemsTotal = RoundedAmount(itemsTotal);
  deposits = RoundedAmount(deposits);
  FIELD4* documents = doc.f(side.trnDocuments);
  // The three checks form a chain, so at most one of their messages appears. The net is recomputed
  // only once the item total and the deposits agree with the record.
  if (Differ(itemsTotal, f4double(documents))) {
    Log(side.msgItemsTotal, doc.number(), who, LogAmount(f4double(documents)), LogAmount(itemsTotal));
    result = -1;
  } else if (Differ(deposits, f4double(doc.f("ADVAMT")))) {
    Log(341, doc.number(), who, LogAmount(f4double(doc.f("ADVAMT"))), LogAmount(deposits));
    result = -1;
  } else {
    const double old = f4double(doc.f("NETAMT"));
    // Recomputes NETAMT in the record buffer. A changed value is logged, and it also stays in the
    // buffer for the write further down.
    side.calcPayingNet(db);
    if (Differ(old, f4double(doc.f("NETAMT")))) {
      Log(side.msgNet, doc.number(), who, LogAmount(old), LogAmount(f4double(doc.f("NETAMT"))));
      result = -1;
    }
  }

  std::string latest = IsBlank(docdat) ? duedat : docdat;
  double chequeTotal = 0, cleared = 0;
  d4tagSelect(cheques, d4tag(cheques, side.chequesByDoc));
  d4tagSelect(bank, d4tag(bank, "BKTRN3"));
  FIELD4 *cqDoc = d4fieldJ(cheques, 1), *cqNumber = d4fieldJ(cheques, 2), *cqAmount = d4fieldJ(cheques, 3);
  FIELD4 *bkStatus = d4field(bank, "CHQSTAT"), *bkDate = d4field(bank, "CHQDAT");
  for (int rc = d4seekN(cheques, number.c_str(), 12); rc == 0 && !d4eof(cheques); rc = d4skip(cheques, 1)) {
    if (FieldBytes(cqDoc) != number) break;
    if (d4deleted(cheques)) continue;
    const double a = f4double(cqAmount);
    chequeTotal += a;
    // A cheque line without a live bank record counts as cleared. The key is read straight from
    // the record buffer, which has no terminator, so the length of 12 bounds it.
    if (d4seekN(bank, f4ptr(cqNumber), 12) != 0 || d4deleted(bank)) {
      cleared += a;
    } else if (f4ptr(bkStatus)[0] == '1') {
      cleared += a;
      if (FieldBytes(bkDate) > latest) latest = FieldBytes(bkDate);
    } else {
      latest.assign(8, ' ');
    }
  }
  chequeTotal = RoundedAmount(chequeTotal);
  if (latest != FieldBytes(doc.f("CMPLDAT"))) {
    // A new date is stored only when the net amount equals the documents total; with a difference
    // the field is emptied instead.
    if (!Differ(f4double(doc.f("NETAMT")), f4double(documents)))
      SetFieldText(doc.f("CMPLDAT"), latest);
    else
      SetFieldText(doc.f("CMPLDAT"), "");
  }
  AssignAmount(doc.f("CHQCLR"), cleared);
  if (stored.Changed(trn) && save.Write(trn, rec) != 0) return -1;
  if (Differ(chequeTotal, f4double(doc.f(side.trnCheques)))) {
    Log(side.msgChequeTotal, doc.number(), who, LogAmount(f4double(doc.f(side.trnCheques))), LogAmount(chequeTotal));
    result = -1;
  }
  // The hook is optional for a side and runs only with 't' in POSTGL. Going back to rec afterwards
  // leaves trn on the payment, wherever the hook left it.
  if (f4ptr(doc.f("POSTGL"))[0] == 't' && side.setPaidDates != nullptr) {
    if (side.setPaidDates(db, number.c_str()) != 0) save.Fail();
    d4go(trn, rec);
  }
  if (save.Commit() != 0) return -1;
  return result;
}

// Works on the record trn stands on and goes back to it before the commit. Stock lines that
// disagree in date, partner or code are corrected to match the document; differing amounts are
// mostly just logged and give -1, as does a failed write.
int CheckPartyDocument(const PartySide& side, CQVData* db, int withPayments) {
  DATA4* trn = side.trn(*db);
  DATA4* items = side.items(*db);
  DATA4* cheques = side.cheques(*db);
  DATA4* lines = UseSTCRD(*db);
  if (trn == nullptr || items == nullptr || cheques == nullptr || lines == nullptr) return -1;
  WriteScope save;
  const Doc doc{trn};
  const long rec = d4recNo(trn);
  const Image stored(trn);
  const std::string number = FieldBytes(doc.f("DOCNUM")), code = FieldBytes(doc.f(side.partner)), who = TrimmedRight(code);
  const std::string docdat = FieldBytes(doc.f("DOCDAT"));
  const char letter = f4ptr(doc.f("RECTYP"))[0];
  // The year-end close writes " -1" here on a document it carries forward. The totals of such a
  // document are not compared with its stock lines.
  const bool broughtForward = FieldBytes(doc.f("NXTSEQ")) == " -1";
  // Settled as stored, before the recomputation below moves the flag.
  const bool wasSettled = f4ptr(doc.f("CMPLAPP"))[0] == 'Y';
  const std::string method = Parameter(db, "METHOD"), roundup = Parameter(db, "ROUNDUP");
  int result = 0;

  const std::string cmpldat = FieldBytes(doc.f("CMPLDAT"));
  if (!IsBlank(cmpldat) && cmpldat < docdat)
    Log(328, doc.number(), who, LogDate(cmpldat), MonthMarker(cmpldat, docdat), LogDate(docdat));

  // Stock lines.
  double lineTotal = 0, noVat = 0, valueSum = 0;
  d4tagSelect(lines, d4tag(lines, "STCRD5"));
  FIELD4 *lnDoc = d4field(lines, "DOCNUM"), *lnDate = d4field(lines, "DOCDAT"), *lnWho = d4field(lines, "PEOPLE"),
         *lnFree = d4field(lines, "FREE"), *lnVat = d4field(lines, "VATCOD"), *lnAmount = d4field(lines, "TRNVAL"),
         *lnValue = d4field(lines, "NETVAL"), *lnSeq = d4field(lines, "SEQNUM");
  FIELD4* lnCode = side.lineCode != nullptr ? d4field(lines, side.lineCode) : nullptr;
  const std::string lineCode = side.trnLineCode != nullptr ? FieldBytes(doc.f(side.trnLineCode)) : std::string();
  // Only record numbers are gathered during the walk; the corrections are written after it, so
  // that they cannot disturb the position in the tag.
  std::vector<long> toFix;
  for (int rc = d4seekN(lines, number.c_str(), 12); rc == 0 && !d4eof(lines); rc = d4skip(lines, 1)) {
    if (FieldBytes(lnDoc) != number) break;
    if (d4deleted(lines)) continue;
    lineTotal += f4double(lnAmount);
    if (f4ptr(lnVat)[0] == '0') noVat += f4double(lnAmount);
    valueSum += f4double(lnValue);
    if (FieldBytes(lnDate) != docdat || FieldBytes(lnWho) != code || (lnCode != nullptr && FieldBytes(lnCode) != lineCode))
      toFix.push_back(d4recNo(lines));
    if (f4ptr(lnFree)[0] == 'Y' && f4double(lnAmount) != 0)
      Log(325, doc.number(), TrimmedRight(FieldBytes(lnWho)), LogDate(FieldBytes(lnDate)), TrimmedRight(FieldBytes(lnSeq)));
  }
  for (long line : toFix) {
    d4go(lines, line);
    SetFieldText(lnDate, docdat);
    SetFieldText(lnWho, code);
    if (lnCode != nullptr) SetFieldText(lnCode, lineCode);
    if (save.Write(lines, line) != 0) return -1;
  }
  lineTotal = RoundedAmount(lineTotal);
  noVat = RoundedAmount(noVat);
  valueSum = RoundedAmount(valueSum);
  if (!broughtForward) AssignAmount(doc.f("AMTNOVAT"), noVat);
  // Kept before the recomputation, so that it can be put back once Restore has undone the other
  // changes.
  const std::string amtNoVat = FieldBytes(doc.f("AMTNOVAT"));

  const int kind = KindOfLetter(letter);
  if (Differ(lineTotal, f4double(doc.f("AMOUNT"))) && !broughtForward) {
    Log(331, doc.number(), who, LogAmount(f4double(doc.f("AMOUNT"))), LogAmount(lineTotal));
    result = -1;
  } else {
    const double oldNet = f4double(doc.f("NETAMT")), oldValue = f4double(doc.f("NETVAL"));
    side.calcAmounts(db, kind);
    double deposit = f4double(doc.f("ADVAMT"));
    // Takes the VAT out of a deposit that includes it: at a rate of 7, 1070 * 100 / 107 gives
    // 1000.
    if (deposit != 0 && f4ptr(doc.f("FLGVAT"))[0] == '1') deposit = deposit * 100 / (side.vatRate(db) + 100);
    const double newValue = f4double(doc.f("NETVAL"));
    if (Differ(oldNet, f4double(doc.f("NETAMT")))) {
      Log(332, doc.number(), who, LogAmount(oldNet), LogAmount(f4double(doc.f("NETAMT"))));
      result = -1;
    } else if (Differ(valueSum, newValue + deposit) && !broughtForward) {
      // The lines should add up to the net value plus the deposit, as 10000 does for 9000 and
      // 1000. For letter 0 a difference is let pass.
      if (letter != '0') {
        Log(347, doc.number(), who, LogAmount(valueSum), LogAmount(newValue + deposit));
        result = -1;
      }
    } else if (Differ(oldValue, newValue)) {
      Log(347, doc.number(), who, LogAmount(oldValue), LogAmount(newValue));
      result = -1;
    }
  }
  if (result != 0) {
    // Only what the checks derive reaches the table: the part without VAT.
    stored.Restore(trn);
    SetFieldText(doc.f("AMTNOVAT"), amtNoVat);
  }
  if (stored.Changed(trn) && save.Write(trn, rec) != 0) return -1;

  if (withPayments) {
    // Settling items: by settled document; a note set off against its
    // document is found on the paying side.
    const bool byPaying = letter == '5' && f4ptr(doc.f("DNTYP"))[0] == '1';
    d4tagSelect(items, d4tag(items, byPaying ? side.itemsByPaying : side.itemsBySettled));
    FIELD4* itKey = d4fieldJ(items, byPaying ? 1 : 2);
    FIELD4* itAmount = d4fieldJ(items, 4);
    double sum = 0;
    for (int rc = d4seekN(items, number.c_str(), 12); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
      if (FieldBytes(itKey) != number) break;
      if (!d4deleted(items)) sum += f4double(itAmount);
    }
    sum = RoundedAmount(sum);
    d4go(trn, rec);
    if (Differ(sum, f4double(doc.f("PAYAMT"))) && letter != '7') {
      // With ROUNDUP on, a document of these kinds that was still open takes the item sum as its
      // paid amount and is recomputed. One already settled when the check began is only logged.
      if (roundup == "Y" && (kind == 1 || kind == 3) && !wasSettled) {
        AssignAmount(doc.f("PAYAMT"), sum);
        side.calcAmounts(db, kind);
        if (save.Write(trn, rec) != 0) return -1;
      } else {
        Log(letter == '0' ? 345 : 344, doc.number(), who, LogAmount(f4double(doc.f("PAYAMT"))), LogAmount(sum));
        result = -1;
      }
    }

    const std::string advnum = FieldBytes(doc.f("ADVNUM"));
    const double advamt = f4double(doc.f("ADVAMT"));
    if (method == "Y" && (letter == '3' || letter == '1') && advnum.compare(2, 3, "...") != 0 && advamt > 0) {
      d4tagSelect(items, d4tag(items, side.itemsByPaying));
      FIELD4 *itPaying = d4fieldJ(items, 1), *itSettled = d4fieldJ(items, 2), *itLetter = d4fieldJ(items, 3);
      // Both numbers are 12 bytes wide, so the 24-byte key finds just the items that join this
      // document to this deposit.
      const std::string pair = number + advnum;
      std::vector<long> found;
      for (int rc = d4seekN(items, pair.c_str(), 24); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
        if (FieldBytes(itPaying) != number || FieldBytes(itSettled) != advnum) break;
        if (!d4deleted(items)) found.push_back(d4recNo(items));
      }
      if (found.empty()) {
        // No item joins the document to its deposit yet, so one is added with letter 0 and the
        // full deposit amount.
        d4blank(items);
        SetFieldText(itPaying, number);
        SetFieldText(itSettled, advnum);
        SetFieldText(itLetter, "0");
        AssignAmount(itAmount, advamt);
        if (save.Append(items) != 0) return -1;
        d4flush(items);  // the count must reach the file for a put-back
        Log(326, doc.number(), who, TrimmedRight(advnum), LogAmount(advamt));
      } else {
        d4go(items, found[0]);
        if (Differ(f4double(itAmount), advamt)) {
          SetFieldText(itLetter, "0");
          AssignAmount(itAmount, advamt);
          if (save.Write(items, found[0]) != 0) return -1;
          Log(326, doc.number(), who, TrimmedRight(advnum), LogAmount(advamt));
        }
        // One item per pair is kept. With three found, the first was put right above and the other
        // two are deleted here.
        for (size_t i = 1; i < found.size(); ++i) {
          d4go(items, found[i]);
          if (save.Delete(items) != 0) return -1;
        }
      }
    }

    if (method == "Y" && (letter == '1' || letter == '7' || letter == '0')) {
      d4tagSelect(cheques, d4tag(cheques, side.chequesByDoc));
      FIELD4 *cqDoc = d4fieldJ(cheques, 1), *cqAmount = d4fieldJ(cheques, 3);
      double total = 0;
      for (int rc = d4seekN(cheques, number.c_str(), 12); rc == 0 && !d4eof(cheques); rc = d4skip(cheques, 1)) {
        if (FieldBytes(cqDoc) != number) break;
        if (!d4deleted(cheques)) total += f4double(cqAmount);
      }
      d4go(trn, rec);
      if (Differ(total, f4double(doc.f(side.trnCheques)))) {
        Log(side.msgChequeTotal, doc.number(), who, LogAmount(f4double(doc.f(side.trnCheques))), LogAmount(total));
        result = -1;
      }
    }
  }
  d4go(trn, rec);
  if (save.Commit() != 0) return -1;
  return result;
}
