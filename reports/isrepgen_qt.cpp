/*
 * Puts the user report generator on screen: a form that browses and edits the ISREP table, and a
 * frame with its toolbar and menus. Commands reach the frame first, which handles searching and
 * the print menu itself and passes script and list commands on to the form. The form leaves the
 * table work to the functions of the logic and turns their answers into kOpDone or kOpRefused.
 * During an edit the old code is held in remembered_ and also announced through
 * SetUserReportEditCode, which has to be withdrawn when the edit ends. RegisterUserReportGenerator
 * must run before the window can be opened by its command.
 */
#include "reports/isrepgen_qt.h"

#include <unistd.h>

#include <QToolButton>

#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/findkey_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "qvtable_isfld.h"
#include "qvtable_isrep.h"
#include "qvtable_isreport.h"
#include "qvtable_istab.h"
#include "report/reporttree.h"
#include "report/rwtreport.h"
#include "report/scopereport.h"
#include "shell/launcher_qt.h"
#include "shell/modules.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"

namespace {

constexpr int kCmdScriptKey = 53606;
// Both print commands are treated by the frame like the toolbar's print button: they open its menu
// and do not print directly.
constexpr int kCmdPrintKey = 53592;
constexpr int kCmdPrintAlt = 53538;
constexpr int kMenuListSearch = 28418;


}  // namespace

CIsrepForm::CIsrepForm(QWidget* parent) : CDataForm(parent) {}

bool CIsrepForm::InitialUpdate() {
  if (const ModuleRecord* module = FindModuleByCommand(kCmdUserReportGenerator)) formDb.moduleCode = module->code;
  if (!FirstUpdate()) {
    emit closeRequested();
    return false;
  }
  // Comes before the loop below opens ISREPORT, because building the index closes and reopens that
  // table. The specific reason has been shown by then; the message here tells that the module
  // closes.
  if (EnsureStandardReportIndex(formDb) != 0) {
    ShowMessage(kMsgError, kMsgStandardIndexMissing);
    emit closeRequested();
    return false;
  }
  // A table can be returned although CodeBase has meanwhile set an error, so both are tested, and
  // the first failure ends the opening.
  for (DATA4* (*use)(CQVData&) : {&UseISREPORT, &UseISFLD, &UseISTAB, &UseISREP})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.ISREP_data;
  d4tagSelect(currentTable, d4tag(currentTable, "ISREP1"));
  // The screen is loaded once currentTable is set and before GoFirst moves to a record.
  if (LoadScreen("ISREPGEN", UserReportGeneratorCallbacks()) < 0) {
    emit closeRequested();
    return false;
  }
  GoFirst();
  SetKeyField(d4field(currentTable, "FNAME"));
  return true;
}

// Does the whole creation itself in a sub-screen and answers 0 in every case, so the framework
// does not start an add of its own.
int CIsrepForm::BeforeAdd() {
  if (!CheckAddRight()) return 0;
  DATA4* reports = currentTable;
  const long rec = d4recNo(reports);
  std::string code;
  const auto dialog = [this](const char* screen, int id) {
    // The sub-screen gets the same callbacks as the main screen, so its fields are checked by the
    // same functions. Only an answer of 1 counts as confirmed.
    const int rc = RunSubScreen(*this, screen, id, nullptr, 1, UserReportGeneratorCallbacks(), nullptr, 0);
    return rc == 1;
  };
  const int made = CreateUserReport(formDb, dialog, &code);
  d4tagSelect(reports, d4tag(reports, "ISREP2"));
  if (made == 1) {
    ClearUserReportListMark();
    std::string key = code;
    key.resize(kUserReportCodeWidth, ' ');
    if (d4seek(reports, key.c_str()) != 0 && rec > 0) d4go(reports, rec);
  } else if (rec > 0 && rec <= d4recCount(reports)) {
    // Nothing was made, so the form returns to the record it was on. The bounds matter for an
    // empty table, where there is no record to go back to.
    d4go(reports, rec);
  }
  ShowRecord();
  return 0;
}

int CIsrepForm::BeforeEdit() {
  // Taken now because the user may overwrite FNAME; the save needs the old code to find the
  // template and the rights records to carry along.
  remembered_ = TrimmedFieldText(f4str(d4field(currentTable, "FNAME")));
  SetUserReportEditCode(&formDb, remembered_.c_str());
  return 1;
}

int CIsrepForm::OnEdit() {
  const int saved = SaveUserReportEdit(formDb, d4recNo(currentTable), remembered_.c_str());
  // A refused save leaves the remembered code and the announced edit in place, since the user is
  // still editing and may save again.
  if (saved != 1) return kOpRefused;
  SetUserReportEditCode(nullptr, "");
  ClearUserReportListMark();
  return kOpDone;
}

void CIsrepForm::OnEsc() {
  // An abandoned edit ends here and not in OnEdit, so the announcement is withdrawn here too; it
  // would otherwise go on pointing to this form's formDb.
  SetUserReportEditCode(nullptr, "");
  CDataForm::OnEsc();
}

int CIsrepForm::OnDelete() {
  const std::string code = TrimmedFieldText(f4str(d4field(currentTable, "FNAME")));
  // On refusal the position is not moved on and the list mark is kept.
  if (DeleteUserReportRecord(formDb, code.c_str()) != 1) return kOpRefused;
  ClearUserReportListMark();
  // Off the deleted record, as the framework's own deletion leaves it.
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

void CIsrepForm::EditScript() {
  if (GetMode() != 0 || !CheckPrintRight()) return;
  const std::string code = TrimmedFieldText(f4str(d4field(currentTable, "FNAME")));
  const std::string path = UserReportFilePath(code.c_str());
  // The script is a file apart from the record, so a record can exist without it; the message then
  // names the path that was tried.
  if (path.empty() || access(path.c_str(), F_OK) != 0) {
    ShowMessage(kMsgError, 1, path.c_str());
    return;
  }
  // The editor prints through its own report object when asked.
  EditUserReportScript(code.c_str(), nullptr, this);
}

void CIsrepForm::PrintList(int command) {
  if (GetMode() != 0 || d4recCount(currentTable) <= 0 || !CheckPrintRight()) return;
  const char* name = command == kCmdUserReportsByName ? "ISREP_N" : "ISREP";
  char path[kPathSize];
  MakeTemplatePath(path, name, 0);
  if (access(path, F_OK) != 0) {
    ShowMessage(kMsgError, 1, path);
    return;
  }
  // The report runs on the same formDb and can move ISREP and change its tag, so both are noted
  // here and put back afterwards.
  const long rec = d4recNo(currentTable);
  TAG4* tag = d4tagSelected(currentTable);
  {
    CRwtReport report(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this,
                      ReportFamilyTable(ReportFamily::kReceivables));
    if (report.LoadTemplate(path, ReportPathVariables()) == 0) report.Run();
  }
  d4tagSelect(currentTable, tag);
  if (rec > 0) d4go(currentTable, rec);
  ShowRecord();
}

bool CIsrepForm::OnOtherCommand(int command) {
  switch (command) {
    case kCmdEditUserReportScript:
    case kCmdScriptKey: EditScript(); return true;
    case kCmdUserReportsByCode:
    case kCmdUserReportsByName: PrintList(command); return true;
    default: return false;
  }
}

int CIsrepForm::OwnCommandState(int command) const {
  // False during an add or an edit as well as on an empty table, so script and printing are
  // offered only for a stored record.
  const bool onRecord = GetMode() == 0 && currentTable != nullptr && d4recCount(currentTable) > 0 && !d4eof(currentTable);
  switch (command) {
    case kCmdEditUserReportScript: return onRecord && rights[kRightEdit] != 0 ? 1 : 0;
    case kCmdPrintUserReportList:
    case kCmdUserReportsByCode:
    case kCmdUserReportsByName: return onRecord && rights[kRightPrint] != 0 ? 1 : 0;
    // -1 says that the command is not one of this form's own, as distinct from 0 for one that is
    // switched off now.
    default: return -1;
  }
}

CIsrepFrame::CIsrepFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CIsrepForm;
  form_->SetWritingCommands({kCmdScriptKey, kCmdEditUserReportScript});
  form_->SetWritingCommands({kCmdPrintUserReportList}, kRightPrint);
  form_->SetTemplateName(std::to_string(kUserReportFormDialog));
  static const int kTools[] = {kCmdAdd,       kCmdEdit,     kCmdEditUserReportScript, kCmdDelete,
                               kToolSeparator, kCmdCancel,  kCmdSave,                 kToolSeparator,
                               kCmdFirst,     kCmdPrevious, kCmdNext,                 kCmdLast,
                               kCmdFindKey,   kToolSeparator, kCmdPrintUserReportList};
  static const ToolButtonRow kMenus[] = {{kCmdFindKey, 28448, 28449, kMenuListSearch},
                                         {kCmdPrintUserReportList, 28429, 28430, kMenuUserReportPrint},
                                         {kCmdEditUserReportScript, 6601, 6602, 0},
                                         {0, 0, 0, 0}};
  // The number of tools comes from the array, so a button can be added above without a count to
  // adjust; the menu rows end with the row of zeros.
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kMenus);
  // Opened from the report window, not from a menu: called by its command's name.
  setWindowTitle(FromCp874(SplitCommandText(LoadResourceString(kCmdUserReportGenerator)).toolTip));
  // Runs last because it may emit closeRequested, which is of use only once Create has taken the
  // form into the frame.
  form_->InitialUpdate();
}

bool CIsrepFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdFindKey: {
      // Answers true during an add or edit, so the command is used up and the base class does not
      // search either.
      if (form_->GetMode() != 0) return true;
      const std::string description =
          "rw, ISREP1, 8, 1, " + SplitCommandText(LoadResourceString(kStrReportCodeCaption)).prompt + ", ";
      FindRecordByKey(*form_, description.c_str(), nullptr);
      return true;
    }
    case kCmdEditUserReportScript:
    case kCmdScriptKey:
    case kCmdUserReportsByCode:
    case kCmdUserReportsByName: return form_->RunCommand(command);
    case kCmdPrintUserReportList:
    case kCmdPrintKey:
    case kCmdPrintAlt:
      // The print button's menu chooses the order.
      if (form_->GetMode() == 0 && form_->OwnCommandStateOf(kCmdPrintUserReportList) == 1 && ToolBar() != nullptr)
        if (QToolButton* print = ToolBar()->Button(kCmdPrintUserReportList); print != nullptr && print->menu() != nullptr)
          print->showMenu();
      return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterUserReportGenerator() {
  // Gives the logic the real list window; without it the select lists would answer 0.
  SetLookupListRunner(&ShowLookupList);
  RegisterFrameFactory(kCmdUserReportGenerator, [] { return new CIsrepFrame; });
}
