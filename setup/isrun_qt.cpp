// The running-number form, its set-up sub-screens and their callbacks.
#include "setup/isrun_qt.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "data/tableplace.h"
#include "forms/callbacks.h"
#include "forms/findkey_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_glacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "setup/series.h"
#include "setup/setuprules.h"
#include "shell/launcher_qt.h"

namespace {

constexpr int kLayoutSeries = 7118;
constexpr int kCmdSeries = 45392;
constexpr int kStringPrefixCaption = 28535;

CDataForm* FormOf(CallbackCall& call) { return dynamic_cast<CDataForm*>(call.form); }

// A null form gives a null table, so callers that test the table alone may use the form
// afterwards.
DATA4* SeriesOf(CDataForm* form) { return form != nullptr ? UseISRUN(form->formDb) : nullptr; }


// A journal book of module (two characters) and code, read on a second
// handle so the series being entered stays in the buffer.
struct Book {
  bool found = false;
  std::string shortName, name, name2;
};
// The clone has its own position and record buffer, so the seek leaves the caller's record alone.
// An empty Book with found false comes back both for an unknown book and for a handle that could
// not be opened.
Book FindBook(CQVData* db, const std::string& module, const std::string& code) {
  Book book;
  DATA4* base = UseISRUN(*db);
  DATA4* other = base != nullptr ? d4openClone(base) : nullptr;
  if (other == nullptr) {
    // The error is cleared because a later database call would otherwise meet it; the caller just
    // sees a book that was not found.
    error4set(&db->cb4, 0);
    return book;
  }
  // Both parts are cut or padded to two characters to make the four-byte key of ISRUN3: module GL
  // with code 1 gives "GL1 ".
  std::string key = module.substr(0, 2);
  key.resize(2, ' ');
  std::string c = code.substr(0, std::min<size_t>(code.size(), 2));
  c.resize(2, ' ');
  key += c;
  d4tagSelect(other, d4tag(other, "ISRUN3"));
  if (d4seekN(other, key.c_str(), 4) == 0) {
    book.found = true;
    book.shortName = FieldBytes(d4field(other, "SHORTNAM"));
    book.name = FieldBytes(d4field(other, "POSDES"));
    book.name2 = FieldBytes(d4field(other, "POSDES2"));
  }
  d4close(other);
  // A failed lookup must not leave the database in an error state, so a negative code is reset
  // after the clone is closed.
  if (error4code(&db->cb4) < 0) error4set(&db->cb4, 0);
  return book;
}

// Puts a text into a field of the ISFLD record, where the sub-screen shows it. A missing table or
// field is passed over without a message.
void SetParam(CQVData& db, const char* field, const std::string& value) {
  DATA4* params = UseISFLD(db);
  FIELD4* f = params != nullptr ? d4field(params, field) : nullptr;
  if (f != nullptr) f4assign(f, value.c_str());
}

std::string BookName(const Book& book, int choice) {
  if (choice == 0) return book.shortName;
  return SessionLanguage() == 'E' ? book.name2 : book.name;
}

// The names the sub-screen shows beside the book, the department and the
// accounts, as the record stands when it opens.
void FillSetupNames(CQVData& db, DATA4* series) {
  const bool english = SessionLanguage() == 'E';
  const ISRUN_FLD* run = GetFldISRUN(db);
  const Book book = FindBook(&db, "GL", FieldBytes(run->jnltyp));
  // An empty text is written when the book is unknown, so the name shown for an earlier series
  // does not stay; the department and the accounts below do the same.
  SetParam(db, "LOOKTXT1", book.found ? BookName(book, 1) : std::string());
  std::string department;
  if (DATA4* codes = UseISTAB(db)) {
    // The table is shared by everything that uses this data set, so the selected tag is noted and
    // put back after the seek.
    TAG4* saved = d4tagSelected(codes);
    d4tagSelect(codes, d4tag(codes, "ISTAB1"));
    const std::string code = FieldBytes(run->depcod);
    // The key is "50" followed by the code. A blank code is not looked up and leaves the name
    // empty.
    if (!IsBlank(code) && d4seekN(codes, ("50" + code).c_str(), static_cast<int>(2 + code.size())) == 0) {
      const ISTAB_FLD* t = GetFldISTAB(db);
      department = FieldBytes(english ? t->typdes2 : t->typdes);
    }
    d4tagSelect(codes, saved);
  }
  SetParam(db, "LOOKTXT2", department);
  DATA4* accounts = UseGLACC(db);
  // Goes through the fields ACCNUM01 to ACCNUM10; an account that is blank or not on file gives an
  // empty name.
  for (int n = 1; n <= 10; ++n) {
    char field[16];
    std::snprintf(field, sizeof field, "ACCNUM%02d", n);
    const std::string account = FieldBytes(d4field(series, field));
    std::string name;
    if (accounts != nullptr && !IsBlank(account)) {
      TAG4* saved = d4tagSelected(accounts);
      d4tagSelect(accounts, d4tag(accounts, "GLACC1"));
      if (d4seek(accounts, account.c_str()) == 0) {
        const GLACC_FLD* a = GetFldGLACC(db);
        name = FieldBytes(english ? a->accnam2 : a->accnam);
      }
      d4tagSelect(accounts, saved);
    }
    char target[8];
    // The target fields end in a single character: accounts 1 to 9 go to TXT1 to TXT9, and the
    // tenth to TXTA.
    if (n == 10)
      std::snprintf(target, sizeof target, "TXTA");
    else
      std::snprintf(target, sizeof target, "TXT%d", n);
    SetParam(db, target, name);
  }
  // A failed lookup costs only a name on the screen, so its error is cleared and the sub-screen
  // can still open.
  if (error4code(&db.cb4) < 0) error4set(&db.cb4, 0);
}

// --- Field callbacks -------------------------------------------------------

int PrefixEnterable(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  DATA4* d = SeriesOf(form);
  if (d == nullptr) return 0;
  const std::string status = FieldBytes(GetFldISRUN(form->formDb)->status);
  // An empty status counts as a blank, since there is no first character to read.
  return SeriesPrefixEditable(form->GetMode() == 1, status.empty() ? ' ' : status[0]) ? 1 : 0;
}

int CheckPrefix(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  DATA4* d = SeriesOf(form);
  if (d == nullptr || call.text == nullptr) return 0;
  // While editing, the record number goes along so the check can tell the series' own row from
  // another with the same prefix; in other modes it is 0.
  const long editing = form->GetMode() == 2 ? d4recNo(d) : 0;
  return ValidateSeriesPrefix(&form->formDb, FieldBytes(GetFldISRUN(form->formDb)->doctyp).c_str(),
                              call.text->c_str(), editing);
}

int CheckNumber(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  std::string stored;
  // On a refusal the typed text stays as it is; otherwise it is replaced by the filled form that
  // FillSeriesNumber returns.
  if (FillSeriesNumber(call.text->c_str(), &stored) == 0) return 0;
  *call.text = stored;
  return 1;
}

// ACCNUMnn of the field: n, or 0.
int AccountNumber(const FieldDesc* desc) {
  if (desc == nullptr || desc->name.rfind("ACCNUM", 0) != 0) return 0;
  // ACCNUM07 gives 7. A name with nothing numeric after the prefix gives 0, the same as a field
  // that is no account.
  return std::atoi(desc->name.c_str() + 6);
}

bool FromElsewhere(CDataForm* form, const FieldDesc* desc) {
  DATA4* d = SeriesOf(form);
  const int n = AccountNumber(desc);
  // The answer depends on three things: the series' document type, the number of the account and
  // whether the company keeps perpetual stock.
  return d != nullptr && n > 0 &&
         SeriesAccountFromElsewhere(FieldBytes(GetFldISRUN(form->formDb)->doctyp).c_str(), n, Company().perpetualStock);
}

// An account the type takes from elsewhere stays blank; with the ledger
// link off anything is taken (its name shown when it is one).
int CheckAccount(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  if (FromElsewhere(form, call.desc)) {
    // Filled with blanks to the same length, so the text keeps the width it came with.
    call.text->assign(call.text->size(), ' ');
    return 1;
  }
  if (!Company().ledgerLink) {
    // The answer is left aside on purpose: with the ledger link off the lookup serves only to show
    // a name and must not refuse the entry.
    ValidateCodeWhile(call);
    return 1;
  }
  return ValidateCode(call);
}

// More than a question: an account the type takes from elsewhere is also emptied in the record and
// the screen redrawn, so an old value does not remain in a field the user cannot enter.
int AccountEnterable(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr) return 0;
  if (!FromElsewhere(form, call.desc)) return 1;
  if (call.desc->field != nullptr) f4assign(call.desc->field, "");
  form->RequestRedisplay();
  return 0;
}

int BookList(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  // kCallbacks binds this same name to BookList. The lookup is given no table, so that it finds
  // the shared list and not this function again.
  ScreenCallback list = ResolveCallback(nullptr, "isrungl_sl");
  if (form == nullptr || list == nullptr) return 0;
  // The series being entered lives in ISRUN's buffer: whatever moves the
  // table on the way (a list over the books) gives it back as it was.
  TablePlace kept(SeriesOf(form));
  return list(call);
}

// The book of a series: found among the books of the module the
// arguments begin with, else chosen from their list.
int CheckBook(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr || call.text == nullptr) return 0;
  // Only the first two characters count as the code, as in FindBook; a blank one is allowed and
  // opens no list.
  if (IsBlank(call.text->substr(0, std::min<size_t>(call.text->size(), 2)))) return 1;
  // The text in validArgs may go on after the module, as FindBook reads only its first two
  // characters.
  if (FindBook(&form->formDb, call.desc->validArgs, *call.text).found) return 1;
  return BookList(call);
}

// Arguments "module, choice, ISFLD field": the book's short name (choice
// 0) or its name in the user's language into the field.
int ShowBook(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr || call.desc == nullptr || call.text == nullptr) return 1;
  char module[8] = {};
  int choice = 0;
  char target[32] = {};
  // "GL, 1, LOOKTXT1" gives module GL, choice 1 and field LOOKTXT1. With fewer than three parts
  // nothing is shown, and the answer is still 1, as a display callback has nothing to refuse.
  if (std::sscanf(call.desc->displayArgs.c_str(), "%7[^ ,]%*[ ,]%d,%31s", module, &choice, target) < 3) return 1;
  const Book book = FindBook(&form->formDb, module, *call.text);
  SetParam(form->formDb, target, book.found ? BookName(book, choice) : std::string());
  form->RequestRedisplay();
  return 1;
}

// --- Grid events -------------------------------------------------------------

CIsrunForm* SeriesFormOf(CallbackCall& call) { return dynamic_cast<CIsrunForm*>(call.form); }

// A new series modelled on the row it was asked on, appended at once.
int BeforeAddSeries(CallbackCall& call) {
  // The whole addition is done here, so the answer is 0 on each path and the grid does not start a
  // row of its own. The steps are the refusal check, the new values in the buffer, the sub-screen,
  // the append and the return to the list.
  CIsrunForm* form = SeriesFormOf(call);
  DATA4* d = form != nullptr ? form->currentTable : nullptr;
  if (d == nullptr) return 0;
  // Noted before anything moves the table, so that a cancelled addition can go back to this row.
  const long model = d4recNo(d);
  const ISRUN_FLD* run = GetFldISRUN(form->formDb);
  if (const int refusal = SeriesAddRefusal(FieldBytes(run->doctyp).c_str(), FieldBytes(run->prefix).c_str())) {
    ShowErrorBox(refusal);
    return 0;
  }
  // Only these three fields are reset; the rest of the buffer still holds the model row's values,
  // and the new series starts from them.
  f4assign(d4field(d, "STATUS"), "Y");
  f4assign(d4field(d, "PREFIX"), "");
  f4assign(d4field(d, "DOCNUM"), "0000001");
  // The filter hides the GL rows, which are the journal books the sub-screen chooses from, so it
  // is lifted for the time of the entry and must be set again before returning.
  form->HideOtherModules(false);
  bool added = false;
  // A prefix taken meanwhile is said (1029); the entry comes back as typed.
  while (!added && RunSeriesSetup(*form, true) == 1) added = AppendSeries(&form->formDb) == 0;
  if (added) {
    form->GridRowChanged(0);
  } else if (model >= 1 && model <= d4recCount(d)) {
    d4go(d, model);
  }
  form->HideOtherModules(true);
  // The table was moved and changed behind the grid; the flag lets the form know.
  form->callbackChangedTable = 1;
  return 0;
}

// The series edited in its sub-screen and written at once, held all the
// while: a document issuing from it waits, and the counter shown is the
// one stored.
int BeforeEditSeries(CallbackCall& call) {
  CIsrunForm* form = SeriesFormOf(call);
  DATA4* d = form != nullptr ? form->currentTable : nullptr;
  if (d == nullptr) return 0;
  // A row being deleted asks too; it only goes on.
  if (form->GetGridEditState(form->activeGrid >= 0 ? form->activeGrid : 0) == 3) return 1;
  // The line is used as a record number. The table is moved only when it stands elsewhere, so a
  // buffer already on the row is not read again.
  if (call.line > 0 && d4recNo(d) != call.line) d4go(d, call.line);
  form->HideOtherModules(false);
  // A nonzero answer means the series could not be taken for editing; the sub-screen is then not
  // opened, and only the filter is put back.
  if (BeginSeriesEdit(&form->formDb) == 0) {
    const bool ok = RunSeriesSetup(*form, false) == 1;
    // Called after a cancelled sub-screen too, with ok false, to end what BeginSeriesEdit began.
    // The grid row is refreshed only when the series was accepted and written.
    if (EndSeriesEdit(&form->formDb, ok) == 0 && ok) form->GridRowChanged(1);
  }
  form->HideOtherModules(true);
  form->callbackChangedTable = 1;
  // The edit is already finished, so 0 keeps the grid from opening the row for editing itself.
  return 0;
}

int DeleteSeries(CallbackCall& call) {
  CIsrunForm* form = SeriesFormOf(call);
  DATA4* d = form != nullptr ? form->currentTable : nullptr;
  if (d == nullptr) return -1;
  // The rule below reads the record buffer, so the table has to stand on the row to be deleted
  // first.
  if (call.line > 0 && d4recNo(d) != call.line) d4go(d, call.line);
  const ISRUN_FLD* run = GetFldISRUN(form->formDb);
  const std::string status = FieldBytes(run->status);
  return SeriesDeleteRule(FieldBytes(run->doctyp).c_str(), FieldBytes(run->prefix).c_str(),
                          status.empty() ? ' ' : status[0]);
}

// Journal books, fixed-asset counters and the methods are kept elsewhere.
int SeriesOnly(void* data) {
  // The filter receives the table as its data pointer, which is why HideOtherModules passes
  // currentTable twice.
  DATA4* d = static_cast<DATA4*>(data);
  const std::string type = FieldBytes(d4field(d, "DOCTYP"));
  for (const char* other : {"GL", "AF", "FA", "AJ", "ZR", "ZP"})
    if (type == other) return x4skipRecord;
  return x4keep;
}

}  // namespace

// Serves the grid screen and the sub-screen alike, since RunSeriesSetup passes the same table
// whichever form calls it. The null pair ends it.
const CallbackEntry CIsrunForm::kCallbacks[] = {
    {"f_prefix", &PrefixEnterable},
    {"v_prefix", &CheckPrefix},
    {"fill_zero", &CheckNumber},
    {"acc_valid", &CheckAccount},
    {"wg_isrun", &ShowBook},
    {"vg_isrun", &CheckBook},
    {"frun_clr", &AccountEnterable},
    {"isrungl_sl", &BookList},
    {"isrun_BeforeAdd", &BeforeAddSeries},
    {"isrun_BeforeEdit", &BeforeEditSeries},
    {"isrun_Delete", &DeleteSeries},
    {nullptr, nullptr},
};

// The single way into the set-up sub-screen, for the grid events here and for glbook_Update. It
// works on the record in ISRUN's buffer and writes nothing to the file itself; the answer is 1
// when the user accepts and 0 for a cancel, a missing screen or a table that fails to open.
int RunSeriesSetup(CDataForm& form, bool add) {
  DATA4* d = SeriesOf(&form);
  if (d == nullptr || UseISFLD(form.formDb) == nullptr) {
    error4set(&form.formDb.cb4, 0);
    return 0;
  }
  const ISRUN_FLD* run = GetFldISRUN(form.formDb);
  const SeriesScreen screen = SeriesSetupScreen(FieldBytes(run->doctyp).c_str(), FieldBytes(run->prefix).c_str());
  if (!std::filesystem::exists(MakeLanguagePath(screen.file))) {
    ShowErrorBox(kMsgSubScreenMissing);
    return 0;
  }
  // Cleared before the names are looked up, so that no name is shown beside an account that has
  // just been dropped.
  ClearSeriesAccountsFromElsewhere(d, Company().perpetualStock);
  FillSetupNames(form.formDb, d);
  form.checksEnabled = 1;
  return RunSubScreen(form, screen.file, screen.layout, nullptr, add ? 1 : 0, CIsrunForm::kCallbacks, nullptr, 0) == 1
             ? 1
             : 0;
}

int glbook_Update(CallbackCall& call) {
  CDataForm* form = FormOf(call);
  if (form == nullptr) return -1;
  // Translates the answers: 1 from the sub-screen becomes 0 for the caller, and a cancel or
  // failure becomes -1.
  return RunSeriesSetup(*form, form->GetMode() == 1) == 1 ? 0 : -1;
}

CIsrunForm::CIsrunForm(QWidget* parent) : CDataForm(parent) {}

CIsrunForm::~CIsrunForm() {
  // The filter keeps a pointer to the table, so it is taken off before the form and its data go.
  if (DATA4* d = formDb.ISRUN_data) ClearDbfFilter(d);
}

bool CIsrunForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISTAB, &UseISFLD, &UseGLACC, &UseISRUN})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  currentTable = formDb.ISRUN_data;
  d4tagSelect(currentTable, d4tag(currentTable, "ISRUN1"));
  // Set before the screen is loaded, so the grid's first filling already leaves out the rows of
  // other modules.
  HideOtherModules(true);
  if (LoadScreen("ISRUN", kCallbacks, nullptr, nullptr, 1, 1) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(d4field(currentTable, "PREFIX"));
  return true;
}

void CIsrunForm::HideOtherModules(bool hide) {
  // Without a table there is nothing to filter, so a call before InitialUpdate has opened it does
  // no harm.
  if (currentTable == nullptr) return;
  if (hide)
    SetDbfFilter(currentTable, &SeriesOnly, currentTable);
  else
    ClearDbfFilter(currentTable);
}

void CIsrunForm::Search() {
  // The search goes through tag ISRUN2, although the list itself is ordered by ISRUN1.
  const std::string search = "sn2, ISRUN2, 2, 1, " + LoadResourceString(kStringPrefixCaption) + ", !!, 0, 0";
  FindRecordByKey(*this, search.c_str(), nullptr);
}

CIsrunFrame::CIsrunFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CIsrunForm;
  form_->SetTemplateName(std::to_string(kLayoutSeries));
  static const int kTools[] = {kCmdAdd,  kCmdEdit,     kCmdDelete, kToolSeparator, kCmdCancel, kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast,
                               kToolSeparator, kCmdFindKey};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]));
  form_->InitialUpdate();
}

bool CIsrunFrame::OnFrameCommand(int command) {
  if (command == kCmdFindKey) {
    form_->Search();
    return true;
  }
  return CModuleFrame::OnFrameCommand(command);
}

void RegisterSeriesSetupFrame() {
  RegisterFrameFactory(kCmdSeries, [] { return new CIsrunFrame; });
}
