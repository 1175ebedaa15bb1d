/*
 * Runs the statement designer: a header record of GLREP with its GLREPIT lines in a grid on
 * another page. The frame builds the form, which opens the tables and loads a screen whose field
 * callbacks come from kCallbacks; most line callbacks decide by the first letter of the current
 * line's type. Frame commands reach OnCommand first, and the actions behind it work only in browse
 * mode. The form keeps the renumber command and the lines page in step with adding, editing and
 * escaping, and restores GLREP's place after work that moves it.
 */
#include "ledger/glrepform_qt.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/fieldedit.h"
#include "forms/findkey_qt.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "ledger/glentry.h"
#include "ledger/glrepdesign.h"
#include "ledger/glstatement.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_glfld.h"
#include "qvtable_glrep.h"
#include "qvtable_glrepit.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_istab.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "report/scopedefaults.h"

namespace {

constexpr int kCodeWidth = 8;
constexpr int kAccountWidth = 15;
constexpr int kFormulaKeyWidth = 15;
constexpr int kStrCodeCaption = 28523;
constexpr int kMsgAccountNotInChart = 4217;
constexpr int kMsgVarLine = 1157;
constexpr const char* kLinesSection = "REPIT";

CGLRepForm* FormOf(CallbackCall& call) { return dynamic_cast<CGLRepForm*>(call.form); }
// Reads one character straight from the record buffer, so the type counts by its first letter in
// either case: "acc" and "A" both give 'A'.
char LineType(CQVData& db) { return static_cast<char>(std::toupper(static_cast<unsigned char>(f4ptr(GetFldGLREPIT(db)->lintyp)[0]))); }

// Up arrow, or Tab with Shift: the field was reached going back.
bool ReachedBackwards(CallbackCall& call) {
  if (call.form == nullptr) return false;
  const int key = call.form->GetLastKey();
  return key == kVkUp || (key == kVkTab && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier));
}

// Callbacks that change other fields of the line call this, since the grid would otherwise go on
// showing the old values.
void RefreshRow(CallbackCall& call) {
  if (call.form != nullptr && call.desc != nullptr) call.form->RefreshGridRow(*call.desc);
}

// "v_repdup": a code not blank and, unless editing, not on file.
int CheckStatementCode(CallbackCall& call) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  if (Trimmed(*call.text).empty()) return 0;
  if (form->GetMode() == 2) return 1;
  return CheckDuplicateKey(form, call.text->c_str(), kCodeWidth, nullptr, GetTagGLREP(form->formDb)->tag1, nullptr, 0,
                           0) == 0
             ? 1
             : 0;
}

// "vgl_lincod": whose lines the statement prints.
int CheckLineSetCode(CallbackCall& call) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // The own code comes from the header buffer; the remembered line set is the one taken when
  // editing began or when the new statement was saved.
  const std::string own = FieldBytes(GetFldGLREP(form->formDb)->repcod);
  return CheckStatementLineSet(&form->formDb, own.c_str(), form->RememberedLineSet().c_str(), call.text->c_str()) == 0
             ? 1
             : 0;
}

// "vgl_linnum": the number stored again right-aligned.
int CheckLineNumber(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  char number[8];
  // "7" is stored as three blanks and 7, and text without a leading number becomes 0 in the same
  // width.
  std::snprintf(number, sizeof number, "%4d", std::atoi(call.text->c_str()));
  *call.text = number;
  return 1;
}

// "fgl_srcdat": rules and totals have no accounts.
int EnterSpecification(CallbackCall& call) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr) return 1;
  GLREPIT_FLD* f = GetFldGLREPIT(form->formDb);
  const char type = LineType(form->formDb);
  if (type == '-' || type == '=') {
    // A rule line stores its own character over the full width: type '-' gives fifteen dashes.
    f4assign(f->srcdat, std::string(15, type).c_str());
    RefreshRow(call);
    return 0;
  }
  if (type == 'T' || type == 'P') {
    // Cleared, so an account typed while the line had another type does not stay behind.
    f4assign(f->srcdat, "");
    RefreshRow(call);
    return 0;
  }
  // An accumulator line opens this field going forward and passes over it going back.
  if (type == 'V') return ReachedBackwards(call) ? 0 : 1;
  return 1;
}

// "fgl_depcod": a department only on account, inventory and beginning lines.
int EnterLineDepartment(CallbackCall& call) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr) return 1;
  const char type = LineType(form->formDb);
  if (type == 'A' || type == 'I' || type == 'B') return 1;
  f4assign(GetFldGLREPIT(form->formDb)->depcod, "");
  RefreshRow(call);
  return 0;
}

// Rules, totals, constants and accumulator lines take neither a sign rule
// ("fgl_filter", with 'V') nor a reversal ("fgl_reverse").
int EnterBlankedFor(CallbackCall& call, const char* types, FIELD4* GLREPIT_FLD::*field) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr) return 1;
  const char type = LineType(form->formDb);
  // strchr also finds the closing null of the list, so an empty type is tested first; without that
  // its field would be blanked.
  if (type == 0 || std::strchr(types, type) == nullptr) return 1;
  f4assign(GetFldGLREPIT(form->formDb)->*field, "");
  RefreshRow(call);
  return 0;
}
// The two lists differ by 'V' alone: an accumulator line loses its sign rule but keeps its
// reversal. The member pointer picks the field to blank.
int EnterSignRule(CallbackCall& call) { return EnterBlankedFor(call, "-=TNV", &GLREPIT_FLD::linsign); }
int EnterReverse(CallbackCall& call) { return EnterBlankedFor(call, "-=TN", &GLREPIT_FLD::revsign); }

// "var_glaccsl": a VAR line names an accumulator, not accounts.
int SpecificationList(CallbackCall& call) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr) return 0;
  const std::string type = FieldBytes(GetFldGLREPIT(form->formDb)->lintyp);
  // All three letters are compared here, unlike the callbacks that go by the first letter alone.
  if (type.size() >= 3 && std::toupper(static_cast<unsigned char>(type[0])) == 'V' &&
      std::toupper(static_cast<unsigned char>(type[1])) == 'A' && std::toupper(static_cast<unsigned char>(type[2])) == 'R') {
    ShowMessage(kMsgError, kMsgVarLine);
    return 0;
  }
  // Other line types get the shared account list under its registered name; when that name is not
  // found, nothing is chosen.
  ScreenCallback list = ResolveCallback(nullptr, "glaccsl");
  return list != nullptr ? list(call) : 0;
}

// "vgl_srcdat": an account line takes the account's names; an accumulator
// line one letter A to E.
int CheckSpecification(CallbackCall& call) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  // Going back is not checked, so the user can leave the field to correct an earlier one, such as
  // the line type.
  if (ReachedBackwards(call)) return 1;
  CQVData& db = form->formDb;
  const char type = LineType(db);
  if (type == 'A') {
    const int grid = form->LinesGrid();
    // With the grid out of edit state there is no line being typed whose names should be replaced.
    if (grid >= 0 && form->GetGridEditState(grid) == 0) return 1;
    // Padded or cut to the fifteen characters of the account key, so that the seek compares a
    // whole key and not just its beginning.
    const std::string account = PadText(call.text->substr(0, std::min<size_t>(kAccountWidth, call.text->size())), kAccountWidth);
    DATA4* acc = db.GLACC_data;
    // The chart's order and record are kept and put back below, because other parts of the form
    // share the same open table.
    TAG4* keep = d4tagSelected(acc);
    const long rec = d4recNo(acc);
    d4tagSelect(acc, GetTagGLACC(db)->tag1);
    if (d4seekN(acc, account.c_str(), kAccountWidth) == 0 && !d4eof(acc)) {
      GLREPIT_FLD* f = GetFldGLREPIT(db);
      f4assign(f->descrp, FieldBytes(GetFldGLACC(db)->accnam).c_str());
      f4assign(f->descrp2, FieldBytes(GetFldGLACC(db)->accnam2).c_str());
    } else {
      // The message leaves the line's descriptions as they are, and the typed text is still
      // accepted.
      ShowErrorBox(kMsgAccountNotInChart, Trimmed(*call.text).c_str());
    }
    d4tagSelect(acc, keep);
    // The old place may have been no record or past the last one, and d4go is called only for a
    // number within the table.
    if (rec > 0 && rec <= d4recCount(acc)) d4go(acc, rec);
    RefreshRow(call);
    return 1;
  }
  if (type == 'V') {
    // The field is reduced to one capital letter: "c" becomes C and is accepted, while "F" or an
    // empty field is refused.
    const char letter = call.text->empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>((*call.text)[0])));
    *call.text = std::string(1, letter);
    return letter >= 'A' && letter <= 'E' ? 1 : 0;
  }
  return 1;
}

// "vgl_actvar": one of the accumulator operations.
int CheckOperation(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  const char op = call.text->empty() ? ' ' : (*call.text)[0];
  // An empty field counts as a blank, which is allowed. The test against 0 is needed because
  // strchr would match the list's closing null.
  if (std::strchr(" *+-/0<>", op) != nullptr && op != 0) return 1;
  ShowErrorBox(kMsgBadAccumulatorOperation);
  return 0;
}

// "RepitBeforeAdd": a new line belongs to the header's line set.
int LineBeforeAdd(CallbackCall& call) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr) return 0;
  GLREPIT_FLD* f = GetFldGLREPIT(form->formDb);
  // Taken from the header's LINCOD, not REPCOD: in a statement that borrows, the new line joins
  // the lender's set and shows in both statements.
  f4assign(f->lincod, FieldBytes(GetFldGLREP(form->formDb)->lincod).c_str());
  char number[8];
  std::snprintf(number, sizeof number, "%4d", std::atoi(FieldBytes(f->linnum).c_str()));
  f4assign(f->linnum, number);
  return 1;
}

// "RepitEsc": back to browsing with the header and pages free.
int LineEsc(CallbackCall& call) {
  CGLRepForm* form = FormOf(call);
  if (form == nullptr) return 0;
  form->SetFieldsEditable(1);
  form->LockPages(false);
  form->SetRenumberEnabled(true);
  return 0;
}

int AnyFormula(CallbackCall&) { return 1; }

// "glfldsl": the keywords and formulas of the seeded list.
int FormulaList(CallbackCall& call) {
  if (call.form == nullptr || call.desc == nullptr || call.form->db == nullptr) return 0;
  if (UseGLFLD(*call.form->db) == nullptr) return 0;
  FieldDesc& desc = *call.desc;
  // A lookup already loaded for this field is used again; otherwise it is loaded from GLFLDSL.
  LookupDesc* lookup = desc.lookup && desc.lookup->entries[0].desc ? desc.lookup->entries[0].desc.get()
                                                                   : call.form->LoadLookup("GLFLDSL", desc, 1);
  if (lookup == nullptr || lookup->table == nullptr || *lookup->table == nullptr) return 0;
  return RunSelectList(*lookup, call.desc, call.text, kFormulaKeyWidth) == 1 ? 1 : 0;
}

}  // namespace

// Links the callback names used in screen definitions to the functions above. The sub-screens for
// printing, copying and renumbering get the same table, and the null pair marks its end.
const CallbackEntry CGLRepForm::kCallbacks[] = {
    {"v_repdup", &CheckStatementCode},
    {"vgl_lincod", &CheckLineSetCode},
    {"vgl_linnum", &CheckLineNumber},
    {"fgl_srcdat", &EnterSpecification},
    {"fgl_depcod", &EnterLineDepartment},
    {"fgl_filter", &EnterSignRule},
    {"fgl_reverse", &EnterReverse},
    {"var_glaccsl", &SpecificationList},
    {"vgl_srcdat", &CheckSpecification},
    {"vgl_actvar", &CheckOperation},
    {"RepitBeforeAdd", &LineBeforeAdd},
    {"RepitEsc", &LineEsc},
    {"vgl_fldnam", &AnyFormula},
    {"vb_isdep", &vb_isdep},
    {"glfldsl", &FormulaList},
    {nullptr, nullptr},
};

int& CGLRepForm::RenumberBegin() {
  static int begin = 100;
  return begin;
}
int& CGLRepForm::RenumberStep() {
  static int step = 10;
  return step;
}

CGLRepForm::CGLRepForm(QWidget* parent) : CDataForm(parent) {}

bool CGLRepForm::InitialUpdate() {
  formDb.moduleCode = "GLREP";
  if (!FirstUpdate()) return false;
  db = &formDb;
  // Each table must open before the screen is loaded, since the callbacks and actions use them
  // without opening them again, apart from GLFLD. The first failure asks the frame to close.
  for (DATA4* (*use)(CQVData&) : {&UseISTAB, &UseISFLD, &UseISACC, &UseGLACC, &UseGLBAL, &UseGLFLD, &UseGLREP,
                                   &UseGLREPIT, &UseARTRNRM})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  SelectGLREPIT1(formDb);
  // GLREP is selected as the current table, so browsing moves through statements and not through
  // lines.
  currentTable = SelectGLREP1(formDb);
  SetTemplateName(std::to_string(kGlRepDialog));
  if (LoadScreen(kGlRepScreen, kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldGLREP(formDb)->repcod);
  return true;
}

// The index counts grid fields only: with a text field, another grid and then the lines grid, it
// is 1. The answer is -1 when the section is missing or its grid has not been created, and callers
// must test for that.
int CGLRepForm::LinesGrid() const {
  int index = 0;
  for (const auto& f : fields) {
    if (f->kind != kFieldGrid) continue;
    if (f->gridSection == kLinesSection) return Grid(index) != nullptr ? index : -1;
    ++index;
  }
  return -1;
}

void CGLRepForm::SetRenumberEnabled(bool on) {
  renumberEnabled_ = on;
  UpdateToolbar();
}

// The pages after the first: the lines cannot be typed before the header
// is on file.
void CGLRepForm::LockPages(bool locked) {
  if (TabControl() == nullptr) return;
  const int grid = LinesGrid();
  const int page = grid >= 0 ? gridPages[static_cast<size_t>(grid)] : -1;
  if (page < 0) return;
  if (locked)
    DisableTabPage(page);
  else
    EnableTabPage(page);
}

int CGLRepForm::BeforeAdd() {
  // A new statement starts from the one on show: only its code is new.
  f4assign(GetFldGLREP(formDb)->repcod, "");
  // Renumbering stays off until the new header is on file, because it works on stored lines.
  SetRenumberEnabled(false);
  LockPages(true);
  return 1;
}

int CGLRepForm::BeforeEdit() {
  // Read again before the line set is remembered, so that both the screen and the later check
  // start from what is on file now.
  RereadRecord();
  rememberedLineSet_ = FieldBytes(GetFldGLREP(formDb)->lincod);
  SetRenumberEnabled(false);
  return 1;
}

int CGLRepForm::OnAdd() {
  GLREP_FLD* f = GetFldGLREP(formDb);
  // A new statement owns its lines even if the one it was started from borrowed. With A printing
  // the lines of B on show, a new C gets C here, not B.
  f4assign(f->lincod, FieldBytes(f->repcod).c_str());
  StampUserAndDate(f->userid, SessionUserId());
  ShowRecord();
  DATA4* rep = formDb.GLREP_data;
  // From here on, each way out must free the lines page again, and those after the lock must
  // release it too.
  if (LockRecord(rep, 1) != 0) {
    LockPages(false);
    SetRenumberEnabled(false);
    return kOpRefused;
  }
  // Another user may have added the code meanwhile.
  if (IsDuplicateKey(this, FieldBytes(f->repcod).c_str(), kCodeWidth, nullptr, GetTagGLREP(formDb)->tag1, nullptr, 0, 1,
                     0) != 0) {
    d4unlockAppend(rep);
    LockPages(false);
    SetRenumberEnabled(false);
    return kOpRefused;
  }
  // The result is kept and the locks are released before it is tested, so a failed append does not
  // leave GLREP locked.
  const int rc = d4append(rep);
  d4unlockAppend(rep);
  d4unlock(rep);
  LockPages(false);
  if (rc != 0) {
    SetRenumberEnabled(false);
    return kOpRefused;
  }
  // Remembered as after BeforeEdit, so the line-set check has the saved code to compare with.
  rememberedLineSet_ = FieldBytes(f->lincod);
  SetRenumberEnabled(true);
  // The lines can be typed at once.
  activeGrid = LinesGrid();
  // The header fields are closed while the lines grid is active; without a grid they stay as they
  // were.
  if (activeGrid >= 0) SetFieldsEditable(0);
  return kOpDone;
}

int CGLRepForm::OnEdit() {
  const int grid = LinesGrid();
  // An active lines grid means that a line is being edited, so the header does not get a new user
  // and date stamp.
  if (grid >= 0 && activeGrid == grid) {
    SetFieldsEditable(0);
    LockPages(true);
    return kOpDefault;
  }
  StampUserAndDate(GetFldGLREP(formDb)->userid, SessionUserId());
  SetRenumberEnabled(true);
  return kOpDefault;
}

int CGLRepForm::OnDelete() {
  const std::string code = FieldBytes(GetFldGLREP(formDb)->repcod);
  DATA4* rep = formDb.GLREP_data;
  // Noted before the delete, because its checks move GLREP and a refusal has to return to this
  // record.
  const long rec = d4recNo(rep);
  if (DeleteGlStatement(&formDb, code.c_str()) != 0) {
    // The checks walked GLREP: the statement stays on show.
    currentTable = SelectGLREP1(formDb);
    d4go(rep, rec);
    return kOpRefused;
  }
  // The search for borrowers left GLREP in line-set order; browsing needs the statement order
  // back.
  currentTable = SelectGLREP1(formDb);
  // The next statement comes on show, or the last one in order when there is none after it.
  if (d4skip(currentTable, 1) != 0 || d4eof(currentTable)) d4bottom(currentTable);
  return kOpDone;
}

void CGLRepForm::OnEsc() {
  LockPages(false);
  SetRenumberEnabled(true);
}

void CGLRepForm::PrepareScope() {
  // The defaults are set once for each form, so what the user enters in a later scope dialog is
  // not overwritten the next time.
  if (scopePrepared_) return;
  DATA4* rep = formDb.GLREP_data;
  // Setting the defaults may move GLREP, and the statement to print or renumber is the one on
  // show.
  const long rec = d4recNo(rep);
  TAG4* tag = d4tagSelected(rep);
  SetGlScopeDefaults(&formDb);
  d4tagSelect(rep, tag);
  if (rec > 0 && rec <= d4recCount(rep)) d4go(rep, rec);
  scopePrepared_ = true;
}

void CGLRepForm::PrintStatement() {
  if (GetMode() != 0 || IsNoRecord()) return;
  PrepareScope();
  // When the resources have no such dialog, 0 is passed in its place. Copying and renumbering do
  // the same.
  const int dialog = ActiveResources().FindDialog(kGlRepScopeDialog) != nullptr ? kGlRepScopeDialog : 0;
  // An answer other than 1 ends the command before anything is printed.
  if (RunSubScreen(*this, "GLSPP.G", dialog, nullptr, 0, kCallbacks, nullptr, 0) != 1) return;
  PrintGlStatement(&formDb, rights.data());
  ShowRecord();
}

namespace {
// Only the end mark: the script report has no callbacks of its own.
const RwtCallback kNoScriptCallbacks[] = {{nullptr, nullptr}};
}  // namespace

void CGLRepForm::PrintScript() {
  if (GetMode() != 0 || IsNoRecord()) return;
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kNoScriptCallbacks);
  PrintDocumentForm(*this, "GLCMD", 1, &printForm_, report, "( X, 1, GLCMD.RWT");
}

void CGLRepForm::CopyStatement() {
  if (GetMode() != 0 || IsNoRecord()) return;
  ISFLD_FLD* s = GetFldISFLD(formDb);
  const std::string code = FieldBytes(GetFldGLREP(formDb)->repcod);
  // Both codes start as the statement on show. A target left unchanged is on file already, so
  // CopyGlStatement refuses it.
  f4assign(s->docnum1, code.c_str());
  f4assign(s->docnum2, code.c_str());
  const int dialog = ActiveResources().FindDialog(kGlRepCopyDialog) != nullptr ? kGlRepCopyDialog : 0;
  if (RunSubScreen(*this, "GLRPDUP.G", dialog, nullptr, 0, kCallbacks, nullptr, 0) != 1) return;
  // Read after the dialog, because the user may have changed the source as well as the target.
  const std::string source = FieldBytes(s->docnum1), target = FieldBytes(s->docnum2);
  DATA4* rep = formDb.GLREP_data;
  const long rec = d4recNo(rep);
  if (CopyGlStatement(&formDb, source.c_str(), target.c_str()) == 0) {
    // After a copy the new statement comes on show; otherwise the branch below returns to the one
    // shown before, as the key checks moved GLREP.
    SelectGLREP1(formDb);
    d4seekN(rep, PadText(target, kCodeWidth).c_str(), kCodeWidth);
  } else if (rec > 0) {
    d4go(rep, rec);
  }
  currentTable = SelectGLREP1(formDb);
  ShowRecord();
}

void CGLRepForm::RenumberLines() {
  // The toolbar state is tested again here, so the command does nothing while renumbering is off,
  // however it was called.
  if (GetMode() != 0 || IsNoRecord() || !renumberEnabled_) return;
  const int grid = LinesGrid();
  if (grid >= 0 && GetGridEditState(grid) > 1) return;
  PrepareScope();
  ISFLD_FLD* s = GetFldISFLD(formDb);
  // The dialog uses PAGE1 and PAGE2 of the shared scope record for its two numbers. The former
  // values are kept and put back even when the user cancels, so a later print does not take them
  // for pages.
  const double page1 = f4double(s->page1), page2 = f4double(s->page2);
  f4assignDouble(s->page1, RenumberBegin());
  f4assignDouble(s->page2, RenumberStep());
  const int dialog = ActiveResources().FindDialog(kGlRepRenumberDialog) != nullptr ? kGlRepRenumberDialog : 0;
  const int answer = RunSubScreen(*this, "GLRENUM.G", dialog, nullptr, 0, kCallbacks, nullptr, 0);
  // Must be read before the two fields are restored; a fraction is cut off.
  const int begin = static_cast<int>(f4double(s->page1)), step = static_cast<int>(f4double(s->page2));
  f4assignDouble(s->page1, page1);
  f4assignDouble(s->page2, page2);
  if (answer != 1) return;
  // Kept for the next dialog even if the renumbering is then refused or fails.
  RenumberBegin() = begin;
  RenumberStep() = step;
  DATA4* rep = formDb.GLREP_data;
  const long rec = d4recNo(rep);
  // Goes by the header's LINCOD, so a statement that borrows renumbers the lender's lines, and the
  // other statements printing them change too.
  RenumberGlStatementLines(&formDb, FieldBytes(GetFldGLREP(formDb)->lincod).c_str(), begin, step);
  if (rec > 0) d4go(rep, rec);
  ShowRecord();
}

void CGLRepForm::EnterLines() {
  if (GetMode() != 0 || IsNoRecord()) return;
  const int grid = LinesGrid();
  if (grid < 0) return;
  // Switched off before the grid starts. Whether editing really began shows in activeGrid, and if
  // it did not, the command is switched on again.
  SetRenumberEnabled(false);
  BeginGridEdit(grid, 1);
  if (activeGrid == grid) {
    SetFieldsEditable(0);
    LockPages(false);
  } else {
    SetRenumberEnabled(true);
  }
}

void CGLRepForm::FindStatement() {
  if (GetMode() != 0) return;
  // The window prompt is the caption part of a resource string, joined to the key description for
  // GLREP1 with its eight-character code.
  const std::string description =
      "rw, GLREP1, 8, 1, " + SplitCommandText(LoadResourceString(kStrCodeCaption)).prompt + ", ";
  FindRecordByKey(*this, description.c_str(), nullptr);
}

// A known command counts as handled even when its method declines because of the mode or an empty
// table. False hands the command on to the frame's own handling.
bool CGLRepForm::OnCommand(int command) {
  switch (command) {
    case kCmdFindKey:
    case kCmdStatementFind:
      FindStatement();
      return true;
    case kCmdStatementPrint:
    case kCmdPrintFirst:
      PrintStatement();
      return true;
    case kCmdStatementPrintScript:
    case kCmdPrintFirst + 10:  // 53602
      PrintScript();
      return true;
    case kCmdStatementCopy:
      CopyStatement();
      return true;
    case kCmdStatementLines:
    case kCmdStatementLinesKey:
      EnterLines();
      return true;
    case kCmdStatementRenumber:
      RenumberLines();
      return true;
    case kCmdStatementRemark:
      // Remarks are filed under the statement's padded code, so they need a record on show and no
      // edit under way.
      if (GetMode() == 0 && !IsNoRecord())
        EditDocRemarks(*this, PadText(FieldBytes(GetFldGLREP(formDb)->repcod), kCodeWidth), "G2", "");
      return true;
    default:
      return false;
  }
}

CGLRepFrame::CGLRepFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CGLRepForm;
  // Commands are grouped by the right they need: entering and renumbering lines count as writing,
  // copying needs the right to add, and both print commands the right to print.
  form_->SetWritingCommands({kCmdStatementLines, kCmdStatementLinesKey, kCmdStatementRenumber});
  form_->SetWritingCommands({kCmdStatementCopy}, kRightAdd);
  form_->SetWritingCommands({kCmdStatementPrint, kCmdStatementPrintScript, kCmdPrintFirst + 10}, kRightPrint);
  form_->SetReadOnlyCommands({kCmdStatementFind});
  form_->SetSelfCheckedCommands({kCmdStatementRemark});
  static const int kTools[] = {kCmdAdd,           kCmdEdit,
                               kCmdDelete,        kToolSeparator,
                               kCmdCancel,        kCmdSave,
                               kToolSeparator,    kCmdFirst,
                               kCmdPrevious,      kCmdNext,
                               kCmdLast,          kCmdFindKey,
                               kToolSeparator,    kCmdStatementPrint,
                               kCmdStatementPrintScript, kToolSeparator,
                               kCmdStatementCopy, kCmdStatementRemark,
                               kCmdStatementLines, kCmdStatementRenumber};
  Create(form_, kTools, static_cast<int>(std::size(kTools)));
  // Connected before InitialUpdate, which may ask to close while the frame is still being
  // constructed. The zero timer puts the close off until the event loop runs.
  connect(form_, &CDataForm::closeRequested, this, [this] { QTimer::singleShot(0, this, &QWidget::close); });
  form_->InitialUpdate();
}

bool CGLRepFrame::OnFrameCommand(int command) {
  // The form gets the command first, so its own find and print take the place of the frame's
  // handling of the same commands.
  if (form_->OnCommand(command)) return true;
  return CModuleFrame::OnFrameCommand(command);
}

// Must run before the menu command is used; each opening then creates a new frame through the
// factory.
void RegisterStatementDesignerWindow() {
  RegisterFrameFactory(kCmdFinancialStatement, [] { return new CGLRepFrame; });
}
