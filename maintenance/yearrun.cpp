/*
 * Carries out the year end on a copy of the company's tables and puts the copy in place at the
 * end. RunYearEnd holds the company's files through FolderHold, while WorkFolder points the shared
 * is_path at the copy, so the module steps open their tables there through the same CQVData. A
 * failed step simply returns: the destructors free the held files, restore is_path and remove the
 * copy. The lock check, the period set-up and the rebuild of the indexes are separate functions
 * that also manage the engine settings they need.
 */
#include "maintenance/yearrun.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/progress.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/reindex.h"
#include "data/tablereplace.h"
#include "engine/xbase.h"
#include "ledger/yearclose.h"
#include "maintenance/partyrecalc.h"
#include "maintenance/restore.h"
#include "maintenance/runscope.h"
#include "maintenance/yearend.h"
#include "qvtable_famas.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_isprd.h"
#include "stock/orderqty.h"
#include "stock/recalcstock.h"
#include "stock/yearclose.h"

namespace {

YearEndTestHook g_hook = nullptr;
void Reached(int step) {
  if (g_hook != nullptr) g_hook(step);
}

const char* Say(const char* english, const char* thai) { return SessionLanguage() == 'E' ? english : thai; }

std::string Join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The name needs at least one character before the extension, and letter case does not count:
// "armas.cdx" passes, while ".dbf" with its four characters does not.
bool IsTableFile(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".DBF" || ext == ".CDX" || ext == ".FPT";
}

// The tables of folder copied into work: 0, or -1.
int CopyTables(const std::string& folder, const std::string& work) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return -1;
  int rc = 0;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (!IsTableFile(name) || ::stat(Join(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::ifstream in(Join(folder, name), std::ios::binary);
    std::ofstream out(Join(work, name), std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    // Flushed before the test, so that a late write error, such as a full disk, shows in the
    // stream's state.
    out.flush();
    if (!in || !out) rc = -1;
  }
  ::closedir(dir);
  return rc;
}

// Every table of the company folder opened for exclusive use on an engine
// of its own, so that nobody changes them while the copy is worked on.
class FolderHold {
 public:
  explicit FolderHold(const std::string& folder) {
    code4init(&cb_, nullptr, kEngineVersion, kCode4Size);
    // Only the data files are opened, without their indexes. With one attempt for each and no
    // message box, a table in use is reported at once through ok().
    cb_.autoOpen = 0;
    cb_.accessMode = OPEN4DENY_RW;
    cb_.errOpen = 0;
    cb_.lockAttempts = 1;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
      ok_ = false;
      return;
    }
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name.size() < 5) continue;
      std::string ext = name.substr(name.size() - 4);
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (ext != ".DBF") continue;
      if (d4open(&cb_, Join(folder, name).c_str()) == nullptr) {
        ok_ = false;
        error4set(&cb_, 0);
        break;
      }
    }
    ::closedir(dir);
  }
  ~FolderHold() { Release(); }
  bool ok() const { return ok_; }
  // Called by the swap and again by the destructor. The flag lets the engine be shut down once
  // only, which closes all its tables and ends the hold.
  void Release() {
    if (released_) return;
    released_ = true;
    code4initUndo(&cb_);
  }

 private:
  CODE4 cb_{};
  bool ok_ = true;
  bool released_ = false;
};

// The run's data folder pointed at the work copy, and back.
class WorkFolder {
 public:
  // The company folder is remembered here because Enter overwrites is_path.
  explicit WorkFolder(CQVData* db) : db_(db), home_(is_path) {}
  ~WorkFolder() { Leave(); }
  // When the copy fails, is_path still names the company folder, and the destructor removes
  // whatever was copied so far.
  bool Enter() {
    work_ = tables::MakeStagingFolder(home_);
    if (work_.empty() || CopyTables(home_, work_) != 0) return false;
    // Closed before is_path changes: a table left open would still be the company's own file, and
    // the steps would work on that instead of the copy.
    CloseAllTables(db_);
    CloseAllTables(&qv);
    std::snprintf(is_path, kPathSize, "%s", work_.c_str());
    ReloadPeriodTable(&qv);
    return true;
  }
  // Also run by the destructor, so each way out of the run ends with is_path on the company
  // folder. An empty work_ means there is no copy to remove.
  void Leave() {
    CloseAllTables(db_);
    CloseAllTables(&qv);
    std::snprintf(is_path, kPathSize, "%s", home_.c_str());
    if (!work_.empty()) tables::RemoveStagingFolder(work_);
    work_.clear();
    ReloadPeriodTable(&qv);
  }
  // Swaps the copy in. 0, or -1 (the company keeps its tables).
  int SwapIn(FolderHold& hold) {
    CloseAllTables(db_);
    CloseAllTables(&qv);
    std::snprintf(is_path, kPathSize, "%s", home_.c_str());
    // Held until the last moment, since the swap has to replace the very files this engine keeps
    // open.
    hold.Release();
    std::string inUse;
    // After kReplaceInUse work_ keeps its value, so Leave still removes the copy. After any other
    // answer work_ is emptied and Leave deletes nothing.
    const int rc = tables::ReplaceFolderTables(home_, work_, &inUse);
    if (rc != tables::kReplaceInUse && rc != 0) work_.clear();  // gone with the swap's clean-up
    if (rc == 0) work_.clear();
    ReloadPeriodTable(&qv);
    return rc == 0 ? 0 : -1;
  }
  const std::string& home() const { return home_; }

 private:
  CQVData* db_;
  std::string home_, work_;
};

// The company record's markers: the audit flag, and the stock marker when
// costs are not kept by location.
void WriteCompanyFlags(CQVData* db) {
  DATA4* info = UseISINFO(*db);
  if (info == nullptr || d4top(info) != 0 || LockRecord(info, 0) != 0) return;
  bool changed = false;
  FIELD4* audit = d4fieldJ(info, 161);
  // Only a blank flag is filled in; any other value stays as it is.
  if (AuditMode() && f4ptr(audit)[0] == ' ') {
    f4assign(audit, "Y");
    changed = true;
  }
  if (!Company().costByLocation) {
    FIELD4* switches = d4fieldJ(info, 165);
    std::string text(f4ptr(switches), static_cast<size_t>(f4len(switches)));
    // Position 26 is the 27th character, so a text of 26 characters or fewer is left alone.
    if (text.size() > 26 && text[26] != 'Y') {
      text[26] = 'Y';
      f4assign(switches, text.c_str());
      changed = true;
    }
  }
  if (changed) d4write(info, d4recNo(info), 0);
  d4unlock(info);
  CloseISINFO(*db);
}

}  // namespace

void SetYearEndTestHook(YearEndTestHook hook) { g_hook = hook; }

// Each group is closed before the next is tried, and the first refusal in rc skips the rest. No
// table stays held on return, so this is a test made in advance; RunYearEnd takes its own hold
// later.
int CheckYearEndLocks(CQVData* db, int skipUnpostedCheck) {
  CloseAllTables(&qv);
  const int mode = db->cb4.accessMode;
  db->cb4.accessMode = OPEN4DENY_RW;
  // A table another program has open is named by its group's message
  // alone, not by the engine's box as well.
  const int reportOpen = db->cb4.errOpen;
  db->cb4.errOpen = 0;
  int rc = LockArTables(db);
  CloseArTables(db);
  if (rc == 0) {
    rc = LockApTables(db);
    CloseApTables(db);
  }
  if (rc == 0) {
    rc = LockStockTables(db);
    CloseStockTables(db);
  }
  if (rc == 0) {
    rc = CheckGlYearEnd(db, skipUnpostedCheck);
    CloseGlTables(db);
  }
  if (rc == 0) {
    rc = LockAssetTable(db);
    CloseFAMAS(*db);
  }
  // A refused open leaves an error code on the engine, and CodeBase calls fail while one is set.
  // It is cleared around the close so that db can be used again after a refusal.
  error4set(&db->cb4, 0);
  CloseAllTables(db);
  error4set(&db->cb4, 0);
  db->cb4.errOpen = reportOpen;
  db->cb4.accessMode = mode;
  return rc;
}

int SetUpNewPeriods(YearEndHost* host, CQVData* db) {
  DATA4* fld = UseISFLD(*db);
  DATA4* prd = UseISPRD(*db);
  if (fld == nullptr || prd == nullptr || d4top(prd) != 0) return -1;
  ISFLD_FLD* f = GetFldISFLD(*db);
  // With three fields a period, field 1 is the start of period 1 and field 3 * 12 - 1 = 35 the end
  // of period 12. Both are read before the roll puts the next year in their place.
  f4assignN(f->date1, f4ptr(d4fieldJ(prd, 1)), 8);
  f4assignN(f->date2, f4ptr(d4fieldJ(prd, 3 * 12 - 1)), 8);
  RollFiscalPeriods(prd);
  if (!host->EditPeriods(db)) {
    // The roll changed the record in memory. Without its changed mark being cleared, closing the
    // table would write it.
    d4changed(prd, 0);
    CloseISPRD(*db);
    return -1;
  }
  const int rc = d4write(prd, d4recNo(prd), 0);
  d4unlock(prd);
  CloseISPRD(*db);
  // Both database objects reload, so the steps that follow work with the new periods.
  ReloadPeriodTable(db);
  ReloadPeriodTable(&qv);
  return rc == 0 ? 0 : -1;
}

namespace {

// The rebuild's table names on the panel's detail line and in the
// "Reindex..." dialog, whose Cancel stops before the next table.
class AllTablesProgress : public ReindexProgress {
 public:
  // Either pointer may be null, and neither is owned here. Without a dialog the rebuild cannot be
  // cancelled.
  AllTablesProgress(ProgressPanelLogic* panel, ReindexProgress* dialog) : panel_(panel), dialog_(dialog) {}
  void status(const char* text) override {
    if (dialog_ != nullptr) dialog_->status(text);
    if (panel_ == nullptr) return;
    panel_->SetDetail(text);
    panel_->Pump();
  }
  bool cancelled() override { return dialog_ != nullptr && dialog_->cancelled(); }
  void range(long upper) override {
    if (dialog_ != nullptr) dialog_->range(upper);
  }

 private:
  ProgressPanelLogic* panel_;
  ReindexProgress* dialog_;
};

ReindexDialogMaker g_reindexDialog = nullptr;

}  // namespace

void SetReindexDialogMaker(ReindexDialogMaker maker) { g_reindexDialog = maker; }

int ReindexAllTables(CQVData* db, ProgressPanelLogic* panel) {
  CloseAllTables(db);
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) return -1;
  cb.autoOpen = 0;
  cb.safety = 0;
  cb.errOpen = 0;
  cb.lockAttempts = 1;  // a held table waits in the lock-wait window
  // The flag counts when a table is opened, so it covers the dictionary alone. It is turned off
  // again because the tables below have to be rewritten.
  cb.readOnly = 1;
  DATA4* dbinf = d4open(&cb, (std::string(prog_path) + "/DBINF.DBF").c_str());
  cb.readOnly = 0;
  int rc = 0;
  if (dbinf == nullptr) {
    rc = -1;
  } else {
    std::unique_ptr<ReindexProgress> dialog = g_reindexDialog != nullptr ? g_reindexDialog() : nullptr;
    AllTablesProgress progress(panel, dialog.get());
    for (long rec = 1; rec <= d4recCount(dbinf); ++rec) {
      if (progress.cancelled()) {
        // A failure before the Cancel keeps its -1.
        if (rc == 0) rc = 1;
        break;
      }
      if (d4go(dbinf, rec) != 0) continue;
      std::string file = DictionaryTableName(dbinf);
      if (file.find('.') == std::string::npos) file += ".DBF";
      struct stat st {};
      // A dictionary entry with no file in the data folder is passed over and does not count as a
      // failure.
      if (::stat((std::string(is_path) + "/" + file).c_str(), &st) == 0) {
        progress.status((std::string(is_path) + "/" + file).c_str());
        // A table that fails is reported and the others still rebuilt.
        if (ReindexTable(&cb, dbinf, 1, 0, is_path, &progress) != 0) rc = -1;
      }
      // Cleared after each table, or one failure would make the engine refuse those that follow.
      error4set(&cb, 0);
    }
    d4close(dbinf);
  }
  code4initUndo(&cb);
  return rc;
}

int RunYearEnd(YearEndHost* host, CQVData* db, ProgressPanelLogic* panel) {
  ExclusiveRunScope scope(db);
  if (!host->ConfirmBackup()) return 0;

  CloseAllTables(db);
  CloseAllTables(&qv);
  // Declared before hold, so it is destroyed after it: the company's files are free again by the
  // time Leave reloads the period table from them.
  WorkFolder work(db);
  FolderHold hold(work.home());
  if (!hold.ok() || !work.Enter()) {
    hold.Release();
    ShowErrorBox(kMsgYearEndCopyFailed, work.home().c_str());
    return -1;
  }
  Reached(1);
  db->cb4.accessMode = OPEN4DENY_RW;
  host->SetStatus(Say("Calculating Retained Earning", QV_CP874("กำลังคำนวณกำไรสะสม")));
  // Comes before SetUpNewPeriods because the closing year's periods are still in place here.
  if (RebuildGlBeforeClosing(db, panel) != 0) return -1;
  if (SetUpNewPeriods(host, db) != 0) return -1;
  WriteActivityLog(db, kMsgYearEndStarted, work.home().c_str(),
                   SessionLanguage() == 'E' ? Company().englishName : Company().thaiName);
  const std::time_t began = std::time(nullptr);

  struct Step {
    const char* english;
    const char* thai;
    int (*run)(CQVData*, ProgressPanelLogic*);
  };
  const Step steps[] = {
      {"A/P Module", QV_CP874("ระบบเจ้าหนี้"), &CloseApYear},
      {"A/R Module", QV_CP874("ระบบลูกหนี้"), &CloseArYear},
      {"Stock Module", QV_CP874("ระบบสินค้าคงคลัง"), &CloseStockYear},
      {"G/L Module", QV_CP874("ระบบบัญชีแยกประเภท"), &CloseGlYear},
      {"Fixed Asset", QV_CP874("ทรัพย์สินถาวร"), &BringForwardAssets},
      {"Reindex All Files", QV_CP874("จัดดัชนีแฟ้มข้อมูลทั้งหมด"), &ReindexAllTables},
      {"Deleting Additional Remark File", QV_CP874("ลบแฟ้มหมายเหตุเพิ่มเติม"),
       [](CQVData* d, ProgressPanelLogic*) { return PurgeOrphanRemarks(d); }},
      {nullptr, nullptr, &PurgeApPaymentLinks},
      {nullptr, nullptr, &PurgeArReceiptLinks},
  };
  // Step 1 was the finished copy. The nine entries take 2 to 10, the stock lots 11, the swap 12
  // and the finished swap 13.
  int number = 2;
  for (const Step& s : steps) {
    if (s.english != nullptr) host->SetStatus(Say(s.english, s.thai));
    Reached(number);
    const int rc = s.run(db, panel);
    CloseAllTables(db);
    if (rc != 0) {
      // The last two entries have no name: they leave the status line as it was and share one name
      // in the message.
      ShowErrorBox(kMsgYearEndStopped, Say(s.english != nullptr ? s.english : "Payment links",
                                           s.thai != nullptr ? s.thai : QV_CP874("รายการจ่ายชำระ")));
      return -1;
    }
    ++number;
  }
  WriteCompanyFlags(db);
  host->SetStatus(Say("Generate B/F Stock Lot.", QV_CP874("สร้างล็อตสินค้ายกมา")));
  Reached(number++);
  // The conditions run from left to right and stop at the first failure: the item values are
  // distributed only when costs are not kept by location, then all stock is recalculated, then the
  // depreciation is posted.
  if ((!Company().costByLocation && DistributeItemValue(db) != 0) || RecalcAllStock(db, 1, panel) != 0 ||
      PostYearEndDepreciation(db) != 0) {
    CloseAllTables(db);
    ShowErrorBox(kMsgYearEndStopped, Say("Stock Module", QV_CP874("ระบบสินค้าคงคลัง")));
    return -1;
  }
  CloseAllTables(db);
  Reached(number++);
  if (work.SwapIn(hold) != 0) {
    ShowErrorBox(kMsgYearEndCopyFailed, work.home().c_str());
    return -1;
  }
  Reached(number);
  // The running program takes the company record the run wrote: the
  // brought-forward marker is set, and no lot has changed since.
  OpenCompanyData(db);
  CloseAllTables(db);
  if (!Company().costByLocation) SetLotsChanged(false);
  host->SetStatus(Say("Year-End completed.", QV_CP874("ประมวลผลสิ้นปีเรียบร้อย")));
  if (panel != nullptr) panel->SetText("");
  WriteActivityLog(db, kMsgYearEndCompleted, work.home().c_str());
  const double seconds = std::difftime(std::time(nullptr), began);
  // For 3725 seconds this gives 1 hour, then floor(125 / 60) = 2 minutes, and 5 seconds are left
  // for the message.
  const double hours = std::floor(seconds / 3600);
  const double minutes = std::floor((seconds - hours * 3600) / 60);
  std::fputs("\a\a", stdout);
  std::fflush(stdout);
  ShowInfoBox(kMsgYearEndTime, hours, minutes, seconds - hours * 3600 - minutes * 60);
  return 0;
}
