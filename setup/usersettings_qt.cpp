// The report-name and font windows.
#include "setup/usersettings_qt.h"

#include <QMdiArea>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "engine/date4.h"
#include "forms/subscreen_qt.h"
#include "qvtable_isfld.h"
#include "report/outputname.h"
#include "report/rwtreport.h"
#include "setup/fonts.h"
#include "setup/fonts_qt.h"
#include "setup/users.h"
#include "shell/launcher_qt.h"
#include "shell/rights.h"
#include "shell/resources_qt.h"
#include "shell/workingdate.h"

namespace {

// Lets a user change the working date, the report output name and the font digits through
// short-lived windows. Each frame builds its form and calls InitialUpdate, which prepares the
// ISFLD record through OpenParameters and queues RunScreen on the event loop. RunScreen shows a
// sub-screen over that record's fields and then asks for the window to close. The date and report
// name take effect only when the sub-screen returns 1, while the font buttons act through
// OnOtherCommand as they are pressed.
constexpr int kLayoutWorkingDate = 7176;
constexpr int kLayoutReportName = 7179;
constexpr int kMsgWorkingDateOutsidePeriods = 71;
constexpr int kLayoutFonts = 7182;
constexpr int kCmdRestoreDefault = 7036;
constexpr int kCmdApplyMe = 7037;
constexpr int kCmdApplyAll = 7038;
constexpr int kCmdApplyGroup = 7039;
constexpr int kStrMenuFontCaption = 47006;
constexpr int kStrDataFontCaption = 47007;

int LayoutOf(int id) { return ActiveResources().FindDialog(id) != nullptr ? id : 0; }

std::string TrimBoth(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t first = s.find_first_not_of(' ');
  // An all-blank text is already empty here and finds no first character; substr would throw on
  // npos, so that case is answered separately.
  return first == std::string::npos ? std::string() : s.substr(first);
}

// The parameter record of a settings form; a working date is needed by
// the date fields the record holds.
bool OpenParameters(CDataForm& form) {
  if (!form.FirstUpdate() || UseISFLD(form.formDb) == nullptr || error4code(&form.formDb.cb4) < 0) return false;
  form.currentTable = form.formDb.ISFLD_data;
  d4top(form.currentTable);
  // A blank date becomes today, but MarkWorkingDateAccepted is not called: accepting a date is
  // left to the date form. The ninth zero byte ends the eight characters date4today writes.
  if (TrimBoth(WorkingDate()).empty()) {
    char today[9] = {};
    date4today(today);
    SetWorkingDate(today);
  }
  return true;
}

}  // namespace

// --- Working date -------------------------------------------------------------

namespace {

// A date inside the periods; the first refusal of the run also says why.
int v_wrkdat(CallbackCall& call) {
  // A period of 0 or less means the date lies in none; a missing text is refused the same way.
  if (call.text != nullptr && GetPeriodOfDate(call.text->c_str()) > 0) return 1;
  if (!WorkingDateAcceptedOnce()) ShowErrorBox(kMsgWorkingDateOutsidePeriods);
  ShowPeriodRangeError();
  return 0;
}

}  // namespace

// RunSubScreen receives this table without a length, so the null pair has to stay last.
const CallbackEntry CIswrkdatForm::kCallbacks[] = {{"v_wrkdat", &v_wrkdat}, {nullptr, nullptr}};

CIswrkdatForm::CIswrkdatForm(QWidget* parent) : CDataForm(parent) {}

bool CIswrkdatForm::InitialUpdate() {
  if (!OpenParameters(*this)) {
    emit closeRequested();
    return false;
  }
  // InitialUpdate runs inside the frame's constructor; the zero timer lets that finish before the
  // sub-screen opens.
  QTimer::singleShot(0, this, &CIswrkdatForm::RunScreen);
  return true;
}

void CIswrkdatForm::RunScreen() {
  FIELD4* date = d4field(currentTable, "ASDATE");
  if (date != nullptr) {
    f4assign(date, WorkingDate());
    if (RunSubScreen(*this, "ISWRKDAT.G", LayoutOf(kLayoutWorkingDate), nullptr, 0, kCallbacks, nullptr, 0) == 1) {
      // f4ptr points into the record buffer, where no zero ends the field, so exactly eight
      // characters are copied before SetWorkingDate gets them as a C string.
      const std::string chosen(f4ptr(date), 8);
      MarkWorkingDateAccepted();
      SetWorkingDate(chosen.c_str());
    }
  }
  emit closeRequested();
}

CIswrkdatFrame::CIswrkdatFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CIswrkdatForm;
  static const int kTools[] = {kCmdCancel};
  Create(form_, kTools, 1);
  setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
  form_->InitialUpdate();
}

// The window only holds the date's dialog: it takes no room of its own, so
// that nothing shows under the dialog.
void CIswrkdatFrame::showEvent(QShowEvent* event) {
  CModuleFrame::showEvent(event);
  setFixedSize(0, 0);
  if (QMdiArea* area = mdiArea()) {
    const QSize room = area->viewport()->size();
    move(room.width() / 2, room.height() / 2);
  }
}

// --- Report output name ------------------------------------------------------

CSettxtForm::CSettxtForm(QWidget* parent) : CDataForm(parent) {}

bool CSettxtForm::InitialUpdate() {
  if (!OpenParameters(*this)) {
    emit closeRequested();
    return false;
  }
  QTimer::singleShot(0, this, &CSettxtForm::RunScreen);
  return true;
}

void CSettxtForm::RunScreen() {
  FIELD4* name = d4field(currentTable, "TXTA");
  if (name != nullptr) {
    f4assign(name, OutputFileOverride().c_str());
    if (RunSubScreen(*this, "SETTXT.G", LayoutOf(kLayoutReportName), nullptr, 0, nullptr, nullptr, 0) == 1) {
      // The field is padded with blanks to its width, so they are cut; a field left blank passes
      // on an empty name. Any result but 1 keeps the former override.
      const std::string text = TrimBoth(f4str(name));
      SetOutputFileOverride(text.c_str());
    }
  }
  emit closeRequested();
}

CSettxtFrame::CSettxtFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CSettxtForm;
  static const int kTools[] = {kCmdCancel};
  Create(form_, kTools, 1);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

// --- Fonts -------------------------------------------------------------------

CSkinForm::CSkinForm(QWidget* parent) : CDataForm(parent) {}

bool CSkinForm::InitialUpdate() {
  // The fonts belong to no module.
  if (MessagePresenter* p = GetMessagePresenter()) p->setModuleText("---");
  if (!OpenParameters(*this)) {
    emit closeRequested();
    return false;
  }
  f4assign(d4field(currentTable, "FONTCAP1"), LoadResourceString(kStrMenuFontCaption).c_str());
  f4assign(d4field(currentTable, "FONTCAP2"), LoadResourceString(kStrDataFontCaption).c_str());
  const FontChoices& c = ProgramFontChoices();
  const char menu[2] = {static_cast<char>('0' + c.menu % 10), 0};
  const char data[2] = {static_cast<char>('0' + c.data % 10), 0};
  f4assign(d4field(currentTable, "FONTMENU"), menu);
  f4assign(d4field(currentTable, "FONTDATA"), data);
  QTimer::singleShot(0, this, &CSkinForm::RunScreen);
  return true;
}

void CSkinForm::RunScreen() {
  // The result is not looked at: the buttons have done their work while the screen was open.
  RunSubScreen(*this, "SKIN.G", LayoutOf(kLayoutFonts), nullptr, 0, nullptr, nullptr, 0);
  emit closeRequested();
}

bool CSkinForm::OnOtherCommand(int command) {
  switch (command) {
    case kCmdRestoreDefault: RestoreDefault(); return true;
    case kCmdApplyMe: ApplyOnlyMe(); return true;
    case kCmdApplyGroup: ApplyToUsers(true); return true;
    case kCmdApplyAll: ApplyToUsers(false); return true;
    default: return false;
  }
}

// Changes the digits on the screen only: the program's fonts and the user records stay as they are
// until an Apply button runs TakeChoices. The pair starts as 0 and 0, and ValidateFontChoices may
// adjust it for the screen size.
void CSkinForm::RestoreDefault() {
  FontChoices defaults{0, 0};
  ValidateFontChoices(&defaults, FontSmallScreen());
  const char menu[2] = {static_cast<char>('0' + defaults.menu), 0};
  const char data[2] = {static_cast<char>('0' + defaults.data), 0};
  f4assign(d4field(currentTable, "FONTMENU"), menu);
  f4assign(d4field(currentTable, "FONTDATA"), data);
  if (CDataDlg* dlg = OpenSubScreen(*this)) dlg->ShowRecord(0);
}

bool CSkinForm::TakeChoices(int* menu, int* data) {
  // A digit character less '0' is its number, '3' giving 3; a blank gives 32 - 48 = -16, so the
  // pair is validated before it is stored or handed back.
  FontChoices c{f4ptr(d4field(currentTable, "FONTMENU"))[0] - '0', f4ptr(d4field(currentTable, "FONTDATA"))[0] - '0'};
  ValidateFontChoices(&c, FontSmallScreen());
  ProgramFontChoices() = c;
  // This call gets no choices as arguments, so ProgramFontChoices has to hold the new pair by now.
  ApplyFontSettings(this);
  *menu = c.menu;
  *data = c.data;
  return true;
}

void CSkinForm::ApplyOnlyMe() {
  int menu = 0, data = 0;
  TakeChoices(&menu, &data);
  const std::string id = TrimBoth(CurrentUser().userId);
  // 1 means no user has this id; the box then names the record by its type letter and the trimmed
  // id.
  if (WriteOwnFontDigits(formDb, id.c_str(), menu, data) == 1) {
    const std::string key = "U" + id;
    ShowLibErrorBox(kLibMsgNotFound, key.c_str());
  }
}

void CSkinForm::ApplyToUsers(bool group) {
  // Asked before TakeChoices, so a refusal leaves the program's fonts unchanged; the user's own
  // group needs level 5, all users level 9.
  if (AuthorizeAccess(&formDb, group ? 5 : 9, 0) < 1) return;
  int menu = 0, data = 0;
  TakeChoices(&menu, &data);
  const std::string groupId = TrimBoth(CurrentUser().groupId);
  if (group && groupId.empty()) {
    const std::string key = "U" + groupId;
    ShowLibErrorBox(kLibMsgNotFound, key.c_str());
    return;
  }
  // A null group stands for every user. A count of 0 is reported too, as when all digits were
  // already set.
  const int changed = ApplyFontDigitsToUsers(formDb, group ? groupId.c_str() : nullptr, menu, data);
  if (changed >= 0) ShowInfoBox(kMsgFontsApplied, changed);
}

CSkinFrame::CSkinFrame(QWidget* parent) : CModuleFrame(parent) {
  form_ = new CSkinForm;
  // A user's own fonts are his; other users' are written with the edit right.
  form_->SetSelfCheckedCommands({kCmdRestoreDefault, kCmdApplyMe});
  form_->SetWritingCommands({kCmdApplyGroup, kCmdApplyAll});
  static const int kTools[] = {kCmdCancel};
  Create(form_, kTools, 1);
  form_->InitialUpdate();
  SetCentredOnFirstShow();
}

void RegisterUserSettingFrames() {
  RegisterFrameFactory(kCmdSetReportName, [] { return new CSettxtFrame; });
  RegisterFrameFactory(kCmdAdjustFonts, [] { return new CSkinFrame; });
  // Both working-date commands open this window through the main window.
  RegisterFrameFactory(kCmdWorkingDateMenu, [] { return new CIswrkdatFrame; });
}
