/*
 * Sets every journal voucher to status 'U' and marks the company, both in one save, then rebuilds
 * the ledger balances. The company record, the journal and the chart are locked before the user is
 * asked, so a table in use is reported before the question. The confirmation comes in as a
 * callback and reads its texts from the ISFLD record filled here.
 */
#include "maintenance/convert10.h"

#include <cstring>

#include "base/messages.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "ledger/balances.h"
#include "maintenance/dbmanage.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"

int ConvertJournalTo15(CQVData* db, const std::string& folder, const std::function<bool()>& confirm) {
  if (!AuditMode()) {
    ShowErrorBox(kMsgNotAuditMode);
    return kMsgNotAuditMode;
  }
  struct Close {
    // Its destructor runs on every return below, so the tables are closed after a refusal and
    // after success alike.
    CQVData* db;
    ~Close() { CloseAllTables(db); }
  } close{db};
  DATA4* fld = UseISFLD(*db);
  DATA4* info = UseISINFO(*db);
  if (fld == nullptr || info == nullptr || d4top(info) != 0 || LockRecord(info, 0) != 0) return -1;
  DATA4* jnl = SelectGLJNL2(*db);
  if (jnl == nullptr || LockTable(jnl) != 0) {
    ShowErrorBox(kMsgJournalInUse);
    return kMsgJournalInUse;
  }
  DATA4* acc = SelectGLACC1(*db);
  if (acc == nullptr || LockTable(acc) != 0) {
    ShowErrorBox(kMsgChartInUse);
    return kMsgChartInUse;
  }
  if (error4code(&db->cb4) < 0) return -1;

  if (d4recCount(fld) == 0) d4appendBlank(fld);
  d4top(fld);
  ISFLD_FLD* question = GetFldISFLD(*db);
  f4assign(question->txt1, CompanyNameIn(&db->cb4, folder, SessionLanguage()).c_str());
  f4assign(question->txt2, folder.c_str());
  // Cleared so that an answer left from an earlier question cannot stand as this one's.
  f4assign(question->yesbuf, "");
  if (!confirm || !confirm()) return -1;
  d4top(info);
  // The marks go straight into the record buffers: the save below writes
  // each record.
  FIELD4* online = GetFldISINFO(*db)->online;
  // 'N' is the mark this conversion writes at its end, so a second run stops here, after the
  // confirmation.
  if (*f4ptr(online) == 'N') {
    ShowErrorBox(kMsgAlreadyConverted10);
    return kMsgAlreadyConverted10;
  }

  {
    WriteScope save(folder.c_str());
    // Record order: the status is part of some keys, and a walk on such a
    // tag would skip the vouchers it moves.
    d4tagSelect(jnl, nullptr);
    FIELD4* status = GetFldGLJNL(*db)->trnstat;
    for (int rc = d4top(jnl); rc == 0 && !d4eof(jnl) && !save.failed(); rc = d4skip(jnl, 1)) {
      // Vouchers already at 'U' are left out of the save.
      if (*f4ptr(status) == 'U') continue;
      *f4ptr(status) = 'U';
      save.Write(jnl, d4recNo(jnl));
    }
    d4top(info);
    *f4ptr(online) = 'N';
    save.Write(info, d4recNo(info));
    if (save.Commit() != 0) {
      ShowErrorBox(kMsgConvert10Failed);
      return kMsgConvert10Failed;
    }
  }
  RebuildGlBalances(db, nullptr);
  ShowInfoBox(kMsgConverted10Done);
  return 0;
}
