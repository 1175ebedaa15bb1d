#include "maintenance/convert_qt.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "maintenance/convert10.h"
#include "maintenance/yearend.h"
#include "shell/appcommands.h"
#include "shell/companysel.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kConfirm10Dialog = 903;

int LayoutOf(int templateId) { return ActiveResources().FindDialog(templateId) != nullptr ? templateId : 0; }

// The folder checked as the company list's folders are; the program's data
// folder becomes it. False when it is not a company folder (shown).
bool EnterFolder(const std::string& folder) {
  char path[kPathSize] = {};
  std::snprintf(path, sizeof path, "%s", folder.c_str());
  if (ValidateDataFolder(path) != 1) return false;
  std::snprintf(is_path, kPathSize, "%s", path);
  return true;
}

}  // namespace

const CallbackEntry CConvertHostForm::kCallbacks[] = {{"v_yes", &v_yes}, {nullptr, nullptr}};

CConvertHostForm::CConvertHostForm(QWidget* parent) : CDataForm(parent) {}

int ConvertData10To15(const std::string& folder) {
  if (!AuditMode()) {
    ShowErrorBox(kMsgNotAuditMode);
    return -1;
  }
  if (!EnterFolder(folder)) return -1;
  int rc = -1;
  {
    CConvertHostForm form(CMainFrame::Instance());
    if (!form.FirstUpdate()) return -1;
    CloseAllTables(&qv);
    rc = ConvertJournalTo15(&form.formDb, is_path, [&form] {
      return RunSubScreen(form, "ISYES.G", LayoutOf(kConfirm10Dialog), nullptr, 0, CConvertHostForm::kCallbacks,
                          nullptr, 0) == 1;
    });
  }
  if (rc == 0) ReloadCompanyData();
  return rc == 0 ? 0 : -1;
}
