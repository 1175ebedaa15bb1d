// The activity-log list.
#include "setup/islog_qt.h"

#include <string>

#include "base/messages.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "qvtables.h"
#include "setup/logpurge.h"

namespace {

constexpr const char* kLayoutLog = "ISLOG";

// CCYYMMDD as the user reads it.
std::string ShownDate(const std::string& date) {
  if (date.size() < 8) return date;
  return date.substr(6, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 4);
}

}  // namespace

CIslogForm::CIslogForm(QWidget* parent) : CDataForm(parent) {}

bool CIslogForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseSCCOMP, &UseSCMODUL, &UseISLOG, &UseISFLD})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.ISLOG_data;
  d4tagSelect(currentTable, d4tag(currentTable, "ISLOG1"));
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
  ReloadGrid(0, 1);
  GoLast();
}

CIslogFrame::CIslogFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CIslogForm;
  form_->SetTemplateName(kLayoutLog);
  static const int kTools[] = {kCmdDeleteOldLog, kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CIslogFrame::OnFrameCommand(int command) {
  if (command == kCmdDeleteOldLog) {
    form_->DeleteOldEntries();
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}

void RegisterActivityLogFrame() { RegisterFrameFactory(45369, [] { return new CIslogFrame; }); }
