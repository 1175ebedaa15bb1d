// The physical count form and its frames.
#include "stock/sttak_qt.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/questions_qt.h"
#include "forms/smalldlg_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/masterlists_qt.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_sttak.h"
#include "qvtable_sttrn.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "report/scopedefaults.h"
#include "shell/launcher.h"
#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"
#include "stock/stockio.h"
#include "stock/sttakpost.h"

namespace {

constexpr int kGenerateDialog = 4910;
constexpr int kEntryDialog = 4911;
constexpr int kPostDialog = 4914;
constexpr int kGenerateFrameDialog = 4913;
constexpr int kPostFrameDialog = 4915;
constexpr int kReportScopeDialog = 4912;
constexpr int kPostedScopeDialog = 4916;
constexpr int kCountPrintMenu = 4011;
constexpr int kProgressBar = 28544;
constexpr int kItemText = 4001;
constexpr int kProceedButton = 28546;
constexpr int kStopButton = 28547;
constexpr int kStringWait = 28454;
constexpr int kMsgStopRun = 302;
constexpr int kApproveLevel = 5;
constexpr int kCmdLineEntryKey = 53587;
constexpr int kCmdFirstWorksheetPrint = 44254;
constexpr int kCmdFirstCheckPrint = 44263;
constexpr int kCmdFirstReconciliationPrint = 44272;
constexpr int kCmdLastCountPrint = 44281;
constexpr int kMaxReportForms = 6;

// The report window of each count report, by its print commands.
int ReportWindowOf(int command) {
  // Each report owns the commands from its first up to the next report's first, so 44262 is still
  // the worksheet and 44263 already the check report. A command outside these ranges gives 0.
  if (command >= kCmdFirstWorksheetPrint && command < kCmdFirstCheckPrint) return kCmdCountWorksheetReport;
  if (command >= kCmdFirstCheckPrint && command < kCmdFirstReconciliationPrint) return kCmdCountCheckReport;
  if (command >= kCmdFirstReconciliationPrint && command < kCmdPostedCountPrint) return kCmdCountReconciliation;
  return command == kCmdPostedCountPrint ? kCmdCountPostedReport : 0;
}

CSttakForm* FormOf(CallbackCall& call) { return dynamic_cast<CSttakForm*>(call.form); }
// The line's state as a character. The callbacks compare it by order: below '2' the line is not
// yet counted, above '3' taking it back needs approval, and '6' is posted.
char Flag(CQVData& db) { return f4ptr(GetFldSTTAK(db)->takflg)[0]; }

CountRange RangeOf(CQVData& db) {
  ISFLD_FLD* p = GetFldISFLD(db);
  return CountRange{FieldBytes(p->loccod1), FieldBytes(p->loccod2), FieldBytes(p->stkcod1), FieldBytes(p->stkcod2)};
}

// Handed to MayTakeBackCountLines as a function, which can call it if the user's own right does
// not suffice.
int AskTakeBackApproval(CQVData* db) { return AuthorityApprove(db, kApproveLevel, kLogCountTakeBack); }

// sttak_BeforeEdit: a posted line is not changed.
int LineBeforeEdit(CallbackCall& call) {
  CSttakForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // Only '6' is refused here; lines in other states go on to the edit.
  if (Flag(form->formDb) == '6') {
    ShowErrorBox(kMsgCountPostedLine);
    return 0;
  }
  return 1;
}
// sttak_Edit: the count rule.
int LineEdit(CallbackCall& call) {
  CSttakForm* form = FormOf(call);
  // A missing form answers -1, the same as a failed rule.
  return form != nullptr ? ApplyCountLineRule(&form->formDb) : -1;
}
// sttak_Delete: a posted line is taken back first, and stays when it cannot.
int LineDelete(CallbackCall& call) {
  CSttakForm* form = FormOf(call);
  if (form == nullptr) return -1;
  CQVData& db = form->formDb;
  // The authorising user starts as the session user, so that an approver from an earlier request
  // is not carried over to this line.
  SetAuthorizingUser(SessionUserId());
  // Lines up to '3' skip the approval.
  if (Flag(db) > '3' &&
      MayTakeBackCountLines(form->GetApproveRight(), AuthorityUserLevel(), &AskTakeBackApproval, &db) != 1)
    return -1;
  // Undone while the line still holds its item and location; the two assignments below overwrite
  // both. If the undo fails, the line stays as it was.
  if (UndoPostedCountLine(&db) != 1) return -1;
  f4assign(GetFldSTTAK(db)->stkcod, "* deleted *");
  // Shortened to four characters for the location code, while the item code takes the longer mark.
  f4assign(GetFldSTTAK(db)->loccod, "* de");
  StampSttakAuthUser(&db);
  return 0;
}
// Undoes the locking done by StartLineEntry.
int LineEsc(CallbackCall& call) {
  if (CSttakForm* form = FormOf(call)) form->SetFieldsEditable(1);
  return 1;
}
// f_takdat: the count date only of a line not yet counted.
int CountDateEnterable(CallbackCall& call) {
  CSttakForm* form = FormOf(call);
  return form != nullptr && Flag(form->formDb) < '2' ? 1 : 0;
}
// f_cquqty: packs only of an item that has them.
int PacksEnterable(CallbackCall& call) {
  CSttakForm* form = FormOf(call);
  // CFACTOR is the measure for packs: zero or less means none, and PacksShown blanks the figure by
  // the same test.
  return form != nullptr && f4double(GetFldSTTAK(form->formDb)->cfactor) > 0 ? 1 : 0;
}
// v_takqty: -1 stands for "not counted"; every figure is taken.
int CountFigure(CallbackCall&) { return 1; }
// w_cquqty: an item counted in base units only has no packs to show.
int PacksShown(CallbackCall& call) {
  // Clears the display text only; the stored quantity is not touched.
  CSttakForm* form = FormOf(call);
  if (form != nullptr && call.text != nullptr && f4double(GetFldSTTAK(form->formDb)->cfactor) <= 0)
    call.text->clear();
  return 1;
}
// sttak_HotKey: 'R' takes the line back; 1 when the key was taken.
int LineHotKey(CallbackCall& call) {
  CSttakForm* form = FormOf(call);
  // Any key other than 'R' answers 0, which leaves it untaken.
  if (form == nullptr || form->lastKey != 'R') return 0;
  form->TakeBack();
  return 1;
}

}  // namespace

const CallbackEntry CSttakForm::kCallbacks[] = {
    {"sttak_BeforeEdit", &LineBeforeEdit}, {"sttak_Edit", &LineEdit},     {"sttak_Delete", &LineDelete},
    {"sttak_Esc", &LineEsc},               {"f_takdat", &CountDateEnterable}, {"f_cquqty", &PacksEnterable},
    {"v_takqty", &CountFigure},            {"stmassl", &StockItemList},  {"stmasslr", &StockItemList},
    {"w_cquqty", &PacksShown},             {"sttak_HotKey", &LineHotKey},
    {nullptr, nullptr},
};

CSttakForm::CSttakForm(int command, QWidget* parent) : CDataForm(parent), command_(command) {}

// Sets up one of two quite different windows. Parameter windows work on the ISFLD record and take
// their screen from the command; the entry windows browse ISTAB and edit count lines in a grid.
// Both open the same tables first, and a failure asks for the window to close and returns false,
// which keeps the frame from starting a run.
bool CSttakForm::InitialUpdate() {
  if (!FirstUpdate()) {
    emit closeRequested();
    return false;
  }
  db = &formDb;
  if (ParameterForm()) {
    // The scope defaults work on tables of their own: opened afresh after.
    if (UseISFLD(formDb) == nullptr) {
      emit closeRequested();
      return false;
    }
    SetStockScopeDefaults(&formDb);
    CloseAllTables(&formDb);
  }
  for (DATA4* (*use)(CQVData&) : {&UseARMAS, &UseAPMAS, &UseARTRN, &UseAPTRN, &UseSTTRN, &UseISACC, &UseISRUN,
                                  &UseISFLD, &UseISTAB, &UseSTMAS, &UseSTLOC, &UseSTCRD, &UseSTTAK})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  OpenStockClones(&formDb);
  // Each count line brings its item record along, found by item code.
  AddDbfRelation(formDb.STTAK_data, "STKCOD", formDb.STMAS_data, d4tag(formDb.STMAS_data, "STMAS1"));
  if (ParameterForm()) {
    currentTable = formDb.ISFLD_data;
    d4top(currentTable);
    // A date kept from an earlier run is left alone; only a blank one becomes the working date.
    if (command_ == kCmdCountGenerate && IsBlankText(f4ptr(d4field(currentTable, "TK_DATE")), 8))
      f4assign(d4field(currentTable, "TK_DATE"), WorkingDate());
    // The three report form numbers must hold a digit, so a blank one starts at form 1.
    for (const char* field : {"TK_FORM1", "TK_FORM2", "TK_FORM3"})
      if (IsBlankText(f4ptr(d4field(currentTable, field)), 1)) f4assign(d4field(currentTable, field), "1");
    if (command_ == kCmdCountPostedReport) PresetPostedCountScope(&formDb);
    // The last case, STTAKC_F.SCN, serves the worksheet report. The check and reconciliation
    // reports have screens of their own but share its scope dialog below.
    const char* screen = command_ == kCmdCountGenerate        ? "STTAKC_1.SCN"
                         : command_ == kCmdCountPost          ? "STTAKC_6.SCN"
                         : command_ == kCmdCountCheckReport   ? "STTAKC_R.SCN"
                         : command_ == kCmdCountReconciliation ? "STTAKC_D.SCN"
                         : command_ == kCmdCountPostedReport  ? "STTAKC_7.SCN"
                                                               : "STTAKC_F.SCN";
    SetTemplateName(std::to_string(command_ == kCmdCountGenerate       ? kGenerateFrameDialog
                                   : command_ == kCmdCountPost         ? kPostFrameDialog
                                   : command_ == kCmdCountPostedReport ? kPostedScopeDialog
                                                                       : kReportScopeDialog));
    if (LoadScreen(screen, kCallbacks) < 0) {
      emit closeRequested();
      return false;
    }
    // The worksheet and the posting ask their ranges on the sub-screen.
    if (!ReportForm()) return true;
    // From here on only report windows are concerned: their progress bar and Proceed button lie on
    // the form itself, not on a sub-screen.
    panel_.Attach(qobject_cast<QProgressBar*>(FindTemplateControl(this, kProgressBar)), nullptr,
                  qobject_cast<QLabel*>(FindTemplateControl(this, kItemText)));
    if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kProceedButton)))
      connect(button, &QAbstractButton::clicked, this, &CSttakForm::PrintReport);
    ShowRecord();
    PostParamEntry();
    return true;
  }
  currentTable = formDb.ISTAB_data;
  d4tagSelect(currentTable, d4tag(currentTable, "ISTAB1"));
  SetTemplateName(std::to_string(kEntryDialog));
  // The same table code is given as both ends of the range, so only the ISTAB records under that
  // code are browsed.
  if (LoadScreen(command_ == kCmdCountByShelf ? "STTAKA.SCN" : "STTAKC.SCN", kCallbacks, "21", "21") < 0) {
    emit closeRequested();
    return false;
  }
  return true;
}

int CSttakForm::BeforeEdit() {
  if (ParameterForm()) {
    // The entry always works on the parameter record, whichever table was current before.
    currentTable = formDb.ISFLD_data;
    ShowRecord();
  }
  return 1;
}

int CSttakForm::OnEdit() {
  // In a report window, saving the parameters means printing. PrintReport keeps them itself, so
  // the usual save is refused; other windows save in the default way.
  if (ReportForm()) {
    PrintReport();
    return kOpRefused;
  }
  return kOpDefault;
}

void CSttakForm::OnEsc() { SetFieldsEditable(1); }

// The parameters stay for the next run: in the kept record, and in the
// table's record when it has one.
void CSttakForm::KeepParameters() {
  DATA4* p = formDb.ISFLD_data;
  SaveIsfldRecord(&formDb);
  // The write is limited to an existing record number, 1 to the record count. With an empty table,
  // only the copy made by SaveIsfldRecord remains.
  if (d4changed(p, -1) && d4recNo(p) >= 1 && d4recNo(p) <= d4recCount(p)) d4write(p, d4recNo(p), 0);
}

void CSttakForm::Generate() {
  if (running_) return;
  // The typed parameters are stored before the conditions are read from the same record.
  KeepParameters();
  ISFLD_FLD* p = GetFldISFLD(formDb);
  WorksheetConditions c;
  c.range = RangeOf(formDb);
  c.countDate = FieldBytes(p->tk_date);
  c.lastCountBefore = FieldBytes(p->tk_lastak);
  c.movedAfter = FieldBytes(p->tk_movaft);
  // Only Y replaces lines; a blank or any other letter does not.
  c.replace = FieldBytes(p->tk_del) == "Y";
  running_ = true;
  // A negative result is a failure and shows no count; zero lines made is still reported.
  const int made = GenerateCountWorksheet(&formDb, c);
  running_ = false;
  // The window closes after the run: the user learns what it made.
  if (made >= 0) ShowInfoBox(kMsgWorksheetLinesMade, made);
}

// Asks for the range on a sub-screen and then closes the window whatever the answer. The worksheet
// is made after the sub-screen has closed with OK, while the posting runs inside it as its
// process, so that its progress bar and Stop button stay in view.
void CSttakForm::RunConditions() {
  const bool generate = command_ == kCmdCountGenerate;
  // Proceed is OK; Stop (and Cancel while the posting runs) asks first.
  QTimer::singleShot(0, this, [this] {
    // Queued before RunSubScreen is called, because that call returns only with the answer. The
    // queued step runs once the sub-screen is open and its buttons exist.
    CDataDlg* dlg = OpenSubScreen(*this);
    if (dlg == nullptr) return;
    if (auto* button = dlg->ControlAs<QAbstractButton>(kProceedButton))
      connect(button, &QAbstractButton::clicked, dlg, [dlg] { dlg->OnOK(); });
    if (auto* button = dlg->ControlAs<QAbstractButton>(kStopButton)) {
      connect(button, &QAbstractButton::clicked, this, &CSttakForm::Stop);
      // There is nothing to stop yet; Proceed enables the button when the posting starts.
      button->setEnabled(false);
    }
  });
  const SubScreenProcess post = [](CDataForm& form) { static_cast<CSttakForm&>(form).Proceed(); };
  const int answer = RunSubScreen(*this, "GTKGEN", generate ? kGenerateDialog : kPostDialog,
                                  generate ? nullptr : post, 0, nullptr, nullptr, 0);
  // Kept after a cancel too, so the next run offers what was typed.
  KeepParameters();
  if (answer == 1 && generate) Generate();
  emit closeRequested();
}

// Runs the posting to its end while the sub-screen stays open. PostPhysicalCount calls back for
// two things: whether to stop, and to show the line it works on. The member running_ is set around
// the whole run, so a second Proceed returns at once.
void CSttakForm::Proceed() {
  if (running_) return;
  KeepParameters();
  running_ = true;
  // A stop request from an earlier run must not end this one.
  stop_ = false;
  // Events are processed during the run, so the dialog could be destroyed in the middle of it. A
  // QPointer then turns null, which the stop test checks.
  QPointer<CDataDlg> dlg = OpenSubScreen(*this);
  if (dlg != nullptr) {
    panel_.Attach(dlg->ControlAs<QProgressBar>(kProgressBar), nullptr, dlg->ControlAs<QLabel>(kItemText));
    if (auto* button = dlg->ControlAs<QAbstractButton>(kProceedButton)) button->setEnabled(false);
    if (auto* button = dlg->ControlAs<QAbstractButton>(kStopButton)) button->setEnabled(true);
  }
  CountPosting run;
  run.db = &formDb;
  run.range = RangeOf(formDb);
  // The bar's length is the number of lines to post within the same range, one step for each
  // progress call.
  panel_.Start(0, CountLinesToPost(&formDb, run.range));
  run.stopRequested = [this, dlg] {
    // The posting holds the thread, so clicks on Stop are delivered only here. Without this call
    // stop_ could not change during the run.
    QCoreApplication::processEvents();
    // Either the confirmed Stop or the dialog's own flag ends the run.
    return stop_ || (dlg != nullptr && dlg->StopFlag() != 0);
  };
  run.progress = [this](const std::string& location, const std::string& item) {
    // Location and item come blank-padded from fixed-width fields and are trimmed for display.
    panel_.SetDetail((TrimmedRight(location) + " " + TrimmedRight(item)).c_str());
    panel_.StepIt();
  };
  PostPhysicalCount(run);
  panel_.Finish();
  running_ = false;
}

// Keeps the parameters, settles which form to print on, prints and closes the window. A cancelled
// form choice is the exception: it leaves the window open for another try.
void CSttakForm::PrintReport() {
  if (running_) return;
  KeepParameters();
  running_ = true;
  // The first print command of a report identifies it to the form lookup and to PrintCountReport.
  const int first = command_ == kCmdCountCheckReport      ? kCmdFirstCheckPrint
                    : command_ == kCmdCountReconciliation ? kCmdFirstReconciliationPrint
                    : command_ == kCmdCountPostedReport   ? kCmdPostedCountPrint
                                                          : kCmdFirstWorksheetPrint;
  // With forms of the user's own beyond the first, the form is chosen;
  // the choice is kept for the next print.
  if (const char* field = CountReportFormField(first)) {
    // The forms on file are counted but at most six are offered.
    const int forms = std::min(CountReportFormsOnFile(first), kMaxReportForms);
    DATA4* p = formDb.ISFLD_data;
    if (forms > 1) {
      CSelectFormDlg choose(forms, this);
      const int kept = std::atoi(::FieldBytes(d4field(p, field)).c_str());
      // A kept number that no longer exists falls back to 1: with 3 forms on file, a kept 5
      // selects form 1.
      choose.chosen = kept >= 1 && kept <= forms ? kept : 1;
      if (choose.exec() != 1) {
        // Without this reset, the next Proceed would be refused as if a print were still running.
        running_ = false;
        return;
      }
      f4assign(d4field(p, field), std::to_string(choose.chosen).c_str());
    } else {
      // With a single form the kept number is overwritten, so an old choice cannot point at a form
      // that is gone.
      f4assign(d4field(p, field), "1");
    }
    // Kept a second time because the form number was assigned after the first.
    KeepParameters();
  }
  PrintCountReport(&formDb, first, reinterpret_cast<const unsigned char*>(rights.data()), this, "");
  running_ = false;
  emit closeRequested();
}

void CSttakForm::Stop() {
  // Nothing happens without a run, or once a stop has been confirmed, so the question is not
  // repeated.
  if (!running_ || stop_) return;
  if (!ConfirmMessage(kMsgStopRun)) return;
  stop_ = true;
  // During a posting the Stop button is on the open sub-screen; with no sub-screen it is looked
  // for on the form's own template.
  CDataDlg* dlg = OpenSubScreen(*this);
  auto* button = dlg != nullptr ? dlg->ControlAs<QAbstractButton>(kStopButton)
                                : qobject_cast<QAbstractButton*>(FindTemplateControl(this, kStopButton));
  if (button != nullptr) button->setText(ResourceString(kStringWait).section(QLatin1Char('\n'), 0, 0));
}

// Available in the entry windows only, in browse mode and with a record on screen.
void CSttakForm::StartLineEntry() {
  if (ParameterForm() || GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(0, 0);
  // Locked only when the grid became active; LineEsc and OnEsc make the fields editable again.
  if (activeGrid == 0) SetFieldsEditable(0);
}

void CSttakForm::TakeBack() {
  // Needs the cursor in the line grid and no line being typed, since the undo works on the stored
  // line.
  if (ParameterForm() || activeGrid != 0 || GetGridEditState(0) == 1) return;
  CQVData& d = formDb;
  SetAuthorizingUser(SessionUserId());
  // The same test as in LineDelete: states above '3' need the right or an approval, and a refusal
  // leaves the line as it is.
  if (f4ptr(GetFldSTTAK(d)->takflg)[0] > '3' &&
      MayTakeBackCountLines(GetApproveRight(), AuthorityUserLevel(), &AskTakeBackApproval, &d) != 1)
    return;
  // The user is stamped only on a line that was really taken back, but the grid is redrawn after a
  // failed undo as well.
  if (UndoPostedCountLine(&d) == 1) StampSttakAuthUser(&d);
  RequestRedisplay();
}

// Splits the nine commands of each report in two: the first three open the report's window with
// form 1, 2 or 3 preset, and the other six go to EditCountReportForm. The posted-count print has a
// window too.
void CSttakForm::PrintMenuCommand(int command) {
  if (ParameterForm() || GetMode() != 0) return;
  const int window = ReportWindowOf(command);
  if (window == 0) return;
  const char* field = CountReportFormField(command);
  // The distance from the report's first command: 44265 less 44263 is 2 and picks form 3 of the
  // check report, while 44266 gives 3 and goes to the form editing.
  const int offset = field != nullptr ? command - (window == kCmdCountWorksheetReport ? kCmdFirstWorksheetPrint
                                                   : window == kCmdCountCheckReport  ? kCmdFirstCheckPrint
                                                                                     : kCmdFirstReconciliationPrint)
                                      : 0;
  if (field == nullptr || offset <= 2) {
    // A form of the report: its window asks the scope and prints on it.
    CMainFrame* main = CMainFrame::Instance();
    if (main == nullptr) return;
    main->OnCommand(window);
    // Opening the window can fail or leave another one active, so the form number is set only if
    // the active window is a count window for this very report.
    auto* frame = qobject_cast<CSttakFrame*>(main->mdiClient()->activeSubWindow());
    if (field != nullptr && frame != nullptr && frame->CountForm()->Command() == window) {
      CSttakForm* report = frame->CountForm();
      // Offsets count from 0 and forms from 1. The number goes into the other window's record, and
      // KeepParameters there stores it.
      f4assign(d4field(report->formDb.ISFLD_data, field), std::to_string(offset + 1).c_str());
      report->KeepParameters();
    }
    return;
  }
  EditCountReportForm(*this, command);
}

// Runs a print or form command for one of a report's three forms and keeps the form number chosen.
// The result is 0 when the command has no form or print specification, or when the report cannot
// be prepared; otherwise it is what PrintDocumentForm returns.
int EditCountReportForm(CSttakForm& form, int command) {
  const char* field = CountReportFormField(command);
  const char* name = CountReportName(command);
  if (field == nullptr || name == nullptr) return 0;
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  // The specification comes from the command's own resource text; without a bracket in it there is
  // nothing to print by.
  if (spec.find('(') == std::string::npos) return 0;
  CQVData& db = form.formDb;
  DATA4* p = db.ISFLD_data;
  if (p == nullptr) return 0;
  // Makes a record current before the form number is read from it.
  if (d4recNo(p) < 1 && d4recCount(p) > 0) d4top(p);
  int number = std::atoi(::FieldBytes(d4field(p, field)).c_str());
  // Only three forms can be worked on here, so a kept number such as 5 starts at form 1.
  if (number < 1 || number > 3) number = 1;
  auto* report = new CRwtReport(&db, reinterpret_cast<const unsigned char*>(form.rights.data()), &form,
                                kCountReportCallbacks);
  if (!PrepareCountReport(&db, command, report)) {
    // The report is deleted here only when the preparation fails; otherwise it is passed on to
    // PrintDocumentForm and must not be used after that call.
    delete report;
    return 0;
  }
  const int rc = PrintDocumentForm(form, name, 3, &number, report, spec.c_str());
  // Closes what PrepareCountReport began, whatever the print returned.
  EndCountReport();
  // PrintDocumentForm receives the address of number and can change it, so the value is stored
  // after the call.
  f4assign(d4field(p, field), std::to_string(number).c_str());
  SaveIsfldRecord(&db);
  if (d4changed(p, -1) && d4recNo(p) >= 1 && d4recNo(p) <= d4recCount(p)) d4write(p, d4recNo(p), 0);
  return rc;
}

CSttakFrame::CSttakFrame(int command, QWidget* parent) : CModuleFrame(parent) {
  form_ = new CSttakForm(command);
  // Line entry, under both of its commands, and taking back change count data, so all three are
  // declared as writing.
  form_->SetWritingCommands({kCmdCountLineEntry, kCmdLineEntryKey, kCmdCountTakeBack});
  if (form_->ParameterForm()) {
    // Parameter windows get no toolbar; their template or sub-screen carries the buttons.
    Create(form_, nullptr, 0);
  } else {
    static const int kTools[] = {kCmdCountLineEntry, kCmdEdit,     kToolSeparator, kCmdCancel,  kCmdSave,
                                 kToolSeparator,     kCmdFirst,    kCmdPrevious,   kCmdNext,    kCmdLast,
                                 kCmdFindKey,        kToolSeparator, kCmdPrint,    kToolSeparator};
    const ToolButtonRow menus[] = {{kCmdPrint, 0, 0, kCountPrintMenu}, {0, 0, 0, 0}};
    Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), menus);
  }
  // A form that failed to open has already asked to be closed, so its conditions are not run.
  const bool ready = form_->InitialUpdate();
  SetCentredOnFirstShow();
  // The worksheet and the posting run once the window stands, then it goes.
  if (ready && (command == kCmdCountGenerate || command == kCmdCountPost))
    QTimer::singleShot(0, form_, [form = form_] { form->RunConditions(); });
}

bool CSttakFrame::OnFrameCommand(int command) {
  switch (command) {
    case kCmdCountLineEntry:
    case kCmdLineEntryKey: form_->StartLineEntry(); return true;
    case kCmdCountTakeBack: form_->TakeBack(); return true;
    default: break;
  }
  // Every print command in the range is taken here, even in a parameter window where it does
  // nothing, so none reaches the base class.
  if (command >= kCmdFirstWorksheetPrint && command <= kCmdLastCountPrint) {
    // A report window takes its scope on screen and prints on Proceed.
    if (!form_->ParameterForm()) form_->PrintMenuCommand(command);
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}

void RegisterPhysicalCountFrames() {
  RegisterFrameFactory(kCmdCountGenerate, [] { return new CSttak1Frame; });
  RegisterFrameFactory(kCmdCountByCode, [] { return new CSttak3Frame(kCmdCountByCode); });
  RegisterFrameFactory(kCmdCountByShelf, [] { return new CSttak3Frame(kCmdCountByShelf); });
  RegisterFrameFactory(kCmdCountPost, [] { return new CSttak6Frame; });
  // The command is captured by value, because the factory runs long after this loop variable is
  // gone.
  for (int command : {kCmdCountWorksheetReport, kCmdCountCheckReport, kCmdCountReconciliation, kCmdCountPostedReport})
    RegisterFrameFactory(command, [command] { return new CSttakRFrame(command); });
}
