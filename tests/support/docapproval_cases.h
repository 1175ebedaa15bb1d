// Approving a sales or purchase document through the shared approval
// routine, which both trading sides run alike over documents their own
// saves wrote: the document's approval command toggles (a second approval
// takes it back and logs the first approver and date), the withdrawal
// blanks it, and a range approves what it may, counting a cancelled
// document (76) and one another user holds (87). Each side's fixture
// implements DocApprovalSide over its own tables and routines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "data/company.h"
#include "stock/docapproval.h"
#include "stock/stock_fixture.h"
#include "support/storedrecords.h"

namespace qvtest {

class DocApprovalSide {
 public:
  virtual ~DocApprovalSide() = default;
  // A document of the party saved as its window saves it: the number typed
  // over the header the add prepares, the date, the header appended and the
  // lines ended. other: of the kind the range passes over. Left current.
  virtual void Save(const std::string& number, const char* date, bool other = false) = 0;
  // The current document cancelled as the window's Cancel document does.
  virtual void Cancel() = 0;
  // The documents as their forms approve them.
  virtual DocApprovalTable Table() = 0;
  virtual StockFixture& Company() = 0;

  const char* docsTable = nullptr;  // the documents' table
  const char* series = nullptr;     // the prefix of the kind the range approves
  const char* otherSeries = nullptr;
  char kind = 0;  // the record kind the range approves
};

// Stands the side's documents on number.
inline void OnDocument(DocApprovalSide& s, const std::string& number) {
  DATA4* d = s.Table().docs;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (FieldBytes(d4field(d, "DOCNUM")) == PadText(number, 12)) return;
  FAIL() << number;
}

// A field of the stored document, trimmed; "<none>" without one.
inline std::string StoredDocField(DocApprovalSide& s, const std::string& number, const char* name) {
  std::string out = "<none>";
  ForEachStoredRecord(s.Company().data() + "/" + s.docsTable + ".DBF", [&](DATA4* d) {
    if (std::string(f4str(d4field(d, "DOCNUM"))) == PadText(number, 12)) out = Trimmed(f4str(d4field(d, name)));
  });
  return out;
}

inline std::vector<std::string> ApprovalLog(DocApprovalSide& s) {
  std::vector<std::string> out;
  ForEachStoredRecord(s.Company().program + "/SECURE/ISLOG.DBF",
                      [&](DATA4* d) { out.push_back(Trimmed(f4str(d4field(d, "MSGTEXT")))); });
  return out;
}

inline std::string DocNumber(const char* series, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%07d", series, n);
  return text;
}

// Approved by BOSS, approved again the same day (taken back), approved
// once more and approved again with the log asked for: taken back and the
// log names the first approval; then withdrawn, twice over.
inline void RunApprovingTwiceCase(DocApprovalSide& s) {
  SetAuthorizingUser("BOSS");
  const std::string doc = DocNumber(s.series, 1);
  ASSERT_NO_FATAL_FAILURE(s.Save(doc, "20260310"));
  s.Company().messages.boxes.clear();
  OnDocument(s, doc);
  ASSERT_EQ(WriteDocumentApproval(&s.Company().db, s.Table(), true, 2), 1);
  EXPECT_EQ(StoredDocField(s, doc, "AUTHID"), "BOSS");
  EXPECT_EQ(StoredDocField(s, doc, "APPROVE").size(), 8u);
  // Approved again the same day: taken back.
  OnDocument(s, doc);
  ASSERT_EQ(WriteDocumentApproval(&s.Company().db, s.Table(), true, 1), 1);
  EXPECT_EQ(StoredDocField(s, doc, "AUTHID"), "");
  EXPECT_EQ(StoredDocField(s, doc, "APPROVE"), "");
  OnDocument(s, doc);
  ASSERT_EQ(WriteDocumentApproval(&s.Company().db, s.Table(), true, 2), 1);
  // The second approval takes it back and names the first. An approval is
  // stamped with the day it is made, so the first is of this same day
  // (nothing the program does dates one on another day).
  const std::string first = StoredDocField(s, doc, "APPROVE");
  ASSERT_EQ(first.size(), 8u);
  OnDocument(s, doc);
  ASSERT_EQ(WriteDocumentApproval(&s.Company().db, s.Table(), true, 2), 1);
  EXPECT_EQ(StoredDocField(s, doc, "AUTHID"), "");
  EXPECT_EQ(StoredDocField(s, doc, "APPROVE"), "");
  const std::vector<std::string> entries = ApprovalLog(s);
  ASSERT_GE(entries.size(), 2u);
  const std::string shortDate = first.substr(6, 2) + "/" + first.substr(4, 2) + "/" + first.substr(2, 2);
  EXPECT_NE(entries.back().find("BOSS"), std::string::npos) << entries.back();
  EXPECT_NE(entries.back().find(shortDate), std::string::npos) << entries.back();
  // A withdrawal leaves it blank, twice over.
  OnDocument(s, doc);
  ASSERT_EQ(WriteDocumentApproval(&s.Company().db, s.Table(), true, 1), 1);
  for (int i = 0; i < 2; ++i) {
    OnDocument(s, doc);
    ASSERT_EQ(WriteDocumentApproval(&s.Company().db, s.Table(), false, 1), 1);
    EXPECT_EQ(StoredDocField(s, doc, "AUTHID"), "");
    EXPECT_EQ(StoredDocField(s, doc, "APPROVE"), "");
  }
}

// A range over March approves the open documents of the kind, refusing a
// cancelled one (76) and one another user holds (87), and passes over one
// approved before, one after the range and one of another kind.
inline void RunRangeApprovalCase(DocApprovalSide& s) {
  enum Made { kOpen, kCancelled, kHeld, kApprovedBefore, kOtherKind };
  struct Doc {
    int n;
    const char* date;
    Made made;
    bool approved;
  };
  const Doc documents[] = {
      {1, "20260301", kOpen, true},
      {2, "20260305", kCancelled, false},
      // Settled ('M') is written on receipts and payments only, never on a
      // document of this kind: an open one stands in its place.
      {3, "20260306", kOpen, true},
      {4, "20260310", kHeld, false},
      {5, "20260420", kOpen, false},  // after the range
      // Another kind in the same dates: the paying kind's documents are
      // saved with the payments they settle, so a cash document stands for it.
      {1, "20260305", kOtherKind, false},
      // Approved before by CLERK through the approval command, which stamps
      // the day it is made (not a day early in March as a record written by
      // hand could say): the range passes over it whatever the date.
      {6, "20260312", kApprovedBefore, false},
  };
  StockFixture& f = s.Company();
  long held = 0;
  for (const Doc& d : documents) {
    const std::string number = DocNumber(d.made == kOtherKind ? s.otherSeries : s.series, d.n);
    ASSERT_NO_FATAL_FAILURE(s.Save(number, d.date, d.made == kOtherKind));
    if (d.made == kCancelled) {
      ASSERT_NO_FATAL_FAILURE(s.Cancel());
    }
    if (d.made == kHeld) held = d4recNo(s.Table().docs);
    if (d.made == kApprovedBefore) {
      SetAuthorizingUser("CLERK");
      OnDocument(s, number);
      ASSERT_EQ(WriteDocumentApproval(&f.db, s.Table(), true, 1), 1);
    }
  }
  SetAuthorizingUser("BOSS");
  f.messages.boxes.clear();
  CompanyFixture::Writer other;
  DATA4* theirs = other.open(f.data() + "/" + s.docsTable + ".DBF");
  ASSERT_EQ(d4go(theirs, held), 0);
  ASSERT_EQ(d4lock(theirs, held), 0);
  DocApprovalRange r;
  r.type = s.kind;
  r.date1 = "20260301";
  r.date2 = "20260331";
  int approved = 0, failed = 0;
  ApproveDocumentRange(&f.db, s.Table(), r, &approved, &failed);
  d4unlock(theirs);
  EXPECT_EQ(approved, 2);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(f.messages.numbers(), (std::vector<int>{kMsgDocNotApprovable, kMsgDocRangeInUse, kMsgDocRangeApproved}));
  for (const Doc& d : documents) {
    const std::string doc = DocNumber(d.made == kOtherKind ? s.otherSeries : s.series, d.n);
    const bool approvedBefore = d.made == kApprovedBefore;
    EXPECT_EQ(StoredDocField(s, doc, "APPROVE").empty(), !d.approved && !approvedBefore) << doc;
    EXPECT_EQ(StoredDocField(s, doc, "AUTHID"), d.approved ? "BOSS" : approvedBefore ? "CLERK" : "") << doc;
  }
}

}  // namespace qvtest
