// Approving a document one at a time or over a range of numbers and dates,
// and taking an approval back: the approving user and the date written on
// the document under its lock, with the activity log the user's right
// asks for. The document table is the caller's (its fields by accessor).
#pragma once

#include <string>

struct CQVData;
struct DATA4;
struct FIELD4;
struct TAG4;

struct DocApprovalTable {
  DATA4* docs = nullptr;
  FIELD4* docnum = nullptr;
  FIELD4* docdat = nullptr;
  FIELD4* rectyp = nullptr;   // none: every document in the range (slips)
  FIELD4* docstat = nullptr;
  FIELD4* authid = nullptr;   // the approving user; the date follows it (APPROVE)
  FIELD4* approve = nullptr;
  FIELD4* prndat = nullptr;
  TAG4* dateTag = nullptr;    // documents in date order
  // Activity-log entries: approved, approved again (toggled off, with the
  // approver and date), withdrawn.
  int logApproved = 565;
  int logToggledOff = 567;
  int logWithdrawn = 568;
  // Approving an approved document stamps the new approver and date over
  // the former ones (logged as approved again) instead of taking the
  // approval off; a range then approves approved documents again too.
  bool restamp = false;
};

constexpr int kMsgDocNotApprovable = 76;
constexpr int kMsgDocRangeInUse = 87;
constexpr int kMsgDocRangeApproved = 657;
// The question the stock and sales documents ask before an unprinted one.
constexpr int kMsgDocApproveUnprinted = 8201;

// The current document approved (approve: the authorising user and today's
// date when it is not approved yet, blanks when it is: the command toggles)
// or its approval withdrawn (approve false: blanks). rightLevel 2 logs the
// table's entries. 1 written, 0 not (the lock refused or a write failed).
int WriteDocumentApproval(CQVData* db, const DocApprovalTable& t, bool approve, int rightLevel);

struct DocApprovalRange {
  char type = ' ';           // the record-type character
  std::string doc1, doc2;    // document numbers (12), blank: open
  std::string date1, date2;  // CCYYMMDD
  bool askUnprinted = false; // the unprinted question before an unprinted one
  int unprintedQuestion = kMsgDocApproveUnprinted;
  // The right a sales billing slip's range was granted with: each slip
  // approved is logged as a single approval is (2 logs); 0 logs nothing.
  int logRight = 0;
};
// Approves the documents of the range in date order: one that is not 'N'
// or 'M' is refused (76), one held by another user too (87 with its
// number); approved ones are left alone unless the table restamps, when
// they take the new approver and date. Counts into approved and failed;
// 657 closes the run. The table's tag and record are put back.
void ApproveDocumentRange(CQVData* db, const DocApprovalTable& t, const DocApprovalRange& r, int* approved,
                          int* failed);

// The range the approval sub-screen leaves in the parameter record params:
// numbers DOCNUM1 and DOCNUM2, dates DATE1 and DATE2.
DocApprovalRange AskedApprovalRange(DATA4* params);
// A range run's counts back into the parameter record for the sub-screen
// to show: approved (AMT1) and refused (AMT2).
void PutApprovalCounts(DATA4* params, int approved, int failed);
// The asked range of documents of type approved over t (ApproveDocumentRange),
// the counts put back. Nothing without a parameter record.
void ApproveAskedRange(CQVData* db, DATA4* params, const DocApprovalTable& t, char type, bool askUnprinted);
// The same over a table without record kinds (billing slips): every record
// of the asked numbers and dates.
void ApproveAskedRange(CQVData* db, DATA4* params, const DocApprovalTable& t, bool askUnprinted);
