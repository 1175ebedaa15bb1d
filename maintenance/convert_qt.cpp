/*
 * Runs the three conversions the company list can start on a folder. Each first makes the folder
 * the program's data folder, then opens a form with its own database and closes the program's
 * tables, and only then starts the conversion. The two longer conversions report through a host
 * object that forwards to a modeless progress window, while the release 1.0 conversion only asks
 * its question and needs no window. Callers get 0 or -1.
 */
#include "maintenance/convert_qt.h"

#include <cstdio>
#include <cstring>

#include <QPointer>

#include "base/messages.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "maintenance/convert10.h"
#include "maintenance/convertdlg_qt.h"
#include "maintenance/dbmanage_qt.h"
#include "maintenance/dosconv.h"
#include "maintenance/upgrade.h"
#include "maintenance/yearend.h"
#include "shell/appcommands.h"
#include "shell/companysel.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kConfirm10Dialog = 903;
constexpr int kConfirmUpgradeDialog = 913;
constexpr int kUpgradeWindow = 914;
constexpr int kConfirmDosDialog = 901;
constexpr int kDosWindow = 911;

// A template the active resources lack becomes 0, so the sub-screen is never given a number that
// cannot be found.
int LayoutOf(int templateId) { return ActiveResources().FindDialog(templateId) != nullptr ? templateId : 0; }

// The folder checked as the company list's folders are; the program's data
// folder becomes it. False when it is not a company folder (shown).
bool EnterFolder(const std::string& folder) {
  // The check works on a local copy, and is_path is assigned only after it has succeeded.
  char path[kPathSize] = {};
  std::snprintf(path, sizeof path, "%s", folder.c_str());
  if (ValidateDataFolder(path) != 1) return false;
  std::snprintf(is_path, kPathSize, "%s", path);
  return true;
}

// The progress window and the confirmation of a conversion run.
class WindowHost : public DosRunHost {
 public:
  WindowHost(CConvertHostForm* form, CConvertDlg* window, int confirmDialog)
      : form_(form), window_(window), confirmDialog_(confirmDialog) {}
  bool Confirm() override {
    return RunSubScreen(*form_, "ISCONV.G", LayoutOf(confirmDialog_), nullptr, 0, nullptr, nullptr, 0) == 1;
  }
  void line(const std::string& text) override {
    if (window_) window_->AddProgressLine(text);
  }
  void start(long upper) override {
    if (window_) window_->panel().Start(0, upper);
  }
  void position(long pos) override {
    if (!window_) return;
    // Events run last: a click on Cancel is handled here, and nothing touches the window after its
    // handlers have run.
    window_->panel().SetPos(pos);
    PumpMessages();
  }
  void ShowFolders(const std::string& from, const std::string& to) override {
    if (window_) window_->ShowFolders(from, to);
  }
  // The window may be gone by now; the check accepts null and then relies on the shared cancel
  // flag alone.
  bool Cancelled() override { return CheckConvertCancel(window_) != 0; }
  void PanelText(const std::string& text) override {
    if (window_) window_->panel().SetText(text.c_str());
  }
  bool RebuildIndexes() override { return RunAutomaticRebuild(); }
  void ReloadCompany() override { ReloadCompanyData(); }
  void Finished(bool ok) override {
    if (window_) window_->Finish(ok);
  }
  void StepText(const std::string& text) override {
    if (window_) window_->panel().SetText(text.c_str());
  }
  bool Ask(int number, const std::string& text) override { return ConfirmMessageF(number, text.c_str()) == 1; }

 private:
  CConvertHostForm* form_;
  // Turns null when the window is deleted, which can happen before the run ends if another
  // conversion window replaces it; hence the test before each use.
  QPointer<CConvertDlg> window_;
  int confirmDialog_;
};

// A conversion's progress window, shown without waiting and centred on the
// main window; it stays after the run until its button closes it.
CConvertDlg* OpenConvertWindow(int templateId) {
  // The window deletes itself on close, so the caller must not delete it. Without a main window it
  // has no parent and is not centred.
  auto* window = new CConvertDlg(templateId, CMainFrame::Instance());
  window->show();
  if (CMainFrame* main = CMainFrame::Instance())
    window->move(main->geometry().center() - window->rect().center());
  return window;
}

}  // namespace

const CallbackEntry CConvertHostForm::kCallbacks[] = {{"v_yes", &v_yes}, {nullptr, nullptr}};

CConvertHostForm::CConvertHostForm(QWidget* parent) : CDataForm(parent) {}

int ConvertData10To15(const std::string& folder) {
  // Tested here as well as in the conversion, so that a refusal comes before the program's data
  // folder is changed.
  if (!AuditMode()) {
    ShowErrorBox(kMsgNotAuditMode);
    return -1;
  }
  if (!EnterFolder(folder)) return -1;
  // Declared outside the block so that the form is destroyed before the company is reloaded.
  int rc = -1;
  {
    CConvertHostForm form(CMainFrame::Instance());
    if (!form.FirstUpdate()) return -1;
    // The program's own tables are closed before the conversion locks the journal and the chart
    // through the form's database.
    CloseAllTables(&qv);
    rc = ConvertJournalTo15(&form.formDb, is_path, [&form] {
      return RunSubScreen(form, "ISYES.G", LayoutOf(kConfirm10Dialog), nullptr, 0, CConvertHostForm::kCallbacks,
                          nullptr, 0) == 1;
    });
  }
  if (rc == 0) ReloadCompanyData();
  // Message numbers such as 48 become -1 here; the conversion has already shown them.
  return rc == 0 ? 0 : -1;
}

int UpgradeDataStructure(const std::string& folder) {
  if (!EnterFolder(folder)) return -1;
  CConvertHostForm form(CMainFrame::Instance());
  if (!form.FirstUpdate()) return -1;
  CloseAllTables(&qv);
  CConvertDlg* window = OpenConvertWindow(kUpgradeWindow);
  // The host lives only for this call, while the window stays open after it until the user closes
  // it.
  WindowHost host(&form, window, kConfirmUpgradeDialog);
  const int rc = RunStructureUpgrade(&form.formDb, is_path, kUpgradeTable, &host);
  // Refused before it started: the window has nothing to show.
  if (rc == -1 && CConvertDlg::Instance() == window) window->Dismiss();
  return rc == 0 ? 0 : -1;
}

int ConvertDos4Data(const std::string& folder) {
  if (!EnterFolder(folder)) return -1;
  CConvertHostForm form(CMainFrame::Instance());
  if (!form.FirstUpdate()) return -1;
  CloseAllTables(&qv);
  CConvertDlg* window = OpenConvertWindow(kDosWindow);
  WindowHost host(&form, window, kConfirmDosDialog);
  // The old program's fixed folder, as the lot table finds it.
  const int rc = RunDos4Conversion(&form.formDb, is_path, stlot_path, kDosConvertTable, &host);
  // The pointer is only compared until Instance() shows that it is still the open window; the
  // window may have been deleted during the run.
  if (rc == -1 && CConvertDlg::Instance() == window) window->Dismiss();
  return rc == 0 ? 0 : -1;
}
