// The period and period-lock forms.
#include "setup/isprd_qt.h"

#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "forms/fieldedit.h"
#include "qvtable_isfld.h"
#include "qvtable_isprd.h"
#include "setup/setuprules.h"
#include "stock/stockio.h"

namespace {

constexpr int kTemplatePeriods = 7201;
constexpr int kTemplateLocks = 7203;
constexpr int kRightLogged = 2;

// Period p (0-based) is fields 3p+1 (start), 3p+2 (end), 3p+3 (lock).
FIELD4* StartOf(DATA4* d, int p) { return d4fieldJ(d, 3 * p + 1); }
FIELD4* EndOf(DATA4* d, int p) { return d4fieldJ(d, 3 * p + 2); }

Calendar Read(DATA4* d) {
  Calendar c;
  for (int p = 0; p < kCalendarPeriods; ++p) {
    c.begin[static_cast<size_t>(p)] = FieldBytes(StartOf(d, p));
    c.end[static_cast<size_t>(p)] = FieldBytes(EndOf(d, p));
  }
  return c;
}

// Only starts and ends are assigned, so the lock field of each period keeps its value when the
// calendar is laid out anew. The change is in the record buffer until the record is saved.
void Write(DATA4* d, const Calendar& c) {
  for (int p = 0; p < kCalendarPeriods; ++p) {
    f4assign(StartOf(d, p), c.begin[static_cast<size_t>(p)].c_str());
    f4assign(EndOf(d, p), c.end[static_cast<size_t>(p)].c_str());
  }
}

// Drops everything but the digits and keeps their order: 2024-01-31 becomes 20240131. Neither the
// length nor the date is checked here.
std::string Date8(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c >= '0' && c <= '9') s += c;
  return s;
}

}  // namespace

int v_fiscal(CallbackCall& call) {
  if (call.field == nullptr || call.text == nullptr) return 0;
  const std::string start = Date8(*call.text);
  auto* form = dynamic_cast<CIsprdForm*>(call.form);
  // An unchanged start is accepted without a new layout, which would overwrite the period ends the
  // user has set by hand since.
  if (form != nullptr && start == form->rememberedStart) return 1;
  Calendar c;
  // The layout is made in a local copy, so a start that is refused leaves the record as it was.
  if (!LayOutCalendar(start, &c)) return 0;
  DATA4* d = f4data(call.field);
  Write(d, c);
  if (form != nullptr) form->rememberedStart = start;
  if (call.form != nullptr) call.form->RequestRedisplay();
  return 1;
}

int v_pdate(CallbackCall& call) {
  if (call.field == nullptr || call.text == nullptr) return 0;
  DATA4* d = f4data(call.field);
  // Turns the 1-based field number into the 0-based period: field 5, the end of the second period,
  // gives (5 - 1) / 3 = 1.
  const int p = (f4number(call.field) - 1) / 3;
  if (p < 0 || p >= kCalendarPeriods) return 0;
  Calendar c = Read(d);
  RuleAnswer a = SetPeriodEnd(&c, p, Date8(*call.text));
  if (!a.accepted) {
    ShowErrorBox(a.message);
    return 0;
  }
  // The period after the changed one gets its start from the rule, so the two stay joined. The
  // last period has no follower, and the typed end itself belongs to the field being entered.
  if (p + 1 < kCalendarPeriods) f4assign(StartOf(d, p + 1), c.begin[static_cast<size_t>(p + 1)].c_str());
  if (call.form != nullptr) call.form->RequestRedisplay();
  return 1;
}

const CallbackEntry CIsprdForm::kCallbacks[] = {{"v_fiscal", &v_fiscal}, {"v_pdate", &v_pdate}, {nullptr, nullptr}};

CIsprdForm::CIsprdForm(QWidget* parent) : CDataForm(parent) {}

// The program-wide period table is read again when the form goes, so that other modules work with
// the calendar as it was saved.
CIsprdForm::~CIsprdForm() { ReloadPeriodTable(&qv); }

bool CIsprdForm::InitialUpdate() {
  if (!FirstUpdate() || UseISPRD(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.ISPRD_data;
  d4top(currentTable);
  if (LoadScreen("ISPERIOD", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  // Remembered before any entry, so that passing through the start field unchanged does not lay
  // the calendar out again.
  rememberedStart = FieldBytes(StartOf(currentTable, 0));
  // The key field is the first field of ISFLD and not one of the calendar's own, because
  // BeforeEdit writes the text for the log there.
  if (DATA4* params = UseISFLD(formDb)) SetKeyField(d4fieldJ(params, 1));
  // Every change of the calendar is logged.
  rights[kRightEdit] = kRightLogged;
  ShowRecord();
  return true;
}

int CIsprdForm::BeforeEdit() {
  const long rec = d4recNo(currentTable);
  // Clearing the changed flag keeps d4go from writing the buffer out; the record is then read
  // afresh, and the edit starts from what is stored.
  d4changed(currentTable, 0);
  d4go(currentTable, rec);
  rememberedStart = FieldBytes(StartOf(currentTable, 0));
  if (DATA4* params = formDb.ISFLD_data) {
    char key[32];
    // Built before the user changes anything, while the buffer still holds the old range: a start
    // of 20240101 and a last end of 20251231 give Old20240101-20251231. The precision of 8 is
    // needed because the fields are not terminated in the buffer.
    std::snprintf(key, sizeof key, "Old%.8s-%.8s", f4ptr(StartOf(currentTable, 0)),
                  f4ptr(EndOf(currentTable, kCalendarPeriods - 1)));
    f4assign(d4fieldJ(params, 1), key);
  }
  ShowRecord();
  return 1;
}

CIsprdLockForm::CIsprdLockForm(QWidget* parent) : CDataForm(parent) {}

CIsprdLockForm::~CIsprdLockForm() { ReloadPeriodTable(&qv); }

bool CIsprdLockForm::InitialUpdate() {
  if (!FirstUpdate() || UseISPRD(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
    emit closeRequested();
    return false;
  }
  currentTable = formDb.ISPRD_data;
  d4top(currentTable);
  if (LoadScreen("ISLOCK", nullptr) < 0) {
    emit closeRequested();
    return false;
  }
  ShowRecord();
  return true;
}

int CIsprdLockForm::OnEdit() {
  // Written here and not logged: the framework neither writes nor logs.
  if (d4write(currentTable, d4recNo(currentTable), 0) != 0) {
    // After a failed write the error is cleared and the operation is left to the framework's
    // default course.
    error4set(&formDb.cb4, 0);
    return kOpDefault;
  }
  // The new locks take effect in the program-wide table at once, without waiting for the window to
  // close.
  ReloadPeriodTable(&qv);
  return kOpRefused;
}

CIsprdFrame::CIsprdFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CIsprdForm;
  form_->SetTemplateName(std::to_string(kTemplatePeriods));
  // The calendar is a single record, so there are no tools for adding, deleting or moving.
  static const int kTools[] = {kCmdEdit, kCmdSave, kCmdCancel};
  Create(form_, kTools, 3);
  form_->InitialUpdate();
}

CIsprdLockFrame::CIsprdLockFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CIsprdLockForm;
  form_->SetTemplateName(std::to_string(kTemplateLocks));
  static const int kTools[] = {kCmdEdit, kCmdSave, kCmdCancel};
  Create(form_, kTools, 3);
  form_->InitialUpdate();
}
