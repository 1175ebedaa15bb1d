/*
 * Carries a transfer merge from its first log entry to its final message, and offers the
 * recalculation that can follow. RunTransferMerge chains the start log, the merge, the removal of
 * the work folder and the report, handing the merge's result code and its merged flag on to the
 * report. RecalcAfterMerge is a separate entry that runs a table of steps over the same db and
 * progress panel.
 */
#include "maintenance/xferrecalc.h"

#include <cmath>
#include <ctime>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/progress.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/runlog.h"
#include "ledger/balances.h"
#include "maintenance/partyrecalc.h"
#include "qvdef.h"
#include "stock/recalcstock.h"

namespace {

constexpr int kLogTransferFailed = 589;
constexpr int kStringMergeCancelled = 6003;

const char* Say(const char* english, const char* thai) { return SessionLanguage() == 'E' ? english : thai; }

}  // namespace

int RecalcAfterMerge(TransferRecalcHost* host, CQVData* db, ProgressPanelLogic* panel) {
  if (AskMessageDefault(kMsgTransferRecalcAsk, true) != 1) return 0;
  const std::time_t began = std::time(nullptr);
  OpenRunLog(nullptr, 0);
  struct Step {
    const char* english;
    const char* thai;
    int (*run)(CQVData*, ProgressPanelLogic*);
  };
  const Step steps[] = {
      {"A/R Module", QV_CP874("คำนวณยอดลูกหนี้"), &RecalcArAfterMerge},
      {"A/P Module", QV_CP874("คำนวณยอดเจ้าหนี้"), &RecalcApAfterMerge},
      {"Stock Module", QV_CP874("คำนวณยอดสินค้า"), [](CQVData* d, ProgressPanelLogic* p) { return RecalcAllStock(d, 0, p); }},
      {"G/L Module", QV_CP874("คำนวณยอดบัญชี"), &RebuildGlBalances},
  };
  int result = 0;
  for (const Step& s : steps) {
    if (host != nullptr) host->SetStatus(Say(s.english, s.thai));
    // A failed step does not stop the ones after it; the -1 is kept in result until the end.
    if (s.run(db, panel) != 0) result = -1;
    // Each following step thus starts with no table left open by the one before.
    CloseAllTables(db);
  }
  const double seconds = std::difftime(std::time(nullptr), began);
  // 3725 seconds become 1 hour, 2 minutes and 5 seconds.
  const double hours = std::floor(seconds / 3600);
  const double minutes = std::floor((seconds - hours * 3600) / 60);
  ShowInfoBox(kMsgTransferRecalcTime, hours, minutes, seconds - hours * 3600 - minutes * 60);
  CloseRunLog();
  CloseAllTables(db);
  return result;
}

void LogTransferMergeStart(CQVData* db, DATA4* isfld, const std::string& description) {
  // The eight blanks keep the offsets 4 and 6 below inside the string even when the date field is
  // empty. "20240131" is printed as 31/01/2024.
  const std::string d1 = FieldTrimmed(d4field(isfld, "DATE1")) + "        ";
  const std::string d2 = FieldTrimmed(d4field(isfld, "DATE2")) + "        ";
  char period[40];
  std::snprintf(period, sizeof period, "%.2s/%.2s/%.4s-%.2s/%.2s/%.4s", d1.c_str() + 6, d1.c_str() + 4, d1.c_str(),
                d2.c_str() + 6, d2.c_str() + 4, d2.c_str());
  WriteActivityLog(db, kLogTransferStarted, description.c_str(), period,
                   FieldTrimmed(d4field(isfld, "DATADIR")).c_str());
}

int ReportTransferMerge(CQVData* db, DATA4* isfld, int result, bool merged, std::string* status) {
  const std::string from = FieldTrimmed(d4field(isfld, "FROM"));
  if (result == 0) {
    WriteActivityLog(db, kLogTransferDone, from.c_str());
    if (!merged) WriteActivityLog(db, kLogTransferNothing, from.c_str());
    ShowMessage(kMsgWarning | kMsgBeep, kMsgTransferMerged);
    if (status != nullptr) *status = MessageText(MessageFileKind::Application, kMsgTransferMerged);
    return 0;
  }
  WriteActivityLog(db, kLogTransferFailed, from.c_str());
  ShowErrorBox(kMsgTransferNotMerged);
  if (status != nullptr) *status = LoadResourceString(kStringMergeCancelled);
  return -1;
}

int RunTransferMerge(TransferHost* host, CQVData* db, DATA4* isfld, const std::string& description,
                     const std::string& work, const TransferCommands& commands, std::string* status) {
  LogTransferMergeStart(db, isfld, description);
  TransferRunValues values = TransferValuesFrom(isfld, commands);
  bool merged = false;
  const int rc = MergeTransferredTables(host, values, work, commands, &merged);
  // Removed whether the merge succeeded or not; by now the merger is gone and has closed the
  // tables it had open there.
  RemoveTransferWorkFolder(work);
  return ReportTransferMerge(db, isfld, rc, merged, status);
}
