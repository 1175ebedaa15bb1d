// The journal-book form and its callbacks.
#include "setup/glbook_qt.h"

#include <cstring>
#include <string>

#include "base/textutil.h"
#include "data/qvdata.h"
#include "forms/subscreen_qt.h"
#include "qvtable_gljnl.h"
#include "qvtable_gltpl.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "setup/codechange_qt.h"
#include "setup/codetypes.h"
#include "setup/gltplsl_qt.h"
#include "setup/isrun_qt.h"
#include "setup/series.h"

namespace {

// Edits the journal books, which share the table ISRUN with the other number series and are told
// apart by "GL" in DOCTYP. The form opens its tables, loads the grid and hands field checks and
// record events to the callbacks by name. Each callback finds its way back to the form through the
// call and refuses when the form or table is not there. The frame owns the toolbar and passes
// Change Code and Print on to the form.
constexpr int kLayoutBooks = 7166;
constexpr int kLayoutChange = 7168;
constexpr int kCmdChangeCodeMenu = 53551;

CGlbookForm* FormOf(CallbackCall& call) { return dynamic_cast<CGlbookForm*>(call.form); }

DATA4* Books(CallbackCall& call) {
  CGlbookForm* form = FormOf(call);
  return form != nullptr ? form->currentTable : nullptr;
}


int CheckBookCode(CallbackCall& call) {
  CGlbookForm* form = FormOf(call);
  DATA4* books = Books(call);
  if (form == nullptr || books == nullptr || call.text == nullptr) return 0;
  const bool editing = form->GetMode() == 2;
  // Mode 2 is editing. A new record gets its type before its code is validated; an edited one
  // keeps what it has.
  if (!editing) f4assign(d4field(books, "DOCTYP"), "GL");
  return ValidateBookCode(&form->formDb, call.text->c_str(), editing);
}

int CheckVoucherPrefix(CallbackCall& call) {
  CGlbookForm* form = FormOf(call);
  DATA4* books = Books(call);
  if (form == nullptr || books == nullptr || call.text == nullptr) return 0;
  std::string prefix = call.text->substr(0, 2);
  // The prefix is brought to exactly two characters, so "A" is checked as "A" and a blank.
  prefix.resize(2, ' ');
  // A blank prefix is refused, and "FA" cannot be used for a journal book.
  if (IsBlank(prefix) || prefix == "FA") return 0;
  // The record number tells the check which series is being edited; 0 means none is.
  const long editing = form->GetMode() == 2 ? d4recNo(books) : 0;
  return CheckSeriesPrefix(&form->formDb, prefix.c_str(), editing);
}

// The default template: blank, one of GLTPL, or one chosen from the list.
int CheckTemplate(CallbackCall& call) {
  CGlbookForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  if (IsBlank(*call.text)) return 1;
  DATA4* templates = UseGLTPL(form->formDb);
  if (templates != nullptr) {
    // The seek needs the default order, but others use this table too, so their order is put back
    // before either way out.
    TAG4* saved = d4tagSelected(templates);
    d4tagSelect(templates, d4tagDefault(templates));
    const bool found = d4seek(templates, call.text->c_str()) == 0;
    d4tagSelect(templates, saved);
    if (found) return 1;
  }
  // An unknown code is not refused outright: the list opens, and its result decides.
  return gltplsl(call);
}

// The printed list keeps the books: ISRUN holds every series too.
int BooksOnly(void* owner) {
  // The cast is unchecked, so this filter may only serve a report whose owner is a CGlbookForm.
  auto* form = static_cast<CGlbookForm*>(owner);
  DATA4* books = form != nullptr ? form->currentTable : nullptr;
  if (books == nullptr) return x4skipRecord;
  // The field pointer leads into the record buffer, which has no terminating zero after the field,
  // hence the comparison by length.
  return std::strncmp(f4ptr(d4field(books, "DOCTYP")), "GL", 2) == 0 ? x4keep : x4skipRecord;
}

const RwtCallback kNoReportCallbacks[] = {{nullptr, nullptr}};

int CheckNewBookCode(CallbackCall& call) {
  CGlbookForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  return ValidateNewBookCode(&form->formDb, call.text->c_str());
}

int BeforeAddBook(CallbackCall& call) {
  DATA4* books = Books(call);
  if (books == nullptr) return 0;
  // Blanking comes first, as it would wipe the type and status set below.
  d4blank(books);
  f4assign(d4field(books, "DOCTYP"), "GL");
  f4assign(d4field(books, "STATUS"), "Y");
  return 1;
}

// The row being deleted: its record, whatever the table was left on.
int DeleteBook(CallbackCall& call) {
  CGlbookForm* form = FormOf(call);
  DATA4* books = Books(call);
  if (form == nullptr || books == nullptr) return -1;
  // The line holds a record number, not a position in the grid; 0 or less leaves the table where
  // it stands.
  if (call.line > 0 && d4recNo(books) != call.line) d4go(books, call.line);
  const std::string code(f4ptr(d4field(books, "DOCCOD")), 2);
  return BookDeleteRule(&form->formDb, code.c_str());
}

}  // namespace

const CallbackEntry CGlbookForm::kCallbacks[] = {
    {"v_doccod", &CheckBookCode},
    {"v_prefix", &CheckVoucherPrefix},
    {"v_doc", &CheckTemplate},
    {"v_jnltyp_x", &CheckNewBookCode},
    {"gltplsl", &gltplsl},
    {"glbook_BeforeAdd", &BeforeAddBook},
    {"glbook_Update", &glbook_Update},
    {"glbook_Delete", &DeleteBook},
    {nullptr, nullptr},
};

CGlbookForm::CGlbookForm(QWidget* parent) : CDataForm(parent) {}

bool CGlbookForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  // All four tables must open before an order is selected or the screen loaded. The first failure
  // asks for the form to be closed and stops the set-up.
  for (DATA4* (*use)(CQVData&) : {&UseGLTPL, &UseISFLD, &UseISRUN, &UseGLJNL})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  d4tagSelect(formDb.GLJNL_data, d4tag(formDb.GLJNL_data, "GLJNL4"));
  currentTable = formDb.ISRUN_data;
  // The order is chosen before the screen is loaded with "GL" at both ends of its range, which
  // keeps the other series out of the grid.
  d4tagSelect(currentTable, d4tag(currentTable, "ISRUN3"));
  if (LoadScreen("GLBOOK", kCallbacks, "GL", "GL", 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "PREFIX"));
  return true;
}

void CGlbookForm::OnPrintCommand(int) {
  auto* report =
      new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, kNoReportCallbacks);
  report->SetRecordFilter(&BooksOnly);
  PrintDocumentForm(*this, "GLBOOK", 1, &printForm_, report, "( X, 1, GLBOOK.RWT )");
}

void CGlbookForm::ChangeCode() {
  // Runs only while browsing, so no half-edited record is involved.
  if (GetMode() != 0) return;
  // The book of the row the user is on, whichever record the table was
  // left on (no grid is active while browsing).
  if (FormGrid* grid = Grid(0)) grid->GoToFocusedRecord();
  DATA4* books = currentTable;
  DATA4* params = formDb.ISFLD_data;
  if (books == nullptr || params == nullptr || d4eof(books) || d4bof(books)) return;
  const long rec = d4recNo(books);
  if (std::string(f4ptr(d4field(books, "DOCTYP")), 2) != "GL") return;
  const std::string old(f4ptr(d4field(books, "DOCCOD")), 2);
  // Both fields start with the old code; the sub-screen's new code is read back from BNKACC2, so
  // BNKACC1 still holds the old one.
  f4assign(d4field(params, "BNKACC1"), old.c_str());
  f4assign(d4field(params, "BNKACC2"), old.c_str());
  RunCodeChangeSteps(*this, "GISFIXGL", kLayoutChange, kCallbacks, [&](int allowed) {
    const std::string fresh(f4ptr(d4field(params, "BNKACC2")), 2);
    // The table is put back on the book before the change, which is given the new code but not the
    // old.
    d4go(books, rec);
    ChangeBookCodeAuthorized(&formDb, fresh.c_str(), allowed);
  });
  // Done whether or not the change ran, so the grid is reloaded from the same book.
  d4go(books, rec);
  ReloadGrid(0, 1);
}

CGlbookFrame::CGlbookFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CGlbookForm;
  form_->SetTemplateName(std::to_string(kLayoutBooks));
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast,
                               kToolSeparator, kCmdPrint, kCmdChangeCode};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CGlbookFrame::OnFrameCommand(int command) {
  if (command == kCmdChangeCode || command == kCmdChangeCodeMenu) {
    form_->ChangeCode();
    return true;
  }
  // The Print menu's entry prints the same list as the button.
  if (command == kCmdPrintFirst) {
    // The menu entry obeys the button's state, and counts as handled even when printing is
    // disabled.
    if (form_->CommandEnabled(kCmdPrint)) form_->OnPrintCommand(command);
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}
