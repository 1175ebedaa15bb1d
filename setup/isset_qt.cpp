// The company settings form and its callbacks.
#include "setup/isset_qt.h"

#include <QApplication>
#include <QMainWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/fieldedit.h"
#include "grid/masterlists_qt.h"
#include "qvtable_bkmas.h"
#include "qvtable_glacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isinfo.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "setup/glbook_qt.h"
#include "setup/isacc_qt.h"
#include "setup/isprd_qt.h"
#include "setup/runax_qt.h"
#include "setup/setuprules.h"
#include "shell/launcher_qt.h"

// Backs the company settings screens: a menu command picks a screen and layout, the form loads
// that screen on the first ISINFO record, and the callbacks check or complete what is typed.
// Switch characters packed in SWITCHES travel through ISFLD fields, copied in before showing and
// copied out before writing. BeforeEdit must run ahead of OnEdit, since it rereads the record and
// remembers the LINKGL value that OnEdit compares. Callbacks that look up banks or books move the
// record of a shared table but put its selected tag back. The last function ties menu commands to
// the windows they open.
const SwitchSlot kCompanySwitches[6] = {{16, "TAXLATE"}, {17, "ARBI"},     {18, "APBI"},
                                        {19, "QTSTAT1"}, {27, "CHQSTAT1"}, {28, "CHQSTAT2"}};

namespace {

constexpr int kMsgLinkChanged = 572;
constexpr int kMsgLowReorderOff = 660;
constexpr int kMsgCheckLevelTwo = 661;

struct CommandScreen {
  unsigned command;
  const char* screen;
  int layout;
};
// A command needs its row here for both lookups: the frame takes the layout from it before
// creating the window, and the form takes the screen from it while loading. Command 45377, for
// example, gives ISSET01 and 7162.
const CommandScreen kScreens[] = {
    {45377, "ISSET01", 7162}, {45378, "ISSET02", 7163}, {45394, "ISSET03", 7103}, {45374, "ISSET04", 7104},
    {45372, "ISSET05", 7105}, {45376, "ISSET06", 7106}, {45382, "ISSET07", 7107}, {45381, "ISSET08", 7109},
    {45383, "ISLINKAC", 7101}, {45388, "ISLINKGL", 7102},
};

CIssetForm* FormOf(CallbackCall& call) { return dynamic_cast<CIssetForm*>(call.form); }

DATA4* Company(CallbackCall& call) {
  CIssetForm* form = FormOf(call);
  return form != nullptr ? form->currentTable : nullptr;
}

FIELD4* CompanyField(CallbackCall& call, const char* name) {
  DATA4* d = Company(call);
  return d != nullptr ? d4field(d, name) : nullptr;
}

// A missing field reads as a blank, so it counts as neither 'Y' nor 'N' in the checks below.
char FirstChar(FIELD4* f) { return f != nullptr ? *f4ptr(f) : ' '; }

// Runs a callback found by name without a table of the form's own. If the name resolves to nothing
// the answer is 1, so the entry is accepted rather than blocked.
int Shared(CallbackCall& call, const char* name) {
  ScreenCallback f = ResolveCallback(nullptr, name);
  return f != nullptr ? f(call) : 1;
}

int BankList(CallbackCall& call) { return Shared(call, "bkmassl"); }
int Pickup(CallbackCall& call) { return Shared(call, "v_pickup"); }

// The bank's name into the field the arguments name (TXT1 of ISFLD).
int ShowBank(CallbackCall& call) {
  CIssetForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr || call.text == nullptr) return 1;
  DATA4* banks = UseBKMAS(form->formDb);
  if (banks == nullptr) return 1;
  TAG4* saved = d4tagSelected(banks);
  // The seek needs the default tag; the tag selected before is put back at the end, because other
  // code may be using the same table.
  d4tagSelect(banks, d4tagDefault(banks));
  // On a miss the record buffer is blanked, so an unknown code clears the name shown instead of
  // leaving that of the bank read before.
  if (d4seek(banks, call.text->c_str()) != 0) d4blank(banks);
  std::string target = call.desc->displayArgs;
  while (!target.empty() && target.back() == ' ') target.pop_back();
  if (!target.empty()) {
    DATA4* params = UseISFLD(form->formDb);
    FIELD4* to = params != nullptr ? d4field(params, target.c_str()) : nullptr;
    FIELD4* name = d4field(banks, "BNKNAM");
    // Falls back to the table's second field (d4fieldJ counts from 1) when there is no BNKNAM.
    if (name == nullptr) name = d4fieldJ(banks, 2);
    if (to != nullptr && name != nullptr) f4assign(to, f4str(name));
  }
  d4tagSelect(banks, saved);
  return 1;
}

// Accepts a blank code at once. A code that is found passes; any other opens the bank list, whose
// result becomes the answer. After acceptance ShowBank seeks again with the text as it then
// stands, so the name belongs to the final code.
int CheckBank(CallbackCall& call) {
  CIssetForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  if (IsBlank(*call.text)) return 1;
  DATA4* banks = UseBKMAS(form->formDb);
  if (banks == nullptr) return 0;
  TAG4* saved = d4tagSelected(banks);
  d4tagSelect(banks, d4tagDefault(banks));
  int ok = d4seek(banks, call.text->c_str()) == 0 ? 1 : BankList(call);
  d4tagSelect(banks, saved);
  if (ok) {
    ShowBank(call);
    form->RequestRedisplay();
  }
  return ok;
}

// PETTYn: blank with both headings blank, else an account of the chart.
int CheckPetty(CallbackCall& call) {
  if (call.field == nullptr || call.text == nullptr) return 0;
  DATA4* d = f4data(call.field);
  const int at = f4number(call.field);
  // Separators alone count as blank, so an untouched account mask such as "  -  " is treated as no
  // entry.
  bool blank = call.text->find_first_not_of(" -./") == std::string::npos;
  if (blank && at > 2) {
    // The headings are found by position: Thai two fields before the account, English one before.
    // Both are copied into strings because f4str returns a buffer that its next call overwrites.
    const std::string thai = f4str(d4fieldJ(d, at - 2));
    const std::string english = f4str(d4fieldJ(d, at - 1));
    if (IsBlank(thai) && IsBlank(english))
      return 1;
  }
  return Shared(call, "vgl_accnum");
}

// CHKNEGLEV: levels 0 and 1 do not go with the reorder-point warning.
int CheckNegativeLevel(CallbackCall& call) {
  if (!Pickup(call)) return 0;
  FIELD4* warn = CompanyField(call, "ST_LT_REOP");
  const char level = call.text->empty() ? ' ' : (*call.text)[0];
  if ((level == '0' || level == '1') && FirstChar(warn) == 'Y') {
    // Declining the message refuses the new level and leaves the warning on; agreeing switches the
    // warning off in the record. Either way the two settings never end up in conflict here.
    if (!ConfirmMessage(kMsgLowReorderOff)) return 0;
    f4assign(warn, "N");
    FormOf(call)->RequestRedisplay();
  }
  return 1;
}

// ST_LT_REOP: the warning needs checking level 2.
int CheckReorderWarning(CallbackCall& call) {
  if (!Pickup(call)) return 0;
  FIELD4* level = CompanyField(call, "CHKNEGLEV");
  const char c = FirstChar(level);
  // The mirror of the check above: turning the warning on while the level is 0 or 1 asks first,
  // then raises the level to 2. With any other level the 'Y' passes without a question.
  if (!call.text->empty() && (*call.text)[0] == 'Y' && (c == '0' || c == '1')) {
    if (!ConfirmMessage(kMsgCheckLevelTwo)) return 0;
    f4assign(level, "2");
    FormOf(call)->RequestRedisplay();
  }
  return 1;
}

int CheckProrate(CallbackCall& call) {
  if (!Pickup(call)) return 0;
  // Switching prorating off zeroes both rates in the record, which matches RatePair and
  // CheckRefundable forcing "0" while the setting is 'N'.
  if ((*call.text)[0] == 'N') {
    f4assignDouble(CompanyField(call, "PVAT_RF"), 0);
    f4assignDouble(CompanyField(call, "PVAT_NRF"), 0);
    FormOf(call)->RequestRedisplay();
  }
  return 1;
}

int ProrateActive(CallbackCall& call) { return FirstChar(CompanyField(call, "PVATPRORAT")) != 'N' ? 1 : 0; }

// Checks the typed rate together with the stored value of the other one, named by the argument.
// The rule gets the prorate setting by pointer and may change it, so the character is written back
// to PVATPRORAT once the pair is accepted.
int RatePair(CallbackCall& call, const char* other) {
  FIELD4* prorate = CompanyField(call, "PVATPRORAT");
  if (prorate == nullptr) return 0;
  char p = FirstChar(prorate);
  // Without prorating the rates stay zero, also when the form checks the
  // fields a move passed over.
  if (p == 'N') {
    *call.text = "0";
    return 1;
  }
  RuleAnswer a = CheckProrateRates(std::atof(call.text->c_str()), f4double(CompanyField(call, other)), &p);
  if (!a.accepted) {
    ShowErrorBox(a.message);
    return 0;
  }
  const char text[2] = {p, 0};
  f4assign(prorate, text);
  FormOf(call)->RequestRedisplay();
  return 1;
}

// VATRAT: the company's VAT rate.
int CheckVatRateField(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  const RuleAnswer a = CheckVatRate(std::atof(call.text->c_str()));
  if (!a.accepted) ShowErrorBox(a.message);
  return a.accepted ? 1 : 0;
}

// Leaving the field forwards postpones the pair check, as the second rate has not been entered
// yet. Leaving it another way, such as with Shift+Tab, checks the pair at once, because
// CheckNotRefundable may then not run.
int CheckRefundable(CallbackCall& call) {
  CIssetForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  if (FirstChar(CompanyField(call, "PVATPRORAT")) == 'N') {
    *call.text = "0";
    return 1;
  }
  const int key = form->GetLastKey();
  const bool shift = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
  // Moving on to the other rate: the pair is checked when that one is left.
  if (key == kVkReturn || key == kVkDown || (key == kVkTab && !shift)) return 1;
  return RatePair(call, "PVAT_NRF");
}

int CheckNotRefundable(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  return RatePair(call, "PVAT_RF");
}

// The line of a credit field: 0 (A) to 4 (E) from its position among the
// five amounts or the five levels.
int CreditLine(CallbackCall& call, bool level) {
  if (call.field == nullptr) return -1;
  DATA4* d = f4data(call.field);
  const int first = f4number(d4field(d, level ? "CRLINE_A_L" : "CRLINE_A"));
  // Relies on the fields of a group lying next to each other in the record: the third amount is
  // two positions after CRLINE_A and gives 2. Callers reject results outside 0 to kCreditLines -
  // 1.
  return f4number(call.field) - first;
}

int CheckCreditAmountField(CallbackCall& call) {
  const int line = CreditLine(call, false);
  if (line < 0 || line >= kCreditLines || call.text == nullptr) return 0;
  DATA4* d = f4data(call.field);
  const int at = f4number(call.field);
  // The first line has no line above it, so 0 is passed as its previous amount.
  const double previous = line > 0 ? f4double(d4fieldJ(d, at - 1)) : 0;
  bool blankLevel = false;
  // The minus sign is looked for in the text itself, since an entry like "-0" has a sign but no
  // value below zero.
  RuleAnswer a = CheckCreditAmount(line, std::atof(call.text->c_str()), call.text->find('-') != std::string::npos,
                                   previous, &blankLevel);
  if (!a.accepted) {
    ShowErrorBox(a.message);
    return 0;
  }
  if (blankLevel) {
    // The level of a line sits kCreditLines positions after its amount, so the order of these
    // fields in the table must not change.
    f4assign(d4fieldJ(d, at + kCreditLines), " ");
    FormOf(call)->RequestRedisplay();
  }
  return 1;
}

int CheckCreditLevelField(CallbackCall& call) {
  const int line = CreditLine(call, true);
  if (line < 0 || line >= kCreditLines || call.text == nullptr) return 0;
  DATA4* d = f4data(call.field);
  const int at = f4number(call.field);
  const char typed = call.text->empty() ? ' ' : (*call.text)[0];
  const char previous = line > 0 ? *f4ptr(d4fieldJ(d, at - 1)) : ' ';
  // Compares in hundredths, so a remainder from floating-point storage is not taken for an amount:
  // 0.004 rounds to 0 and counts as none, 0.01 rounds to 1 and counts.
  const bool hasAmount = std::llround(f4double(d4fieldJ(d, at - kCreditLines)) * 100) != 0;
  bool blankLevel = false;
  RuleAnswer a = CheckCreditLevel(line, typed, previous, hasAmount, &blankLevel);
  if (!a.accepted) {
    ShowErrorBox(a.message);
    return 0;
  }
  // A warning accompanies an accepted answer: the user is told, but the level still stands.
  if (a.warning) ShowWarningBox(a.message);
  // The level is the field being checked, so it is cleared through the entry text and not in the
  // record.
  if (blankLevel) *call.text = " ";
  return 1;
}

void RepaintMainWindows() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) != nullptr) {
      w->update();
      for (QWidget* child : w->findChildren<QWidget*>()) child->update();
    }
}

// The book a posting-book field names: module (the first two characters of
// the arguments) and book code on ISRUN3; ISRUN's tag is kept.
bool SeekBook(CIssetForm* form, const std::string& module, const std::string& code) {
  DATA4* series = UseISRUN(form->formDb);
  if (series == nullptr) return false;
  TAG4* saved = d4tagSelected(series);
  d4tagSelect(series, d4tag(series, "ISRUN3"));
  std::string key = module.substr(0, 2);
  key.resize(2, ' ');
  std::string book = code.substr(0, std::min<size_t>(code.size(), 2));
  book.resize(2, ' ');
  const bool found = d4seekN(series, (key + book).c_str(), 4) == 0;
  if (!found) d4blank(series);
  d4tagSelect(series, saved);
  return found;
}

int CheckBook(CallbackCall& call) {
  CIssetForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr || call.text == nullptr) return 0;
  // The valid arguments begin with the module. An unknown book is handed to the shared book list,
  // whose result decides.
  if (SeekBook(form, call.desc->validArgs, *call.text)) return 1;
  return Shared(call, "isrungl_sl");
}

// Arguments "module, choice, ISFLD field": the book's short name (choice
// 0) or its name in the user's language into the field.
int ShowBook(CallbackCall& call) {
  CIssetForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr || call.text == nullptr) return 1;
  char module[8] = {};
  int choice = 0;
  char target[32] = {};
  // Arguments such as "GL, 0,TXT1" give module "GL", choice 0 and field TXT1. At least one blank
  // or comma must follow the module, and a comma must directly follow the number; with fewer than
  // three values nothing is shown.
  if (std::sscanf(call.desc->displayArgs.c_str(), "%7[^ ,]%*[ ,]%d,%31s", module, &choice, target) < 3) return 1;
  SeekBook(form, module, *call.text);
  DATA4* series = form->formDb.ISRUN_data;
  DATA4* params = UseISFLD(form->formDb);
  FIELD4* to = params != nullptr ? d4field(params, target) : nullptr;
  if (series == nullptr || to == nullptr) return 1;
  const char* from = choice == 0 ? "SHORTNAM" : (SessionLanguage() == 'E' ? "POSDES2" : "POSDES");
  f4assign(to, f4str(d4field(series, from)));
  form->RequestRedisplay();
  return 1;
}

int BookList(CallbackCall& call) { return Shared(call, "isrungl_sl"); }

}  // namespace

// Used for command 45388 in place of kCallbacks, so the bank, rate and credit checks are not in
// the table of that screen.
const CallbackEntry CIssetForm::kBookCallbacks[] = {
    {"wg_isrun", &ShowBook},
    {"vg_isrun", &CheckBook},
    {"isrungl_sl", &BookList},
    {nullptr, nullptr},
};

// Two names are crossed on purpose of reading: v_st_lt_reop runs the check of the level, which may
// change ST_LT_REOP, and v_chkneglev runs the check of the warning, which may change CHKNEGLEV.
// Look at the function, not the name, when changing either.
const CallbackEntry CIssetForm::kCallbacks[] = {
    {"bkmassl", &BankList},
    {"w_bkmas", &ShowBank},
    {"vb_bkmas", &CheckBank},
    {"v_petty", &CheckPetty},
    {"v_st_lt_reop", &CheckNegativeLevel},
    {"v_chkneglev", &CheckReorderWarning},
    {"v_pickup", &Pickup},
    {"v_prorat", &CheckProrate},
    {"v_vatrat", &CheckVatRateField},
    {"f_pvat_rf", &ProrateActive},
    {"v_pvat_rf", &CheckRefundable},
    {"v_pvat_nrf", &CheckNotRefundable},
    {"v_crlineA", &CheckCreditAmountField},
    {"v_crline", &CheckCreditAmountField},
    {"v_crlevel", &CheckCreditLevelField},
    {nullptr, nullptr},
};

CIssetForm::CIssetForm(unsigned command, QWidget* parent) : CDataForm(parent), command_(command) {}

const char* CIssetForm::ScreenOf(unsigned command) {
  for (const CommandScreen& s : kScreens)
    if (s.command == command) return s.screen;
  return nullptr;
}

int CIssetForm::LayoutOf(unsigned command) {
  for (const CommandScreen& s : kScreens)
    if (s.command == command) return s.layout;
  return 0;
}

bool CIssetForm::InitialUpdate() {
  const char* screen = ScreenOf(command_);
  if (screen == nullptr || !FirstUpdate()) return false;
  // Opens the tables the callbacks and the screen rely on before anything is loaded. The later
  // code uses the formDb pointers directly, so one failure closes the window.
  for (DATA4* (*use)(CQVData&) : {&UseISFLD, &UseBKMAS, &UseGLACC, &UseISTAB, &UseISRUN, &UseISINFO})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // The link accounts take posting accounts only: the check and its
  // select list both see the chart through this filter.
  if (command_ == 45383) SetDbfFilter(formDb.GLACC_data, &FilterPostingAccount, formDb.GLACC_data);
  currentTable = formDb.ISINFO_data;
  // The settings live in an existing record; with an empty ISINFO there is nothing to edit and the
  // form asks to be closed.
  if (d4top(currentTable) != 0) {
    emit closeRequested();
    return false;
  }
  CopySwitchesIn();
  // The link accounts screen, 45383, gets no table of its own; posting books get kBookCallbacks
  // and the remaining commands kCallbacks.
  const CallbackEntry* table = command_ == 45388 ? kBookCallbacks : command_ == 45383 ? nullptr : kCallbacks;
  if (LoadScreen(screen, table) < 0) {
    emit closeRequested();
    return false;
  }
  CopySwitchesIn();
  ShowRecord();
  return true;
}

void CIssetForm::CopySwitchesIn() {
  DATA4* params = formDb.ISFLD_data;
  FIELD4* switches = currentTable != nullptr ? d4field(currentTable, "SWITCHES") : nullptr;
  if (params == nullptr || switches == nullptr) return;
  for (const SwitchSlot& s : kCompanySwitches) {
    FIELD4* f = d4field(params, s.field);
    if (f == nullptr) continue;
    // A position beyond the field's length reads as blank and so shows as 'N'. Anything other than
    // 'Y' also becomes 'N', which gives the check box one of two definite values.
    const char c = s.position < f4len(switches) ? f4ptr(switches)[s.position] : ' ';
    const char text[2] = {c == 'Y' ? 'Y' : 'N', 0};
    f4assign(f, text);
  }
}

void CIssetForm::CopySwitchesOut() {
  DATA4* params = formDb.ISFLD_data;
  FIELD4* switches = currentTable != nullptr ? d4field(currentTable, "SWITCHES") : nullptr;
  if (params == nullptr || switches == nullptr) return;
  for (const SwitchSlot& s : kCompanySwitches) {
    FIELD4* f = d4field(params, s.field);
    if (f == nullptr || s.position >= f4len(switches)) continue;
    // Off is stored as a blank, not as the 'N' used on the screen. Only the listed positions are
    // touched, so the other characters of SWITCHES keep their values.
    f4ptr(switches)[s.position] = *f4ptr(f) == 'Y' ? 'Y' : ' ';
  }
}

int CIssetForm::BeforeEdit() {
  // The record as stored now: markers other programs wrote meanwhile stay.
  const long rec = d4recNo(currentTable);
  // Clearing the changed flag comes first: d4go would otherwise write the pending buffer to disk
  // before reading the record again.
  d4changed(currentTable, 0);
  d4go(currentTable, rec);
  CopySwitchesIn();
  // Kept for OnEdit, which logs a change of LINKGL against this value.
  rememberedLink_ = *f4ptr(d4field(currentTable, "LINKGL"));
  ShowRecord();
  return 1;
}

int CIssetForm::OnEdit() {
  // Must precede the write, or the check boxes' new values would stay in ISFLD and miss the
  // record.
  CopySwitchesOut();
  // Copies, not references, because the company data is loaded again below and the names are
  // compared afterwards.
  const std::string nameBefore = ::Company().thaiName;
  const std::string englishBefore = ::Company().englishName;
  if (d4write(currentTable, d4recNo(currentTable), 0) != 0) {
    // The framework tries again and keeps the entry when that fails too.
    error4set(&formDb.cb4, 0);
    return kOpDefault;
  }
  const char link = *f4ptr(d4field(currentTable, "LINKGL"));
  if (link != rememberedLink_) {
    const char value[2] = {link, 0};
    WriteActivityLog(&formDb, kMsgLinkChanged, value);
  }
  // Moves the comparison value on after a successful write, so saving again without changing
  // LINKGL logs nothing.
  rememberedLink_ = link;
  // Refreshes the company data after the write so that it reflects the saved record. The main
  // windows are repainted when either name differs from before.
  OpenCompanyData(&qv);
  OpenCompanyData(&formDb);
  if (nameBefore != ::Company().thaiName || englishBefore != ::Company().englishName) RepaintMainWindows();
  return kOpDone;
}

// Cancelling reuses the reread: typed values are dropped, the switches are copied in again and the
// stored record is shown.
void CIssetForm::OnEsc() {
  BeforeEdit();
}

CIssetFrame::CIssetFrame(unsigned command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CIssetForm(command);
  // The template name is set before Create, which receives the form.
  form_->SetTemplateName(std::to_string(CIssetForm::LayoutOf(command)));
  static const int kTools[] = {kCmdEdit, kCmdSave, kCmdCancel};
  Create(form_, kTools, 3);
  // The result is not looked at here; when a table, the record or the screen fails to load, the
  // form itself emits closeRequested.
  form_->InitialUpdate();
}

// The factories build a window when they are called, not at registration. The commands from 45377
// down to 45388 must match those the frame classes pass on and the rows of kScreens; CRunAxFrame
// serves two commands and is told which one.
void RegisterSetupFrames() {
  RegisterFrameFactory(45377, [] { return new CIsset1Frame; });
  RegisterFrameFactory(45378, [] { return new CIsset2Frame; });
  RegisterFrameFactory(45394, [] { return new CIsset3Frame; });
  RegisterFrameFactory(45374, [] { return new CIsset4Frame; });
  RegisterFrameFactory(45372, [] { return new CIsset5Frame; });
  RegisterFrameFactory(45376, [] { return new CIsset6Frame; });
  RegisterFrameFactory(45382, [] { return new CIsset7Frame; });
  RegisterFrameFactory(45381, [] { return new CIsset8Frame; });
  RegisterFrameFactory(45383, [] { return new CLinkAccFrame; });
  RegisterFrameFactory(45388, [] { return new CLinkGLFrame; });
  RegisterFrameFactory(45051, [] { return new CGlbookFrame; });
  RegisterFrameFactory(45373, [] { return new CRunAxFrame(45373); });
  RegisterFrameFactory(45375, [] { return new CRunAxFrame(45375); });
  RegisterFrameFactory(45393, [] { return new CIsaccSFrame; });
  RegisterFrameFactory(45380, [] { return new CIsaccFFrame; });
  RegisterFrameFactory(45387, [] { return new CIsprdFrame; });
  RegisterFrameFactory(45384, [] { return new CIsprdLockFrame; });
}
