/*
 * Moves a deposit's paid amount by what a purchase document newly applies or gives back, and keeps
 * the matching payment item in step. Document and deposit live in the same table and share one
 * record buffer, so the document's values are copied out before a deposit is sought, and its place
 * is put back after the commit.
 */
#include "payables/apdeposit.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/rounding.h"
#include "base/textutil.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "payables/apamounts.h"
#include "qvtable_aprcpit.h"
#include "qvtable_aptrn.h"
namespace {

constexpr int kNumberWidth = 12;

// A number naming a deposit: more than its prefix, not a placeholder.
bool Real(const std::string& number) {
  // Expects at least two characters, since substr throws on less; "AE" followed by blanks counts
  // as no deposit.
  const std::string part = number.substr(2);
  return !IsBlank(part) && part.compare(0, 3, "...") != 0;
}

// Moves the deposit's paid amount by delta under its lock and writes it.
bool MoveDeposit(CQVData* db, WriteScope& save, const std::string& number, double delta, const std::string& settledOn) {
  DATA4* docs = db->APTRN_data;
  APTRN_FLD* a = GetFldAPTRN(*db);
  d4tagSelect(docs, d4tag(docs, "APTRN1"));
  if (d4seekN(docs, number.c_str(), kNumberWidth) != 0) return false;
  const long rec = d4recNo(docs);
  // Another user may have applied it meanwhile: the figures under the lock count.
  if (LockRecord(docs, 0) != 0 || d4go(docs, rec) != 0) return false;
  // delta is negative when an amount is given back.
  double paid = f4double(a->payamt) + delta;
  RoundAmount(&paid);
  f4assignDouble(a->payamt, paid);
  CalcApDocAmounts(kApDeposit, db);
  if (f4ptr(a->cmplapp)[0] == 'Y') f4assignN(a->cmpldat, settledOn.c_str(), 8);
  return save.Write(docs, rec) == 0;
}


}  // namespace

int ApplyApDeposit(CQVData* db, const char* savedNumber, double savedAmount) {
  DATA4* docs = UseAPTRN(*db);
  if (docs == nullptr || UseAPRCPIT(*db) == nullptr) return 0;
  APTRN_FLD* a = GetFldAPTRN(*db);
  std::string before(kNumberWidth, ' ');
  CopyPadded(before.data(), savedNumber, kNumberWidth);
  const std::string now = FieldBytes(a->advnum);
  const bool hadOne = Real(before), hasOne = Real(now);
  const double amount = f4double(a->advamt);
  if (!hadOne && !hasOne) return 1;
  // Same deposit and same amount: neither the deposit nor its item is touched.
  if (before == now && CompareAmounts(amount, savedAmount) == 0) return 1;

  // The document as it stands, changes not yet written included.
  TablePlace kept(docs, TablePlace::kEdit | TablePlace::kOnlyWhenAsked);
  const std::string self = FieldBytes(a->docnum);
  const std::string date(f4ptr(a->docdat), 8);

  WriteScope save;
  bool ok = true;
  if (hadOne && before == now) {
    // With 500 saved and 800 now, the deposit moves by 300 while its item takes the full 800.
    ok = MoveDeposit(db, save, now, amount - savedAmount, date) && KeepPaymentItem(db, save, self, now, '0', amount);
  } else {
    // Going from 500 on one deposit to 800 on another, the first moves by -500 and loses its item
    // through the zero amount, then the second moves by 800.
    if (hadOne) ok = MoveDeposit(db, save, before, -savedAmount, date) && KeepPaymentItem(db, save, self, before, '0', 0);
    if (ok && hasOne) ok = MoveDeposit(db, save, now, amount, date) && KeepPaymentItem(db, save, self, now, '0', amount);
  }
  if (!ok) save.Fail();
  const bool done = save.Commit() == 0;

  kept.PutBack();
  // Has to follow PutBack, because until then the buffer may hold a deposit instead of the
  // document.
  if (done && !hasOne) f4assignN(a->advnum, "", 0);
  return done ? 1 : 0;
}

bool KeepPaymentItem(CQVData* db, WriteScope& save, const std::string& paying, const std::string& paid, char kind,
                     double amount) {
  DATA4* items = db->APRCPIT_data;
  APRCPIT_FLD* it = GetFldAPRCPIT(*db);
  TAG4* old = d4tagSelected(items);
  d4tagSelect(items, d4tag(items, "APRCPIT1"));
  const std::string key = paying + paid;
  // Record numbers are gathered before anything is changed, so writes and deletes cannot disturb
  // the walk along the index.
  std::vector<long> found;
  for (int rc = d4seekN(items, key.c_str(), 2 * kNumberWidth); rc == 0 && !d4eof(items); rc = d4skip(items, 1)) {
    if (std::string(f4ptr(it->rcpnum), kNumberWidth) + std::string(f4ptr(it->docnum), kNumberWidth) != key) break;
    found.push_back(d4recNo(items));
  }
  bool ok = true;
  for (size_t i = 0; ok && i < found.size(); ++i) {
    ok = d4go(items, found[i]) == 0;
    // The first match is reused and any duplicates are deleted; with an amount of zero or less,
    // the first goes too.
    if (ok && i == 0 && amount > 0) {
      f4assignN(it->rectyp, &kind, 1);
      f4assignDouble(it->payamt, amount);
      ok = save.Write(items, found[i]) == 0;
    } else if (ok) {
      ok = save.Delete(items) == 0;
    }
  }
  if (ok && found.empty() && amount > 0) {
    d4blank(items);
    f4assignN(it->rcpnum, paying.c_str(), kNumberWidth);
    f4assignN(it->docnum, paid.c_str(), kNumberWidth);
    f4assignN(it->rectyp, &kind, 1);
    f4assignDouble(it->payamt, amount);
    ok = save.Append(items) == 0;
  }
  // The tag alone is restored; the items table stays on whichever record was handled last.
  d4tagSelect(items, old);
  return ok;
}
