// The deletion of a cancelled document, which the sales side and the
// purchase side make alike: the document goes with its voucher, its VAT
// entry and its remarks in one save; a voucher another user holds keeps
// everything; a write that fails anywhere keeps everything; a process
// killed at any write leaves the document wholly there or wholly gone.
// Each side's fixture implements DeleteCaseSide.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/textutil.h"
#include "data/killed_writes.h"
#include "data/writescope.h"
#include "stock/stock_fixture.h"
#include "support/storedrecords.h"

namespace qvtest {

class DeleteCaseSide {
 public:
  virtual ~DeleteCaseSide() = default;
  // A credit document of 1,000.00 and 7 % VAT posted by its save, with a
  // remark, then cancelled; current.
  virtual void CancelledDocument() = 0;
  // The deletion as the window's delete calls it: 1 deleted.
  virtual int Delete() = 0;
  // What the saves use opened again in a process that starts afresh.
  virtual void Reopen() = 0;
  virtual StockFixture& Company() = 0;

  const char* docsTable = nullptr;  // the documents' table
  const char* docNumber = nullptr;  // the document's number
};

// The voucher's records (its header and its lines) on file, whatever the
// amounts a cancellation left on them.
inline int VoucherRecords(DeleteCaseSide& s) {
  int n = 0;
  for (const char* table : {"GLJNL", "GLJNLIT"}) {
    ForEachStoredRecord(s.Company().data() + "/" + table + ".DBF", [&](DATA4* d) {
      if (!d4deleted(d) && std::string(f4str(d4field(d, "VOUCHER"))) == PadText(s.docNumber, 12)) ++n;
    });
  }
  return n;
}

inline std::string DeletedTablesState(DeleteCaseSide& s) {
  return s.Company().tablesState({s.docsTable, "ARTRNRM", "ISVAT", "GLJNL", "GLJNLIT"});
}

inline void RunDeleteGoesWithEverythingCase(DeleteCaseSide& s) {
  s.CancelledDocument();
  StockFixture& f = s.Company();
  ASSERT_GT(VoucherRecords(s), 0);
  ASSERT_EQ(f.countRecords("ISVAT"), 1);
  ASSERT_EQ(f.countRecords("ARTRNRM"), 1);
  ASSERT_EQ(s.Delete(), 1);
  EXPECT_EQ(f.countRecords(s.docsTable), 0);
  EXPECT_EQ(VoucherRecords(s), 0);
  EXPECT_EQ(f.countRecords("ISVAT"), 0);
  EXPECT_EQ(f.countRecords("ARTRNRM"), 0);
}

inline void RunDeleteOfAHeldVoucherCase(DeleteCaseSide& s) {
  s.CancelledDocument();
  StockFixture& f = s.Company();
  const std::string before = DeletedTablesState(s);
  CompanyFixture::Writer other;
  DATA4* theirs = other.open(f.data() + "/GLJNL.DBF");
  ASSERT_NE(theirs, nullptr);
  ASSERT_EQ(d4lock(theirs, 1), 0);
  f.lockWait.cancel = true;
  EXPECT_EQ(s.Delete(), 0);
  d4unlock(theirs);
  f.lockWait.cancel = false;
  EXPECT_EQ(DeletedTablesState(s), before);
}

// The n-th write failing, for every n (the voucher, its lines, the VAT
// entry, the remark and the document at least): everything kept; then the
// deletion goes through.
inline void RunDeleteFailedWriteCase(DeleteCaseSide& s) {
  s.CancelledDocument();
  StockFixture& f = s.Company();
  const std::string before = DeletedTablesState(s);
  static int failAt;
  int n = 1;
  for (;; ++n) {
    SCOPED_TRACE(n);
    failAt = n;
    SetWriteScopeTestHook([](int w, WriteScopeStage stage) {
      return stage == WriteScopeStage::BeforeChange && w == failAt ? -1 : 0;
    });
    const int rc = s.Delete();
    SetWriteScopeTestHook(nullptr);
    if (rc == 1) break;
    ASSERT_EQ(DeletedTablesState(s), before);
    ASSERT_LT(n, 50);
  }
  EXPECT_GT(n, 4);
  EXPECT_EQ(f.countRecords(s.docsTable), 0);
}

inline void RunDeleteKilledCase(DeleteCaseSide& s) {
  s.CancelledDocument();
  ExpectKilledAtEveryWriteBeforeOrAfter(
      s.Company(), [&] { return DeletedTablesState(s); }, [&] { s.Reopen(); }, [&] { return s.Delete(); }, 5);
}

}  // namespace qvtest
