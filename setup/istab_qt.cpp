// The code-table form, its callbacks, its code change and its printed list.
#include "setup/istab_qt.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "qvtable_glacc.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "setup/codechange_qt.h"
#include "setup/codetypes.h"
#include "setup/locgroups.h"
#include "shell/launcher_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/uitext_qt.h"

namespace {

// Serves the ISTAB table through grid forms, one for a code type or text group, with a frame that
// routes the commands. A menu command selects the type; InitialUpdate opens the tables, selects
// the tag, then loads the screen with the type or group as both ends of its range. From there the
// screen calls back by name through kCallbacks. The callbacks, the printed list and the code
// change share currentTable and its current record, so those that depend on one row move the table
// to it first. The callbacks find their form again through CallbackCall.
constexpr int kLayoutCodes = 7111;
constexpr int kCmdChangeCodeMenu = 53551;
constexpr int kMsgBlankCode = 1015;
constexpr int kMsgCodeInUse = 9986;
constexpr unsigned kCmdDepartments = 45379;

// A call from another kind of form gives null here, which the callbacks must test before touching
// the form.
CIstabForm* FormOf(CallbackCall& call) { return dynamic_cast<CIstabForm*>(call.form); }


// The record a grid event is about: the row's, whatever the table was left on.
DATA4* RowRecord(CallbackCall& call) {
  CIstabForm* form = FormOf(call);
  DATA4* codes = form != nullptr ? form->currentTable : nullptr;
  if (codes != nullptr && call.line > 0 && d4recNo(codes) != call.line) d4go(codes, call.line);
  return codes;
}

// A new code: not blank, and not yet under the form's type.
int v_typcod(CallbackCall& call) {
  // 0 refuses the entry and 1 accepts it; a missing form, text or table refuses.
  CIstabForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || form->currentTable == nullptr) return 0;
  if (IsBlank(*call.text)) {
    ShowErrorBox(kMsgBlankCode);
    return 0;
  }
  DATA4* codes = form->currentTable;
  // The type goes into the record buffer as well as into the key's prefix, so the row being
  // entered belongs to the type its code is checked under.
  f4assign(d4field(codes, "TABTYP"), form->Type().c_str());
  const int width = f4len(d4field(codes, "TYPCOD"));
  // Row state 2 is an existing row under edit. CheckDuplicateKey is told so, as the code typed
  // there may be the row's own.
  const int editing = call.desc != nullptr && form->GridRowEditState(*call.desc) == 2 ? 1 : 0;
  // The two characters of the type lead the key, so the same code may stand under another type. A
  // nonzero answer means trouble and is turned into 0, a refusal.
  return CheckDuplicateKey(form, call.text->c_str(), width, nullptr, d4tag(codes, "ISTAB1"), form->Type().c_str(), 2,
                           editing)
             ? 0
             : 1;
}

// Keeps the stored ratio before the user can overwrite it, for v_ratio to compare with. It moves
// to the row's record first, otherwise another unit's ratio could be remembered. It answers 1 even
// without a form or table, so it does not hold up the edit.
int istab_BeforeEdit(CallbackCall& call) {
  CIstabForm* form = FormOf(call);
  DATA4* codes = RowRecord(call);
  if (form == nullptr || codes == nullptr) return 1;
  form->rememberedRatio = f4double(d4field(codes, "RATIO"));
  return 1;
}

// A unit's ratio changed from one above zero to another asks first: the
// quantities already entered in that unit would mean something else.
int v_ratio(CallbackCall& call) {
  CIstabForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || call.desc == nullptr) return 1;
  // In a grid column the row's own state tells whether it is being edited; for a field outside the
  // grid the form's mode does. A new row has no earlier ratio to protect and passes at once.
  const bool editing = call.desc->IsColumn() ? form->GridRowEditState(*call.desc) == 2 : form->GetMode() == 2;
  if (!editing) return 1;
  // atof gives 0 for empty or non-numeric text, which then passes without a question.
  const double fresh = std::atof(call.text->c_str());
  const double old = form->rememberedRatio;
  // From 12 to 24 the question comes and Cancel refuses the entry. From 0 to 12, from 12 to 0, or
  // from 12 to "12.00" nothing is asked.
  if (old > 0 && fresh > 0 && fresh != old) return ConfirmMessage(kMsgRatioQuestion) ? 1 : 0;
  return 1;
}

// The code goes out of the key before the record is deleted, so that the
// code can be given again at once.
int istab_Delete(CallbackCall& call) {
  // -1 stops the deletion and 0 lets it go on. The refusals come before the field is cleared, so a
  // refused record keeps its code.
  DATA4* codes = RowRecord(call);
  // RowRecord gives null without a form, so past this test FormOf(call) can be used without
  // another check.
  if (codes == nullptr) return -1;
  // A code that documents or files use stays: deleting it would leave them
  // pointing at nothing.
  if (const CodeTypeInfo* info = FindCodeType(FormOf(call)->Type().c_str())) {
    const std::string code = Trimmed(f4str(d4field(codes, "TYPCOD")));
    // CodeInUse answers with the place where the code was found, which goes into the message; an
    // empty answer means no use was found. A type that FindCodeType does not know skips this
    // check.
    const std::string where = CodeInUse(&FormOf(call)->formDb, info->kind, code.c_str());
    if (!where.empty()) {
      ShowErrorBox(kMsgCodeInUse, code.c_str(), where.c_str());
      return -1;
    }
  }
  f4assign(d4field(codes, "TYPCOD"), "");
  return 0;
}

// The validators of a new code in the change-code sub-screens, one per
// type (the account sets and journal books have theirs with their forms).
template <const char* kType>
int NewCodeOf(CallbackCall& call) {
  // The type is a template argument because a callback receives nothing but the CallbackCall. Each
  // instance is thus a plain function that fits the callback table.
  CIstabForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  return ValidateNewTypeCode(&form->formDb, kType, call.text->c_str());
}
// These are named arrays because a string literal cannot be a template argument. The values must
// match the TABTYP codes in the table.
constexpr char kArea[] = "40", kCustomerType[] = "45", kStockGroup[] = "22", kAssetType[] = "52",
               kDepartment[] = "50", kLocation[] = "21", kBank[] = "01", kUnit[] = "20", kStockLevel[] = "23",
               kShipVia[] = "41", kSoCancel[] = "42", kPoCancel[] = "43", kQuoteStatus[] = "44",
               kSupplierType[] = "46", kSalesmanType[] = "47", kPettyCash[] = "53";

// The printed list keeps the records of the form's type.
int OfFormType(void* owner) {
  // The cast from void* is unchecked, so this filter may only be set on a report whose owner is a
  // CIstabForm, as OnPrintCommand does.
  auto* form = static_cast<CIstabForm*>(owner);
  DATA4* codes = form != nullptr ? form->currentTable : nullptr;
  if (codes == nullptr) return x4skipRecord;
  // f4ptr points into the record buffer, where the field has no end mark of its own; hence the
  // comparison of exactly two characters.
  return std::strncmp(f4ptr(d4field(codes, "TABTYP")), form->Type().c_str(), 2) == 0 ? x4keep : x4skipRecord;
}

// Holds the text whose pointer tabname returns: a local string would be gone by the time the
// report reads it. The next call overwrites it.
std::string g_title;
const void* tabname(CRwtReport* report, const char*) {
  auto* form = report != nullptr ? static_cast<CIstabForm*>(report->Owner()) : nullptr;
  g_title = form != nullptr ? form->GetTitle() : std::string();
  return g_title.c_str();
}

// The menu text of a command: the string's part after its prompt.
std::string MenuText(unsigned command) {
  // "Prompt\nTitle" gives "Title"; a string without a line break is taken whole. The result is in
  // code page 874, the form in which the title is kept.
  const QString text = ResourceString(static_cast<int>(command));
  const int cut = text.lastIndexOf(QLatin1Char('\n'));
  return ToCp874(cut >= 0 ? text.mid(cut + 1) : text);
}

}  // namespace

// The names are looked up as text, so they must match those used in the screens. The same table
// serves the change-code sub-screens, which is why the "_x" validators stand here too. The null
// pair marks the end, as no count is passed along.
const CallbackEntry CIstabForm::kCallbacks[] = {
    {"v_typcod", &v_typcod},
    {"v_areacod_x", &NewCodeOf<kArea>},
    {"v_custyp_x", &NewCodeOf<kCustomerType>},
    {"v_stkgrp_x", &NewCodeOf<kStockGroup>},
    {"v_fasgrp_x", &NewCodeOf<kAssetType>},
    {"v_depcod_x", &NewCodeOf<kDepartment>},
    {"v_loccod_x", &NewCodeOf<kLocation>},
    {"v_bnkcod_x", &NewCodeOf<kBank>},
    {"v_qucod_x", &NewCodeOf<kUnit>},
    {"v_stklev_x", &NewCodeOf<kStockLevel>},
    {"v_dlvby_x", &NewCodeOf<kShipVia>},
    {"v_socancel_x", &NewCodeOf<kSoCancel>},
    {"v_pocancel_x", &NewCodeOf<kPoCancel>},
    {"v_qtstat_x", &NewCodeOf<kQuoteStatus>},
    {"v_suptyp_x", &NewCodeOf<kSupplierType>},
    {"v_slmtyp_x", &NewCodeOf<kSalesmanType>},
    {"v_pttstat_x", &NewCodeOf<kPettyCash>},
    {"v_ratio", &v_ratio},
    {"istab_BeforeEdit", &istab_BeforeEdit},
    {"istab_Delete", &istab_Delete},
    {nullptr, nullptr},
};

const RwtCallback CIstabForm::kReportCallbacks[] = {
    {"tabname", &tabname},
    {nullptr, nullptr},
};

// A command without a code type leaves info_ null and type_ empty; InitialUpdate then asks for the
// form to be closed.
CIstabForm::CIstabForm(unsigned command, QWidget* parent)
    : CDataForm(parent), command_(command), info_(CodeTypeOfCommand(command)) {
  if (info_ != nullptr) type_ = info_->type;
}

// On false the form has already asked to be closed and no screen is loaded. The order matters:
// tables first, then the tag, then the screen that reads through both.
bool CIstabForm::InitialUpdate() {
  if (!FirstUpdate() || info_ == nullptr) {
    emit closeRequested();
    return false;
  }
  // Stops at the first table that does not open or leaves an error code below zero. ISTAB_data is
  // used right after the loop, and ISFLD later carries the old and new code in ChangeCode.
  for (DATA4* (*use)(CQVData&) : {&UseGLACC, &UseISTAB, &UseISFLD})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.ISTAB_data;
  // ISTAB1 orders the records by type first, so a range from the type to itself holds just this
  // type's codes. The tag has to be selected before LoadScreen applies that range.
  d4tagSelect(currentTable, d4tag(currentTable, "ISTAB1"));
  if (LoadScreen(info_->screen, kCallbacks, type_.c_str(), type_.c_str(), 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  // The departments keep their screen's title.
  if (command_ != kCmdDepartments) {
    title = MenuText(command_);
    emit titleChanged(FromCp874(title));
  }
  SetKeyField(d4field(currentTable, "TYPCOD"));
  return true;
}

// For locations the group check comes first, and its 0 keeps the list open without asking the base
// class. Other types go straight to the base class.
int CIstabForm::CanClose() {
  if (type_ == "21" && CheckLocationGroupsOnClose(&formDb) == 0) return 0;
  return CDataForm::CanClose();
}

void CIstabForm::OnPrintCommand(int) {
  const bool departments = type_ == "50";
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kReportCallbacks);
  // The print form is not limited by the screen's range, so the filter has to be set before
  // printing starts; otherwise codes of other types could be listed.
  report->SetRecordFilter(&OfFormType);
  PrintDocumentForm(*this, departments ? "ISDEP" : "ISTAB", 1, &printForm_, report,
                    departments ? "( X, 1, ISDEP.RWT )" : "( X, 1, ISTAB.RWT )");
}

// Takes the focused row's code, puts it into the ISFLD fields as old and new code, and lets
// RunCodeChangeSteps show the sub-screen. The step passed to it then makes the change in the
// tables. Nothing happens during an add or edit (mode other than 0) or for a type with width 0.
void CIstabForm::ChangeCode() {
  if (GetMode() != 0 || info_ == nullptr || info_->width == 0) return;
  // The code of the row the user is on, whichever record the table was left on.
  if (FormGrid* grid = Grid(0)) grid->GoToFocusedRecord();
  DATA4* codes = currentTable;
  DATA4* params = formDb.ISFLD_data;
  // An empty list may leave no current record, and then there is no code to change.
  if (codes == nullptr || params == nullptr || d4eof(codes) || d4bof(codes) || d4recNo(codes) < 1) return;
  // The table holds the other types too, so the current record must be shown to be of this one
  // before its code is taken.
  if (std::strncmp(f4ptr(d4field(codes, "TABTYP")), type_.c_str(), 2) != 0) return;
  // The sub-screen and the change may move the table; this number brings it back, before the
  // change and again before the grid is reloaded.
  const long rec = d4recNo(codes);
  // Copies exactly the code's width out of the record buffer. The copy also stays as it is when
  // the table moves and the buffer is refilled.
  const std::string old(f4ptr(d4field(codes, "TYPCOD")), static_cast<size_t>(info_->width));
  // A nonzero answer is the number of the message that says why this code must stay.
  if (const int reserved = ReservedCodeMessage(type_.c_str(), old.c_str())) {
    ShowErrorBox(reserved);
    return;
  }
  FIELD4* oldField = d4field(params, info_->oldField);
  FIELD4* newField = d4field(params, info_->newField);
  if (oldField == nullptr || newField == nullptr) return;
  // Both fields start with the present code, so the sub-screen opens with the old code as the
  // proposal for the new one.
  f4assign(oldField, old.c_str());
  f4assign(newField, old.c_str());
  // The step captures locals by reference, so it may run only while this call is still active. It
  // reads the new code from the field at that moment, not earlier, as the sub-screen fills it in.
  RunCodeChangeSteps(*this, info_->subScreen, info_->layout, kCallbacks, [&](int allowed) {
    const std::string fresh(f4ptr(newField), static_cast<size_t>(info_->width));
    // ChangeTypeCodeAuthorized is given the type and the new code but not the old one, so the
    // table must stand on the record to be changed.
    d4go(codes, rec);
    ChangeTypeCodeAuthorized(&formDb, type_.c_str(), fresh.c_str(), allowed);
  });
  d4go(codes, rec);
  ReloadGrid(0, 1);
}

// --- Standard texts --------------------------------------------------------------

namespace {

constexpr int kLayoutTexts = 7116;
// The standard texts share this one TABTYP; their group is kept in TYPCOD and their own key in
// SHORTNAM.
constexpr char kTextType[] = "51";

CIsmsgForm* TextFormOf(CallbackCall& call) { return dynamic_cast<CIsmsgForm*>(call.form); }

// The group's four-character code: the group and two blanks.
std::string GroupCode(const std::string& group) { return group + "  "; }

// A new text's key: not blank, and not yet in the group.
int v_msgkey(CallbackCall& call) {
  // Follows v_typcod, but the key is made of group and SHORTNAM.
  CIsmsgForm* form = TextFormOf(call);
  if (form == nullptr || call.text == nullptr || form->currentTable == nullptr) return 0;
  if (IsBlank(*call.text)) {
    ShowErrorBox(kMsgBlankCode);
    return 0;
  }
  DATA4* texts = form->currentTable;
  const int width = f4len(d4field(texts, "SHORTNAM"));
  const int editing = call.desc != nullptr && form->GridRowEditState(*call.desc) == 2 ? 1 : 0;
  // Group "AB" gives the prefix "AB  ", compared over four characters. The same short name may
  // therefore stand in another group.
  const std::string group = GroupCode(form->Group());
  return CheckDuplicateKey(form, call.text->c_str(), width, nullptr, d4tag(texts, "ISTAB3"), group.c_str(), 4,
                           editing)
             ? 0
             : 1;
}

// A new row is a text of the group.
int ismsg_BeforeAdd(CallbackCall& call) {
  // 0 refuses the new row. Type and group are filled in here because the user does not enter them,
  // and without them the row would fall outside the screen's range.
  CIsmsgForm* form = TextFormOf(call);
  DATA4* texts = form != nullptr ? form->currentTable : nullptr;
  if (texts == nullptr) return 0;
  f4assign(d4field(texts, "TABTYP"), kTextType);
  f4assign(d4field(texts, "TYPCOD"), GroupCode(form->Group()).c_str());
  // d4fieldJ takes a position counted from 1, so this clears the eighth field. A change in the
  // field order of ISTAB would make it clear another one.
  f4assign(d4fieldJ(texts, 8), "");
  return 1;
}

// As the code tables: the key goes before the record, so that it can be
// given again at once.
int ismsg_Delete(CallbackCall& call) {
  CIsmsgForm* form = TextFormOf(call);
  DATA4* texts = form != nullptr ? form->currentTable : nullptr;
  if (texts == nullptr) return -1;
  // Does the same as RowRecord, which cannot be used here because it accepts a CIstabForm only.
  if (call.line > 0 && d4recNo(texts) != call.line) d4go(texts, call.line);
  f4assign(d4field(texts, "TYPCOD"), "");
  return 0;
}

int OfTextGroup(void* owner) {
  auto* form = static_cast<CIsmsgForm*>(owner);
  DATA4* texts = form != nullptr ? form->currentTable : nullptr;
  if (texts == nullptr) return x4skipRecord;
  // Both tests are needed: the four characters of the group could also occur as a code under
  // another type.
  return std::strncmp(f4ptr(d4field(texts, "TABTYP")), kTextType, 2) == 0 &&
                 std::strncmp(f4ptr(d4field(texts, "TYPCOD")), GroupCode(form->Group()).c_str(), 4) == 0
             ? x4keep
             : x4skipRecord;
}

// Keeps the title alive after msgnum returns, separately from g_title so that the two reports do
// not overwrite each other's text.
std::string g_textTitle;
const void* msgnum(CRwtReport* report, const char*) {
  auto* form = report != nullptr ? static_cast<CIsmsgForm*>(report->Owner()) : nullptr;
  g_textTitle = form != nullptr ? form->GetTitle() : std::string();
  return g_textTitle.c_str();
}

}  // namespace

const CallbackEntry CIsmsgForm::kCallbacks[] = {
    {"v_msgkey", &v_msgkey},
    {"ismsg_BeforeAdd", &ismsg_BeforeAdd},
    {"ismsg_Delete", &ismsg_Delete},
    {nullptr, nullptr},
};

const RwtCallback CIsmsgForm::kReportCallbacks[] = {
    {"msgnum", &msgnum},
    {nullptr, nullptr},
};

// The group is not known yet: it comes from the menu text, which InitialUpdate reads.
CIsmsgForm::CIsmsgForm(unsigned command, QWidget* parent) : CDataForm(parent), command_(command) {}

bool CIsmsgForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseGLACC, &UseISTAB, &UseISFLD})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  title = MenuText(command_);
  emit titleChanged(FromCp874(title));
  // Code page 874 has one byte per character, so two bytes are two characters. The resize pads a
  // short title: "A" becomes "A " and an empty one two blanks, which keeps GroupCode at four
  // characters.
  group_ = title.substr(0, 2);
  group_.resize(2, ' ');
  currentTable = formDb.ISTAB_data;
  // ISTAB3 is the tag whose keys begin with the group code, so the range below and the check in
  // v_msgkey work on the same order.
  d4tagSelect(currentTable, d4tag(currentTable, "ISTAB3"));
  const std::string range = GroupCode(group_);
  if (LoadScreen("ISMSG", kCallbacks, range.c_str(), range.c_str(), 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "SHORTNAM"));
  return true;
}

void CIsmsgForm::OnPrintCommand(int) {
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kReportCallbacks);
  report->SetRecordFilter(&OfTextGroup);
  PrintDocumentForm(*this, "ISMSG", 1, &printForm_, report, "( X, 1, ISMSG.RWT )");
}

CIsmsgFrame::CIsmsgFrame(unsigned command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CIsmsgForm(command);
  form_->SetTemplateName(std::to_string(kLayoutTexts));
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kToolSeparator,
                               kCmdPrint};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  // Runs last, when Create already has the form: the title and close signals it emits reach just
  // the slots connected by then.
  form_->InitialUpdate();
}

bool CIsmsgFrame::OnFrameCommand(int command) {
  if (command == kCmdPrintFirst) return form_->RunCommand(kCmdPrint);
  return CModuleFrame::OnFrameCommand(command);
}

// --- Code tables -----------------------------------------------------------------

CIstabFrame::CIstabFrame(unsigned command, QWidget* parent) : CIstabFrame(command, false, parent) {}

CIstabFrame::CIstabFrame(unsigned command, bool withChangeCode, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CIstabForm(command);
  form_->SetTemplateName(std::to_string(kLayoutCodes));
  // Change Code must stay the last entry, because it is left out by shortening the count: 14
  // entries with it, 13 without.
  static const int kTools[] = {kCmdAdd,   kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel,
                               kCmdSave,  kToolSeparator, kCmdFirst, kCmdPrevious,  kCmdNext,
                               kCmdLast,  kToolSeparator, kCmdPrint, kCmdChangeCode};
  const int count = static_cast<int>(sizeof kTools / sizeof kTools[0]) - (withChangeCode ? 0 : 1);
  Create(form_, kTools, count);
  form_->InitialUpdate();
}

bool CIstabFrame::OnFrameCommand(int command) {
  // The Print menu's entry prints the same list as the button.
  if (command == kCmdPrintFirst) return form_->RunCommand(kCmdPrint);
  // Takes both the button and the menu entry. For types with width 0 the command goes on to the
  // base class. True means the command was handled, even if ChangeCode found nothing to change.
  if ((command == kCmdChangeCode || command == kCmdChangeCodeMenu) && form_->Info() != nullptr &&
      form_->Info()->width > 0) {
    form_->ChangeCode();
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}

// Types with a width get the frame with the Change Code button, the others the plain one. Each
// factory captures its command by value, since it runs long after the loop variables are gone.
void RegisterCodeTableFrames() {
  for (const CodeTypeInfo& t : CodeTypes()) {
    const unsigned command = t.command;
    if (t.width > 0)
      RegisterFrameFactory(command, [command] { return new CIstabxFrame(command); });
    else
      RegisterFrameFactory(command, [command] { return new CIstabFrame(command); });
  }
  // Both ends are included: 45445 to 45528 gives 84 commands, each opening the frame for its own
  // text group.
  for (unsigned command = kCmdFirstTextGroup; command <= kCmdLastTextGroup; ++command)
    RegisterFrameFactory(command, [command] { return new CIsmsgFrame(command); });
}
