// The activity-log list.
#include "setup/islog_qt.h"

#include <cstdio>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "forms/findkey_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_isfld.h"
#include "qvtable_islog.h"
#include "qvtable_sccomp.h"
#include "qvtable_scmodul.h"
#include "report/rwtreport.h"
#include "report/scopedefaults.h"
#include "shell/resources_qt.h"
#include "setup/logpurge.h"

namespace {

constexpr const char* kLayoutLog = "ISLOG";
constexpr int kLayoutRange = 7504;
constexpr int kLayoutRangeDetail = 7505;
constexpr int kStrDateCaption = 28525;
constexpr int kSearchMenu = 7509;
constexpr int kPrintMenu = 7500;

int LayoutOf(int id) { return ActiveResources().FindDialog(id) != nullptr ? id : 0; }

// The template and number of a print command's directive "( islog.rl, 1 )".
bool ReadPrintSpec(int command, std::string* name, int* number) {
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  const size_t open = spec.find('(');
  // A command whose text has no bracketed directive prints nothing: PrintLog returns on false.
  if (open == std::string::npos) return false;
  char file[64] = {};
  int n = 0;
  // The name runs to the first blank or comma, at most 63 characters, and the separators after it
  // are dropped. "( islog.rl, 1 )" gives islog.rl and 1; "( islog.rl )" still counts as read and
  // leaves the number 0.
  if (std::sscanf(spec.c_str() + open + 1, " %63[^ ,]%*[ ,]%d", file, &n) < 1) return false;
  *name = Trimmed(file);
  *number = n;
  return !name->empty();
}

// CCYYMMDD as the user reads it.
std::string ShownDate(const std::string& date) {
  // A text shorter than eight characters is returned as it is, since the cuts below need all
  // eight: 20240131 becomes 31/01/2024.
  if (date.size() < 8) return date;
  return date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 4);
}

}  // namespace

CIslogForm::CIslogForm(QWidget* parent) : CDataForm(parent) {}

bool CIslogForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  // The tables are opened before anything refers to them; the first one that fails closes the
  // window, so the relations below can rely on all four.
  for (DATA4* (*use)(CQVData&) : {&UseSCCOMP, &UseSCMODUL, &UseISLOG, &UseISFLD})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.ISLOG_data;
  d4tagSelect(currentTable, d4tag(currentTable, "ISLOG1"));
  // A log row is tied to its company through tag SCCOMP2 and to its module through that table's
  // default tag. The keys are taken from the row's DATA and MODULE fields.
  AddDbfRelation(currentTable, "DATA", formDb.SCCOMP_data, d4tag(formDb.SCCOMP_data, "SCCOMP2"));
  AddDbfRelation(currentTable, "MODULE", formDb.SCMODUL_data, d4tagDefault(formDb.SCMODUL_data));
  // The newest entry is where the list opens.
  if (LoadScreen("ISLOG", nullptr, nullptr, nullptr, 0, 1) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "RECKEY"));
  return true;
}

// Works only in mode 0, when no record is being added or edited. The cut-off is worked out from
// the first day of period 1, and nothing is removed until the user has agreed to the date shown.
void CIslogForm::DeleteOldEntries() {
  if (GetMode() != 0) return;
  char first[9] = {};
  GetPeriodDates(1, first, nullptr);
  const std::string cutOff = LogCutOffDate(first);
  if (cutOff.empty()) return;
  if (!AskMessageBox(kMsgAskPurgeLog, ShownDate(cutOff).c_str())) return;
  long removed = 0;
  const int rc = PurgeLogBefore(formDb, cutOff, &removed);
  if (rc == kLibMsgLogInUse) ShowLibErrorBox(kLibMsgLogInUse);
  // The list is reloaded whatever the purge answered, as its rows may be gone, and it ends on the
  // newest entry as when it was opened.
  ReloadGrid(0, 1);
  GoLast();
}

// The command's resource text names the template and the range layout. The range is asked on the
// ISFLD record, saved, and then handed to the report. A missing directive, a cancelled sub-screen,
// a database error or a template that fails to load each end the method without printing.
void CIslogForm::PrintLog(int command) {
  if (GetMode() != 0) return;
  std::string name;
  int number = 0;
  if (!ReadPrintSpec(command, &name, &number)) return;
  DATA4* log = currentTable;
  SetArScopeDefaults(&formDb);
  // The sub-screen works on currentTable, so the range record stands in for the log while it is
  // open.
  currentTable = formDb.ISFLD_data;
  const int answer = RunSubScreen(*this, "ISLOGDET.G", LayoutOf(number == 0 ? kLayoutRange : kLayoutRangeDetail),
                                  nullptr, 0, nullptr, nullptr, 0);
  // Put back before the answer is looked at, so that a cancelled sub-screen also leaves the form
  // on the log.
  currentTable = log;
  if (answer != 1) return;
  SaveIsfldRecord(&formDb);
  if (error4code(&formDb.cb4) < 0) return;
  ISFLD_FLD* scope = GetFldISFLD(formDb);
  // f4ptr points into the record buffer, where a field has no terminator of its own; the length 8
  // keeps the next field out of the date.
  const std::string from(f4ptr(scope->date1), 8), to(f4ptr(scope->date2), 8);
  CRwtReport report(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, nullptr);
  if (report.LoadTemplate(MakeLanguagePath(name.c_str()), ReportPathVariables()) != 0) return;
  // A blank date leaves that end of the range open.
  const bool noFrom = IsBlank(from);
  const bool noTo = IsBlank(to);
  // The limits are texts: "0" sorts before a year such as 2024 and "9" after it. From 20240101
  // with a blank end gives 20240101 to 9; with both blank no range is set at all.
  if (!noFrom || !noTo) report.SetRange(0, 0, 0, noFrom ? "0" : from.c_str(), noTo ? "9" : to.c_str(), 0);
  report.SetPageRange(f4int(scope->page1), f4int(scope->page2));
  // A line count of zero or less leaves the report's page length as it was.
  if (f4int(scope->line) > 0) report.SetPageLines(f4int(scope->line));
  if (f4ptr(scope->prnitem)[0] == 'N') report.EnableItemHeader(0);
  report.Run();
  ShowRecord();
}

void CIslogForm::SearchByDate() {
  // The search goes through ISLOG1, the same tag that orders the list.
  const std::string description =
      "dt, ISLOG1, 8, 1, " + SplitCommandText(LoadResourceString(kStrDateCaption)).prompt + ", DD/MM/YY, 0";
  FindRecordByKey(*this, description.c_str(), nullptr);
}

CIslogFrame::CIslogFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CIslogForm;
  // The purge is tied to the delete right, although it runs as a command and not through OnDelete,
  // which refuses.
  form_->SetWritingCommands({kCmdDeleteOldLog}, kRightDelete);
  form_->SetTemplateName(kLayoutLog);
  static const int kTools[] = {kCmdDeleteOldLog, kToolSeparator, kCmdFirst,      kCmdPrevious, kCmdNext,
                               kCmdLast,         kCmdFindKey,    kToolSeparator, kCmdPrint};
  // The row of zeros ends the table; a new drop-down goes before it.
  static const ToolButtonRow kDropDowns[] = {
      {kCmdFindKey, 0, 0, kSearchMenu}, {kCmdPrint, 0, 0, kPrintMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  form_->InitialUpdate();
}

bool CIslogFrame::OnFrameCommand(int command) {
  if (command == kCmdDeleteOldLog) {
    form_->DeleteOldEntries();
    return true;
  }
  if (command >= kCmdLogPrintFirst && command <= kCmdLogPrintLast) {
    form_->PrintLog(command);
    return true;
  }
  // The Print button and its menu: the first entry, then the others in turn.
  if (command == kCmdPrint || (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 4)) {
    // The general print commands are turned into the log's own: the button alone gives 47501, and
    // the third menu entry, kCmdPrintFirst + 2, gives 47503. The upper limit of + 4 matches 47505,
    // the last one.
    form_->PrintLog(command == kCmdPrint ? kCmdLogPrintFirst : kCmdLogPrintFirst + (command - kCmdPrintFirst));
    return true;
  }
  if (command == kCmdFindKey) {
    form_->SearchByDate();
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}

void RegisterActivityLogFrame() { RegisterFrameFactory(45369, [] { return new CIslogFrame; }); }
