/*
 * Stamps an approver and date on a document record, or blanks them again, through the accessor
 * table the caller fills. A single approval locks the record, decides from the date already there
 * whether to stamp or to blank, saves through PutApproval and then logs. A range run first
 * collects the matching record numbers, then checks, asks, locks and saves them one by one, using
 * the single approval when a log right is given. The asked-range forms take the limits from a
 * parameter record and put the counts back into it.
 */
#include "stock/docapproval.h"

#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "stock/stockio.h"

namespace {

// Returns 1 when the scope commits with 0 and 0 otherwise, the reverse of the library's
// convention, so callers test for 1.
int PutApproval(const DocApprovalTable& t, bool on) {
  WriteScope save;
  if (on) {
    StampUserAndDate(t.authid, AuthorizingUserId());
  } else {
    f4assign(t.authid, "");
    f4assign(t.approve, "");
  }
  if (save.Write(t.docs, d4recNo(t.docs)) != 0) save.Fail();
  return save.Commit() == 0 ? 1 : 0;
}

std::string ShortDate(const std::string& date) {
  char out[16] = "";
  // The year of the company's era, as on every date the user reads.
  FormatDate(date.c_str(), out, EraDatePicture("DD/MM/YY").c_str());
  return out;
}

}  // namespace

int WriteDocumentApproval(CQVData* db, const DocApprovalTable& t, bool approve, int rightLevel) {
  DATA4* docs = t.docs;
  if (docs == nullptr || d4recNo(docs) < 1 || d4eof(docs)) return 0;
  const long rec = d4recNo(docs);
  if (LockRecord(docs, 0) != 0) return 0;
  // Goes to the record again once the lock is held, so the fields below are read under it.
  d4go(docs, rec);
  const std::string number = TrimmedRight(FieldBytes(t.docnum));
  // Both are kept before PutApproval overwrites them, because the log names the former approver
  // and date.
  const std::string before = FieldBytes(t.approve), approver = TrimmedRight(FieldBytes(t.authid));
  // With a date already present, approve true gives false here and blanks the approval, unless the
  // table restamps; approve false always blanks.
  const bool on = approve && (IsBlank(before) || t.restamp);
  const int ok = PutApproval(t, on);
  d4unlock(docs);
  if (ok == 1 && rightLevel == 2) {
    if (on && !IsBlank(before))
      WriteActivityLogKey(db, t.logToggledOff, number.c_str(), number.c_str(), ShortDate(before).c_str(),
                          approver.c_str());
    else if (on)
      WriteActivityLogKey(db, t.logApproved, number.c_str(), number.c_str());
    else if (approve)
      WriteActivityLogKey(db, t.logToggledOff, number.c_str(), number.c_str(), ShortDate(before).c_str(),
                          approver.c_str());
    else
      WriteActivityLogKey(db, t.logWithdrawn, number.c_str(), number.c_str());
  }
  d4go(docs, rec);
  return ok;
}

void ApproveDocumentRange(CQVData* db, const DocApprovalTable& t, const DocApprovalRange& r, int* approved,
                          int* failed) {
  *approved = *failed = 0;
  DATA4* docs = t.docs;
  if (docs == nullptr) return;
  TAG4* old = d4tagSelected(docs);
  const long was = d4recNo(docs);
  d4tagSelect(docs, t.dateTag);
  // Record numbers are gathered first, so the questions, locks and writes of the second loop
  // cannot disturb the walk along the date tag.
  std::vector<long> chosen;
  for (int rc = d4seek(docs, r.date1.c_str()); rc >= 0 && rc != r4eof && !d4eof(docs); rc = d4skip(docs, 1)) {
    if (FieldBytes(t.docdat) > r.date2) break;
    if (d4deleted(docs)) continue;
    if (t.rectyp != nullptr && FieldBytes(t.rectyp)[0] != r.type) continue;
    const std::string number = FieldBytes(t.docnum);
    // The limit is padded to the field's 12 characters so that both sides compare at equal length.
    if (!IsBlank(r.doc1) && number < PadText(r.doc1, 12)) continue;
    if (!IsBlank(r.doc2) && number > PadText(r.doc2, 12)) continue;
    if (FieldBytes(t.docdat) < r.date1) continue;
    chosen.push_back(d4recNo(docs));
  }
  for (long rec : chosen) {
    d4go(docs, rec);
    const char status = FieldBytes(t.docstat)[0];
    const std::string number = TrimmedRight(FieldBytes(t.docnum));
    // Skipped without counting as approved or failed.
    if (!IsBlank(FieldBytes(t.approve)) && !t.restamp) continue;
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgDocNotApprovable);
      ++*failed;
      continue;
    }
    if (r.askUnprinted && IsBlank(FieldBytes(t.prndat)) && !AskMessage(r.unprintedQuestion)) {
      ++*failed;
      continue;
    }
    if (d4lock(docs, rec) != 0) {
      // Clears the library's error code so that the refused lock does not hinder the calls for the
      // next document.
      error4set(&db->cb4, 0);
      ShowErrorBox(kMsgDocRangeInUse, number.c_str());
      ++*failed;
      continue;
    }
    d4go(docs, rec);
    // Without a log right the stamp is written directly and nothing reaches the activity log.
    const int ok = r.logRight > 0 ? WriteDocumentApproval(db, t, true, r.logRight) : PutApproval(t, true);
    if (ok == 1)
      ++*approved;
    else
      ++*failed;
    d4unlock(docs);
  }
  d4tagSelect(docs, old);
  if (was >= 1 && was <= d4recCount(docs)) d4go(docs, was);
  ShowInfoBox(kMsgDocRangeApproved);
}

DocApprovalRange AskedApprovalRange(DATA4* params) {
  DocApprovalRange r;
  r.doc1 = FieldBytes(d4field(params, "DOCNUM1"));
  r.doc2 = FieldBytes(d4field(params, "DOCNUM2"));
  r.date1 = FieldBytes(d4field(params, "DATE1"));
  r.date2 = FieldBytes(d4field(params, "DATE2"));
  return r;
}

void PutApprovalCounts(DATA4* params, int approved, int failed) {
  f4assignDouble(d4field(params, "AMT1"), approved);
  f4assignDouble(d4field(params, "AMT2"), failed);
}

// The right to log stays at its default 0, so a run started here writes no activity entries.
void ApproveAskedRange(CQVData* db, DATA4* params, const DocApprovalTable& t, char type, bool askUnprinted) {
  if (params == nullptr) return;
  DocApprovalRange r = AskedApprovalRange(params);
  r.type = type;
  r.askUnprinted = askUnprinted;
  int approved = 0, failed = 0;
  ApproveDocumentRange(db, t, r, &approved, &failed);
  PutApprovalCounts(params, approved, failed);
}

void ApproveAskedRange(CQVData* db, DATA4* params, const DocApprovalTable& t, bool askUnprinted) {
  ApproveAskedRange(db, params, t, ' ', askUnprinted);
}
