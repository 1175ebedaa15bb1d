// The stock document form, its lines grid and its four frames.
#include "stock/sttrn_qt.h"

#include <QAbstractButton>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "forms/findkey_qt.h"
#include "forms/questions_qt.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "ledger/docappend.h"
#include "ledger/journal.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_gljnl.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stmin.h"
#include "qvtable_stpri.h"
#include "qvtable_sttrn.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "report/scopecallbacks.h"
#include "shell/launcher.h"
#include "shell/launcher_qt.h"
#include "shell/mainframe_qt.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"
#include "stock/cardrecord.h"
#include "stock/linecells.h"
#include "stock/recalc.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"
#include "stock/stockpost.h"
#include "stock/quickadd_qt.h"

namespace {

// Sent to the main frame by OpenJournalEntry once the voucher to show has been prepared.
constexpr int kCmdJournalEntryView = 45570;
constexpr int kCmdRemark = 53518;
constexpr int kMsgAskCancelStockDocument = 617;
constexpr int kLogDeleteAuthorised = 563;

// Screen, document type and layout of each command.
struct DocKind {
  int command;
  // The kind of stock document: it becomes the posting's kind, the header's POSOPR and the digit
  // of the screen name, so '6' gives "STTRN6".
  char digit;
  // The first two characters of the document numbers when the menu names no type of its own. It
  // also tells a count ("TK") from a quantity adjustment ("JU"), which share digit, layout and
  // print menu.
  const char* docType;
  // Used as the template name, turned into text.
  int layout;
  const char* remark;
  int printMenu;
  int firstPrint;  // the print menu's "Form 1"
};
// The first row doubles as the fallback of KindOf, so the order matters there.
constexpr DocKind kKinds[] = {
    {kCmdStockIssue, '6', "OU", 4904, "A1", 4009, 44127},     {kCmdStockTransfer, '4', "RL", 4908, "A2", 4007, 44111},
    {kCmdStockQtyAdjust, '8', "JU", 4906, "A3", 4010, 44136}, {kCmdStockCountAdjust, '8', "TK", 4906, "A3", 4010, 44136},
    {kCmdStockCostAdjust, '5', "CA", 4909, "A4", 4008, 44120},
};
constexpr int kCmdPrintForm1 = 53592;
constexpr int kStringSearchCaption = 28500;
// The span of print commands PrintStockDocument accepts. Each firstPrint of kKinds must lie inside
// it, or the plain print command would do nothing for that kind.
constexpr int kCmdPrintItemFirst = 44111;
constexpr int kCmdPrintItemLast = 44144;
// The print directive with the document's key: the forms' strings name
// none, and the document shown is printed by its number. A form without a
// shipped template names none ("-").
std::string WithDocumentKey(const std::string& spec) {
  // Without a complete pair of brackets the text goes back as it came. The caller then looks for a
  // '(' itself and gives up when there is none.
  const size_t open = spec.find('(');
  const size_t close = open == std::string::npos ? std::string::npos : spec.find(')', open);
  if (close == std::string::npos) return spec;
  std::vector<std::string> words;
  std::string word;
  for (char c : spec.substr(open + 1, close - open - 1)) {
    // Commas and blanks both end a word, and empty words are dropped, so "( X , - )" and "(X,-)"
    // give the same two words.
    if (c == ',' || c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  // Four words or more already fill the key's place, and a first word other than X or P is no
  // directive this can complete; both stay as they are.
  if (words.empty() || words.size() >= 4 || (words[0] != "X" && words[0] != "P")) return spec;
  while (words.size() < 3) words.push_back("-");
  // The key has to be the fourth word, hence the padding with "-" before it. "( X )" becomes "( X,
  // -, -, DOCNUM )", and "(P, A)" becomes "( P, A, -, DOCNUM )".
  words.push_back("DOCNUM");
  std::string out = "(";
  for (size_t i = 0; i < words.size(); ++i) out += (i == 0 ? " " : ", ") + words[i];
  return out + " )";
}

// Finds the row by a plain search. An unknown command gets the first row, the stock issue, so the
// result can be used without a test.
const DocKind& KindOf(int command) {
  for (const DocKind& k : kKinds)
    if (k.command == command) return k;
  return kKinds[0];
}

// Null when the call comes from another kind of form; the callbacks below test for that before
// they touch the posting.
CSttrnForm* FormOf(CallbackCall& call) { return dynamic_cast<CSttrnForm*>(call.form); }

// Only the transfer-out lines of a one-step transfer are its rows; the
// twins at the destination go with them.
int TransferLineFilter(void* data) {
  CSttrnForm* form = static_cast<CSttrnForm*>(data);
  CQVData& db = form->formDb;
  // The lines are matched with the header record current at this moment, so the filter follows the
  // document shown. A two-step transfer keeps every line of its document, a one-step transfer
  // those with POSOPR "4".
  STCRD_FLD* line = GetFldSTCRD(db);
  if (FieldBytes(line->docnum) != FieldBytes(GetFldSTTRN(db)->docnum)) return x4skipRecord;
  if (form->TwoStep()) return x4keep;
  return FieldBytes(line->posopr) == "4" ? x4keep : x4skipRecord;
}

// --- Header callbacks --------------------------------------------------------

int DocNumber(CallbackCall& call) {
  CSttrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  char number[13] = {};
  std::string text = *call.text;
  // The check works on a fixed buffer of 12 characters and a closing zero, so the typed text is
  // padded or cut to 12 first: "OU12" gets eight blanks.
  text.resize(12, ' ');
  std::memcpy(number, text.data(), 12);
  const DocNumberField field{"STTRN1, 1", form->GetMode(), form->currentTable};
  const int ok = ValidateDocNumber(number, field, form->DocType().c_str());
  // The number goes back to the screen when the check passed with 1; on any other result the typed
  // text stays as it was.
  if (ok == 1) *call.text = std::string(number, 12);
  return ok;
}

// v_loccod2, on both ends of a transfer: a location of the code table, and
// not the one at the other end. A code no list knows would move the goods
// into a location record of its own.
int TransferLocation(CallbackCall& call) {
  CSttrnForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr || call.desc == nullptr) return 0;
  std::string typed = *call.text;
  // Padded to the four characters of a location, so that the comparison with the header's fields
  // further down is one of equal lengths.
  typed.resize(4, ' ');
  if (IsBlank(typed)) {
    ShowErrorBox(kMsgLocationBlank, "", "");
    return 0;
  }
  // The locations are type "21" of the code table, whatever the screen says.
  if (call.desc->validArgs.empty()) call.desc->validArgs = "21";
  // The table check is looked up by name and run on the same call, so it sees the type "21" set
  // above. When the name can't be resolved the location is refused, not let through.
  ScreenCallback codeCheck = ResolveCallback(nullptr, "v_tab");
  if (codeCheck == nullptr || codeCheck(call) == 0) return 0;
  // Read again after the table check, which was given the same text to work on.
  typed = *call.text;
  typed.resize(4, ' ');
  // PEOPLE holds the destination and LOCCOD the source. Typing "02" into PEOPLE is compared with
  // LOCCOD, and typing into LOCCOD with PEOPLE; this keeps the two ends apart whichever is filled
  // in last.
  const bool destination = call.desc->field != nullptr && std::strcmp(f4name(call.desc->field), "PEOPLE") == 0;
  STTRN_FLD* document = GetFldSTTRN(form->formDb);
  if (typed == FieldBytes(destination ? document->loccod : document->people)) {
    ShowErrorBox(kMsgSameLocation);
    return 0;
  }
  return 1;
}

// --- Line callbacks ------------------------------------------------------------

int LineBeforeAdd(CallbackCall& call) {
  // The company setting is passed on because the posting code, not the grid, readies the new line.
  CSttrnForm* form = FormOf(call);
  if (form == nullptr) return 0;
  return StartStockDocumentLine(form->Posting(), Company().lineDescriptionsEditable);
}
int LineAdd(CallbackCall& call) {
  // The grid's add, edit and delete callbacks answer 1 or -1 and nothing between: any result of
  // the posting other than 1 counts as a refusal, and so does a call without this form.
  CSttrnForm* form = FormOf(call);
  return form != nullptr && AddStockDocumentLine(form->Posting()) == 1 ? 1 : -1;
}
int LineBeforeEdit(CallbackCall& call) {
  // Runs before LineEdit and works on the same posting record, so the two must stay a pair: the
  // line has to be remembered while it still holds its old figures.
  CSttrnForm* form = FormOf(call);
  return form != nullptr ? RememberStockDocumentLine(form->Posting()) : 0;
}
int LineEdit(CallbackCall& call) {
  CSttrnForm* form = FormOf(call);
  return form != nullptr && ChangeStockDocumentLine(form->Posting()) == 1 ? 1 : -1;
}
int LineDelete(CallbackCall& call) {
  CSttrnForm* form = FormOf(call);
  return form != nullptr && RemoveStockDocumentLine(form->Posting()) == 1 ? 1 : -1;
}
// item_HotKey: F7 on a line edits its remarks.
int LineHotKey(CallbackCall& call) {
  // The grid is active here, so Remark takes its line branch and not the document's remarks.
  CSttrnForm* form = FormOf(call);
  if (form != nullptr && form->lastKey == kVkF7) form->Remark();
  return 0;
}
int LineEsc(CallbackCall& call) {
  // Ends the line entry. The header fields were locked by StartLineEntry and are opened again
  // here; without that the header would stay closed after the grid is left.
  CSttrnForm* form = FormOf(call);
  if (form == nullptr) return 1;
  EndStockDocumentLines(form->Posting());
  form->SetFieldsEditable(1);
  return 1;
}

// The owner comes back as a bare pointer and must have been handed over as a CDataForm. The second
// cast then gives null for any other form.
CSttrnForm* OwnerForm(void* owner) { return dynamic_cast<CSttrnForm*>(static_cast<CDataForm*>(owner)); }
// Only the documents of the window's type print.
int StockDocumentTypeFilter(void* owner) {
  // Compares the first two characters of the number with the window's type: in an "OU" window a
  // number starting "JU" is skipped. Without a form nothing is filtered out.
  CSttrnForm* form = OwnerForm(owner);
  if (form == nullptr) return x4keep;
  return FieldBytes(GetFldSTTRN(form->formDb)->docnum).compare(0, 2, form->DocType()) == 0 ? x4keep : x4skipRecord;
}
int DocumentBeforePrint(CRwtReport*, void* owner) {
  // Without the form there is no record to lock or right to check, so -1 refuses the print.
  CSttrnForm* form = OwnerForm(owner);
  return form != nullptr ? form->BeforeStockDocumentPrint() : -1;
}
void DocumentAfterPrint(CRwtReport* report, void* owner) {
  if (CSttrnForm* form = OwnerForm(owner))
    form->AfterStockDocumentPrint(report->GetBeforePrintResult(), report->GetRunDate(), report->GetRunTime());
}

}  // namespace

// The names are those the screen definitions call by. FormCallbacks copies the rows up to the null
// name, so that row has to stay last.
const CallbackEntry CSttrnForm::kCallbacks[] = {
    {"vST_docnum", &DocNumber},
    {"v_loccod2", &TransferLocation},
    {"item_BeforeAdd", &LineBeforeAdd},
    {"item_Add", &LineAdd},
    {"item_BeforeEdit", &LineBeforeEdit},
    {"item_Edit", &LineEdit},
    {"item_Delete", &LineDelete},
    {"item_Esc", &LineEsc},
    {"item_HotKey", &LineHotKey},
    {nullptr, nullptr},
};

// A count adjustment is kept as a quantity adjustment in command_, and "TK" in docType_ is what
// still tells them apart; later lookups of the kind test both. The menu's document type replaces
// the default for every command but the count, whose documents stay "TK".
CSttrnForm::CSttrnForm(int command, QWidget* parent)
    : CDataForm(parent), command_(command == kCmdStockCountAdjust ? kCmdStockQtyAdjust : command) {
  const DocKind& kind = KindOf(command);
  docType_ = kind.docType;
  if (command != kCmdStockCountAdjust) {
    const char* menuType = GetMenuDocType();
    if (menuType != nullptr && menuType[0] != '\0') docType_ = std::string(menuType, 2);
  }
  posting_.kind = kind.digit;
}

// Makes the number series of this document type the current ISRUN record. The methods that read
// ISRUN fields call this first, because the fields are those of whatever record is current.
bool CSttrnForm::SeekSeries() { return SeekRunningNumber(&formDb, docType_.c_str(), nullptr) == 0; }

bool CSttrnForm::InitialUpdate() {
  formDb.moduleCode = "STTRN";
  if (!FirstUpdate()) return false;
  db = &formDb;
  // Every table is opened before anything else uses it. The first one that fails, or leaves an
  // error in the database, asks for the window to be closed and ends the start.
  for (DATA4* (*use)(CQVData&) : {&UseAPMAS, &UseARMAS, &UseISACC, &UseISTAB, &UseSTMAS, &UseSTBOM, &UseARTRN,
                                  &UseARTRNRM, &UseAPTRN, &UseSTLOC, &UseSTCRD, &UseGLACC, &UseGLJNL, &UseSTPRI,
                                  &UseSTMIN, &UseISFLD, &UseISRUN, &UseSTTRN})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  OpenStockClones(&formDb);
  posting_.db = &formDb;
  LoadRunningNumberSettings(docType_.c_str(), &formDb, &settings_);
  SetTitleText(docType_, settings_.description);
  // Two-step is a matter of the number series, not of the command: a transfer whose series has "Y"
  // in RESERVE1. It has to be known before the screen name is put together and the lines are
  // filtered.
  posting_.twoStep = posting_.kind == '4' && SeekSeries() && FieldBytes(GetFldISRUN(formDb)->reserve1) == "Y";
  // The name grows by suffixes: "STTRN5L" for a cost adjustment with costs by location, "STTRN4XF"
  // for a two-step transfer, plain "STTRN6" for an issue.
  screen_ = std::string("STTRN") + posting_.kind;
  if (posting_.kind == '5' && Company().costByLocation) screen_ += "L";
  if (posting_.twoStep) screen_ += "XF";
  currentTable = formDb.STTRN_data;
  d4tagSelect(currentTable, d4tag(currentTable, "STTRN1"));
  // Ties each line to its item record by the item code, so that the item's fields can be shown
  // beside the line.
  AddDbfRelation(formDb.STCRD_data, "STKCOD", formDb.STMAS_data, d4tag(formDb.STMAS_data, "STMAS1"));
  // Transfers need the filter because a one-step transfer has two card lines for each row shown.
  // It reads this form, which therefore has to outlive the filter.
  if (posting_.kind == '4') SetDbfFilter(formDb.STCRD_data, &TransferLineFilter, this);
  SetTemplateName(std::to_string(KindOf(command_ == kCmdStockQtyAdjust && docType_ == "TK" ? kCmdStockCountAdjust
                                                                                           : command_)
                                     .layout));
  // Tab out of the header's last field goes on into the lines, saving the
  // header first, as F9 does.
  setProperty("tabIntoLines", true);
  // The last two arguments bound the documents shown by number: from "OU" to "OU" followed by
  // 0xF9, which sorts behind the digits and letters that follow the type.
  if (LoadScreen(screen_, FormCallbacks(), docType_.c_str(), (docType_ + "\xF9").c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  setProperty("linesGrid", 0);
  SetKeyField(d4field(currentTable, "DOCNUM"));
  // The receipt button of the transfer layout belongs to the two-step mode.
  if (auto* button = qobject_cast<QAbstractButton*>(FindTemplateControl(this, kCmdConfirmTransferReceipt))) {
    button->setVisible(posting_.twoStep);
    connect(button, &QAbstractButton::clicked, this, [this] {
      setFocus();
      ConfirmReceipt();
    });
    // The button's state is worked out again whenever the form's command states change, and once
    // now, since no signal may have come yet. Naming the button as receiver ends the connection
    // with it.
    auto follow = [this, button] { button->setEnabled(ReceiptConfirmable()); };
    connect(this, &CDataForm::commandStatesChanged, button, follow);
    follow();
  }
  return true;
}

// Whether the shown record can be confirmed: browsing, not cancelled, not approved and still with
// POSOPR '4'. Either the add or the edit right will do until the document is printed; after that
// it takes the edit right, so a user with add alone and a print count of 1 gets false.
bool CSttrnForm::ReceiptConfirmable() const {
  if (!posting_.twoStep || GetMode() != 0 || IsNoRecord() || currentTable == nullptr) return false;
  const bool edit = rights[kRightEdit] != 0;
  // The accessors want the database writable; this only reads the shown record.
  const auto* document = static_cast<const STTRN_FLD*>(currentTable->pFld);
  return FieldBytes(document->posopr) == "4" && FieldBytes(document->docstat) != "C" &&
         (rights[kRightAdd] != 0 || edit) && (f4double(document->prncnt) == 0 || edit) &&
         IsBlank(FieldBytes(document->approve));
}

// The form's own callbacks, then the cells of its lines.
const CallbackEntry* CSttrnForm::FormCallbacks() {
  // Built once, at the first call, and shared by all windows of this class. The vector isn't
  // changed afterwards, so the pointer handed out stays good. Each loop stops before its own
  // table's null row, which is why one is added at the end.
  static std::vector<CallbackEntry> table = [] {
    std::vector<CallbackEntry> all;
    for (const CallbackEntry* e = kCallbacks; e->name != nullptr; ++e) all.push_back(*e);
    for (const CallbackEntry* e = kStockDocumentCellCallbacks; e->name != nullptr; ++e) all.push_back(*e);
    for (const CallbackEntry* e = kStockLineCallbacks; e->name != nullptr; ++e) all.push_back(*e);
    for (const CallbackEntry* e = kStockQuickAddCallbacks; e->name != nullptr; ++e) all.push_back(*e);
    all.push_back({nullptr, nullptr});
    return all;
  }();
  return table.data();
}

int CSttrnForm::RunUnitSubScreen() {
  // The sub-screen is told whether a grid row is being edited. Its result is narrowed to 1 or 0,
  // so a failure reads like a cancelled entry.
  return RunSubScreen(*this, "GTQU", kStockUnitSubScreenDialog, nullptr, GetGridEditState(0) == 1 ? 1 : 0, nullptr,
                      nullptr, 0) == 1
             ? 1
             : 0;
}

int CSttrnForm::BeforeAdd() {
  if (posting_.twoStep) {
    ShowErrorBox(kMsgTwoStepNoAdd);
    return 0;
  }
  DATA4* d = currentTable;
  // The whole record is blanked before the defaults go in, or the fields not set below would keep
  // the values of the document shown last.
  d4blank(d);
  STTRN_FLD* t = GetFldSTTRN(formDb);
  f4assignChar(t->posopr, posting_.kind);
  // A provisional number made of the type and the new-number mark; OnAdd passes this field on when
  // the header is appended.
  f4assign(t->docnum, (docType_ + kNewDocNumber).c_str());
  f4assign(t->docdat, WorkingDate());
  // The series supplies both accounts, the department and the location. A blank location becomes
  // "01", and without a series just that location is set.
  if (SeekSeries()) {
    ISRUN_FLD* series = GetFldISRUN(formDb);
    f4assign(t->accnumdr, FieldBytes(series->accnum01).c_str());
    f4assign(t->accnumcr, FieldBytes(series->accnum02).c_str());
    f4assign(t->depcod, FieldBytes(series->depcod).c_str());
    const std::string location = FieldBytes(series->loccod);
    f4assign(t->loccod, IsBlank(location) ? "01" : location.c_str());
  } else {
    f4assign(t->loccod, "01");
  }
  f4assignChar(t->docstat, 'N');
  posting_.linesChanged = false;
  return 1;
}

int CSttrnForm::BeforeEdit() {
  // The record is read again so that the checks judge what is on file now, not what was on the
  // screen when another window changed it.
  RereadRecord();
  return CheckStockDocumentEditable();
}

// The checks shared by editing and cancelling; mode 3 means cancelling. The order matters: date
// and status come before the voucher, and the department is remembered after the last refusal.
int CSttrnForm::CheckStockDocumentEditable() {
  STTRN_FLD* t = GetFldSTTRN(formDb);
  if (CheckFieldDateInPeriod(t->docdat) != 1) return 0;
  const char status = f4ptr(t->docstat)[0];
  if (status == 'C' && GetMode() != 3) {
    ShowErrorBox(kMsgStockDocumentCancelled);
    return 0;
  }
  // Transfers skip the voucher check. For the others the journal is unlocked right after it,
  // whatever it found. In audit mode a -3 stops a cancel too, while other results stop an edit but
  // let a cancel go on.
  if (Company().ledgerLink && posting_.kind != '4') {
    const int rc = CheckVoucherFree(&formDb, FieldBytes(GetFldSTTRN(formDb)->docnum).c_str());
    UnlockJournal(&formDb);
    if (rc == -3 && AuditMode()) return 0;
    if (rc != 0 && GetMode() != 3 && status != 'C') return 0;
  }
  // Puts the authorising user back to the one logged in, so that an authorisation given for an
  // earlier document doesn't carry over to this one.
  SetAuthorizingUser(SessionUserId());
  if (!IsBlank(FieldBytes(GetFldSTTRN(formDb)->approve))) {
    ShowErrorBox(kMsgStockDocumentApproved);
    return 0;
  }
  // POSOPR turns from '4' to '1' when a receipt is confirmed; from then on the two-step document
  // is closed to changes.
  if (posting_.twoStep && f4ptr(t->posopr)[0] == '1') {
    ShowErrorBox(kMsgTwoStepConfirmed);
    return 0;
  }
  // Kept for OnEdit, which compares it with the saved department to decide whether the lines have
  // to follow.
  departmentAtEdit_ = FieldBytes(GetFldSTTRN(formDb)->depcod);
  posting_.linesChanged = false;
  return 1;
}

int CSttrnForm::OnAdd() {
  STTRN_FLD* t = GetFldSTTRN(formDb);
  // The user stamp goes into the buffer before the header is appended, so that it is written with
  // it.
  StampSttrnUser(&formDb);
  if (AppendDocumentHeader(&formDb, currentTable, t->docnum, "STTRN1", docType_.c_str()) != 1) return kOpRefused;
  // Straight into the lines of the new document once the save is done,
  // whether the save came from F9 or from Tab into the grid: the form goes
  // back to browse first, and the line entry takes it from there.
  if (Grid(activeGrid) != nullptr) activeGrid = -1;
  // A zero timer runs the call after the current event is finished. With the form as its context
  // it is dropped if the form is closed in between.
  QTimer::singleShot(0, this, [this] { StartLineEntry(true); });
  return kOpDone;
}

int CSttrnForm::OnEdit() {
  STTRN_FLD* t = GetFldSTTRN(formDb);
  f4assignChar(t->docstat, 'N');
  StampSttrnUser(&formDb);
  // An unchanged department takes the short way: the journal is released and the ordinary save of
  // the form writes the header. A changed one is written by the posting code, and kOpDone or
  // kOpRefused tells the form not to save again.
  if (FieldBytes(GetFldSTTRN(formDb)->depcod) != departmentAtEdit_) {
    // The lines and the voucher follow the department, in the same save.
    SeekSeries();
    return ChangeStockDocumentDepartment(posting_) == 1 ? kOpDone : kOpRefused;
  }
  UnlockJournal(&formDb);
  return kOpDefault;
}

int CSttrnForm::BeforeDelete() { return CancelledForDelete(*this) ? 1 : 0; }

int CSttrnForm::OnDelete() {
  // Only a cancelled document, with the delete right at level 9 or a
  // supervisor's authorisation.
  const int right = CheckDeleteCancelledRight(*this);
  if (right < 1) return kOpRefused;
  // Taken before the deletion, because afterwards the record can't supply the number for the
  // activity log.
  const std::string number = FieldBytes(GetFldSTTRN(formDb)->docnum);
  if (DeleteCancelledStockDocument(&formDb) != 1) return kOpRefused;
  // Logged when the permission came as 2 and the user's own delete right is below 2.
  if (right == 2 && rights[kRightDelete] < 2)
    WriteActivityLogKey(&formDb, kLogDeleteAuthorised, number.c_str(), TrimmedRight(number).c_str());
  // Leaves the window on the next document, or on the last one when the deleted document was at
  // the end.
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

void CSttrnForm::OnEsc() { SetFieldsEditable(1); }

void CSttrnForm::StartLineEntry(bool afterAdd) {
  if (GetMode() != 0 || IsNoRecord()) return;
  // With the ledger linked and audit mode on, a voucher in status 'P' closes the lines as well as
  // the header.
  if (Company().ledgerLink && AuditMode() &&
      GetVoucherStatus(&formDb, FieldBytes(GetFldSTTRN(formDb)->docnum).c_str()) == 'P') {
    ShowErrorBox(kMsgVoucherPostedProtected);
    return;
  }
  SeekSeries();
  BeginGridEdit(0, 1);
  // The grid may refuse to open. The header is locked after this test, so that a refusal doesn't
  // leave the form with neither part open for typing.
  if (activeGrid != 0) return;
  SetFieldsEditable(0);
  // A document just numbered has no line yet: its first one is open for
  // typing, as in the sales documents.
  if (afterAdd && Grid(0) != nullptr) {
    Grid(0)->Window()->setFocus();
    Grid(0)->StartRow(1);
  }
}

void CSttrnForm::CancelDocument() {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (CheckCancelDocRight() < 1) return;
  // Mode 3 has to be set before BeforeEdit, which then judges the document for cancelling instead
  // of editing.
  SetMode(3);
  // The question answers 1 for OK.
  const bool allowed = BeforeEdit() == 1 && AskMessageDefault(kMsgAskCancelStockDocument, true) == 1;
  // The cancel right is asked for after the user has agreed; -1 stands for a refusal earlier on.
  // Browse mode is restored before this result is looked at, so no way out leaves the form in mode
  // 3.
  const int level = allowed ? CheckCancelRight(*this) : -1;
  SetMode(0);
  if (level < 1 || !SeekSeries()) return;
  CancelStockDocument(posting_, level);
  RereadRecord();
  ShowRecord();
}

void CSttrnForm::Repost() {
  // The command is cleared as a writing command before anything is read, and logged further down
  // once the repost has run. A date outside the open period, an unconfirmed posting or a missing
  // series ends it without either.
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdStockRepost)) return;
  RereadRecord();
  if (CheckFieldDateInPeriod(GetFldSTTRN(formDb)->docdat) != 1) return;
  if (ConfirmGlPosting(*this) != 1) return;
  if (!SeekSeries()) return;
  RepostStockDocument(posting_);
  LogWritingCommand(kCmdStockRepost);
  RereadRecord();
  ShowRecord();
}

// Tests twice: ReceiptConfirmable on the record as shown, then status and POSOPR again on the
// record just read.
void CSttrnForm::ConfirmReceipt() {
  if (!ReceiptConfirmable()) return;
  RereadRecord();
  STTRN_FLD* t = GetFldSTTRN(formDb);
  // Another window may have confirmed or cancelled it since it was shown.
  if (f4ptr(t->docstat)[0] == 'C') {
    ShowErrorBox(kMsgStockDocumentCancelled);
    ShowRecord();
    return;
  }
  if (f4ptr(t->posopr)[0] != '4') {
    ShowErrorBox(kMsgTwoStepConfirmed);
    ShowRecord();
    return;
  }
  // The header stays locked for the whole confirmation and is released before the record is read
  // and shown again. The error message comes last, so the user sees it over the current state of
  // the document.
  if (LockRecord(currentTable, 0) != 0) return;
  const int confirmed = ConfirmTransferReceipt(posting_);
  d4unlock(currentTable);
  RereadRecord();
  ShowRecord();
  UpdateToolbar();
  if (confirmed != 1)
    ShowErrorBox(kMsgReceiptNotConfirmed, TrimmedRight(FieldBytes(GetFldSTTRN(formDb)->docnum)).c_str());
}

void CSttrnForm::OpenJournalEntry() {
  // Nothing opens when this type doesn't post to the ledger or has no series, since the journal
  // book is read from the series.
  if (GetMode() != 0 || IsNoRecord() || settings_.postsToLedger == 0 || !SeekSeries()) return;
  const std::string book = FieldBytes(GetFldISRUN(formDb)->jnltyp).substr(0, 2);
  // The voucher has to be prepared before the main frame gets the command that opens the entry
  // window.
  PrepareVoucherView(&formDb, book.c_str(), FieldBytes(GetFldSTTRN(formDb)->docnum).c_str());
  if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(kCmdJournalEntryView);
}

void CSttrnForm::Remark() {
  if (GetMode() == 1 || GetMode() == 3) return;
  // With the lines active the remarks belong to the line, keyed by document and line number
  // together; a row still being edited is left alone. Otherwise they are the document's.
  if (activeGrid == 0) {
    // A line's own remarks, by its document and line number.
    if (GetGridEditState(0) == 1) return;
    EditRemarks(*this, FieldBytes(GetFldSTCRD(formDb)->docnum) + FieldBytes(GetFldSTCRD(formDb)->seqnum), 15);
    return;
  }
  if (IsNoRecord()) return;
  const DocKind& kind = KindOf(command_ == kCmdStockQtyAdjust && docType_ == "TK" ? kCmdStockCountAdjust : command_);
  // A printed document's remarks are the edit right's only.
  if (f4double(GetFldSTTRN(formDb)->prncnt) > 0 && rights[kRightEdit] == 0) return;
  STTRN_FLD* document = GetFldSTTRN(formDb);
  EditDocRemarks(*this, FieldBytes(document->docnum), kind.remark, FieldBytes(document->approve));
}

void CSttrnForm::Search() {
  if (GetMode() != 0) return;
  const std::string caption = SplitCommandText(LoadResourceString(kStringSearchCaption)).prompt;
  char description[96];
  // Builds the search description around the type, for example "OU, STTRN1, 12, 2, ...". A long
  // caption is cut at the buffer's end.
  std::snprintf(description, sizeof description, "%.2s, STTRN1, 12, 2, %s, @@", docType_.c_str(), caption.c_str());
  FindRecordByKey(*this, description, docType_.c_str());
}

char CSttrnForm::ReprintLevel() {
  // A blank stands for no level when the type has no series.
  return SeekSeries() ? FieldBytes(GetFldISRUN(formDb)->reprn_lev)[0] : ' ';
}

int CSttrnForm::BeforeStockDocumentPrint() {
  DATA4* docs = formDb.STTRN_data;
  const long rec = d4recNo(docs);
  // The lock taken here stays when the print may go on, and PrintStockDocument releases it in the
  // end. Each refusal after this point must release it itself.
  if (LockRecord(docs, 0) != 0) return -1;
  // Returns to the noted record after locking, so that the status is tested under the lock.
  d4go(docs, rec);
  if (f4ptr(GetFldSTTRN(formDb)->docstat)[0] == 'I') {
    ShowErrorBox(kMsgStockDocumentNotPrintable);
    d4unlock(docs);
    return -1;
  }
  SeekSeries();
  const int right = CheckDocumentPrint(nullptr, *this, TrimmedRight(FieldBytes(GetFldSTTRN(formDb)->docnum)).c_str());
  if (right == -1) d4unlock(docs);
  return right;
}

void CSttrnForm::AfterStockDocumentPrint(int beforeResult, const char* runDate, const char* runTime) {
  DATA4* docs = formDb.STTRN_data;
  const long rec = d4recNo(docs);
  RecordStockDocumentPrint(&formDb, ReprintLevel(), beforeResult, runDate, runTime);
  // Recording the print may move the table. The position is put back if the record number is still
  // within the file.
  if (rec > 0 && rec <= d4recCount(docs)) d4go(docs, rec);
}

void CSttrnForm::PrintStockDocument(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  const DocKind& kind = KindOf(command_ == kCmdStockQtyAdjust && docType_ == "TK" ? kCmdStockCountAdjust : command_);
  // The plain print command and "Form 1" both mean the kind's first form: an issue goes on as
  // 44127, a transfer as 44111.
  if (command == kCmdPrint || command == kCmdPrintForm1) command = kind.firstPrint;
  if (command == kCmdPrintForm1 + 1 || command == kCmdPrintForm1 + 2) command -= 9481;
  if (command < kCmdPrintItemFirst || command > kCmdPrintItemLast) return;
  RereadRecord();
  // Tested here to refuse before a report is made, and again in BeforeStockDocumentPrint, where
  // the record is locked.
  if (f4ptr(GetFldSTTRN(formDb)->docstat)[0] == 'I') {
    ShowErrorBox(kMsgStockDocumentNotPrintable);
    return;
  }
  const std::string spec = WithDocumentKey(SplitCommandText(LoadResourceString(command)).printSpec);
  if (spec.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this, nullptr);
  // The filter and both callbacks are set before the print starts: the filter keeps to the
  // window's type, the first callback locks and checks, the second records the print.
  report->SetRecordFilter(&StockDocumentTypeFilter);
  report->SetBeforePrintCallback(&DocumentBeforePrint);
  report->SetAfterPrintCallback(&DocumentAfterPrint);
  if (!StockPreviewMayPrint(ReprintLevel())) report->SetPreviewPrintAllowed(0);
  SetAuthorizingUser(SessionUserId());
  const std::string name = "STTRN" + docType_;
  const long rec = d4recNo(currentTable);
  PrintDocumentForm(*this, name.c_str(), 3, &printForm_, report, spec.c_str(), nullptr, -1, 1, nullptr, nullptr);
  // The lock is let go on every way out of the print.
  d4unlock(formDb.STTRN_data);
  // The report moves through the same table, so the document shown before is sought again before
  // it is reread.
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  RereadRecord();
  ShowRecord();
}

int CSttrnForm::ApprovalLevel() {
  // The series' own level wins when it is 1 or more: "3" gives 3. A blank or missing one gives 0
  // and falls back to the company's level.
  int level = SeekSeries() ? std::atoi(FieldBytes(GetFldISRUN(formDb)->approv_lev).c_str()) : 0;
  return level >= 1 ? level : Company().approvalLevel;
}

void CSttrnForm::Approve(bool approve) {
  if (GetMode() != 0 || IsNoRecord()) return;
  RereadRecord();
  if (CheckFieldDateInPeriod(GetFldSTTRN(formDb)->docdat) != 1) return;
  if (approve) {
    const char status = f4ptr(GetFldSTTRN(formDb)->docstat)[0];
    // Approval needs status 'N' or 'M'; cancelling an approval skips this test and asks for a
    // confirmation instead.
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgStockNotApprovable);
      return;
    }
    // When the series has "1" in APPROV_MET, a document without a print date is approved after an
    // extra question.
    if (SeekSeries() && FieldBytes(GetFldISRUN(formDb)->approv_met) == "1" &&
        IsBlank(FieldBytes(GetFldSTTRN(formDb)->prndat)) && !AskMessage(kMsgStockApproveUnprinted))
      return;
  } else if (!ConfirmApprovedAction(*this)) {
    return;
  }
  SetAuthorizingUser(SessionUserId());
  const int level = ApprovalLevel();
  int right = GetApproveRight();
  // Both the approve right and the level are needed. With level 5 asked, a user at level 3 needs
  // someone else's authorisation even with the right, and that result replaces the right written
  // with the approval.
  if (right <= 0 || AuthorityUserLevel() < level) {
    right = AuthorityApprove(&formDb, level, approve ? kLogStockApproved : kLogStockApprovalCancelled);
    if (right < 1) return;
  }
  if (approve && !ConfirmApproveToggle(*this)) return;
  WriteStockApproval(&formDb, approve, right);
  RereadRecord();
  ShowRecord();
}

namespace {
// Called back by the range question with its answers in the parameter record; the counts of
// approved and failed documents go back there in AMT1 and AMT2.
void RunStockRangeApproval(CDataForm& form) {
  auto* stock = dynamic_cast<CSttrnForm*>(&form);
  if (stock == nullptr) return;
  DATA4* p = form.formDb.ISFLD_data;
  StockApprovalRange r;
  r.docType = stock->DocType();
  ISFLD_FLD* range = GetFldISFLD(form.formDb);
  r.doc1 = FieldBytes(range->docnum1);
  r.doc2 = FieldBytes(range->docnum2);
  r.date1 = FieldBytes(range->date1);
  r.date2 = FieldBytes(range->date2);
  // Reads the series record as it stands: ApprovalLevel has sought it before the question was
  // shown, so that call has to come first.
  r.askUnprinted = FieldBytes(GetFldISRUN(form.formDb)->approv_met) == "1";
  int approved = 0, failed = 0;
  ApproveStockDocumentRange(&form.formDb, r, &approved, &failed);
  f4assignDouble(d4field(p, "AMT1"), approved);
  f4assignDouble(d4field(p, "AMT2"), failed);
}
}  // namespace

void CSttrnForm::RangeApproveStockDocuments() {
  if (GetMode() != 0) return;
  SetAuthorizingUser(SessionUserId());
  const int level = ApprovalLevel();
  // One authorisation covers the whole range and is asked for before the range is, so a user
  // without it never gets to the question.
  if (GetApproveRight() <= 0 || AuthorityUserLevel() < level) {
    if (AuthorityApprove(&formDb, level, kLogStockApproved) < 1) return;
  }
  AskApproveRange(*this, docType_.c_str(), &RunStockRangeApproval);
  RereadRecord();
  ShowRecord();
}

CSttrnFrame::CSttrnFrame(int command, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kCentreOnSmallScreen);
  form_ = new CSttrnForm(command);
  // These commands change data on top of the form's ordinary add, edit and delete, so the form has
  // to be told of them.
  form_->SetWritingCommands(
      {kCmdStockLineEntry, kCmdStockLineEntryKey, kCmdStockRepost, kCmdConfirmTransferReceipt, kCmdRemark});
  static const int kTools[] = {kCmdAdd,        kCmdEdit,           kCmdCancelDocument, kCmdDelete,
                               kToolSeparator, kCmdCancel,         kCmdSave,           kToolSeparator,
                               kCmdFirst,      kCmdPrevious,       kCmdNext,           kCmdLast,
                               kCmdFindKey,    kToolSeparator,     kCmdPrint,          kToolSeparator,
                               kCmdRemark,     kCmdStockLineEntry,
                               kToolSeparator, kCmdStockRepost,    kToolSeparator,     kCmdStockApprove,
                               kCmdStockCancelApproval, kCmdStockRangeApprove, kToolSeparator, kCmdStockOpenJournal};
  // Hangs the kind's own print menu on the print button; the row of zeros ends the list.
  const ToolButtonRow menus[] = {{kCmdPrint, 0, 0, KindOf(command).printMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), menus);
  // Comes after Create, so that the screen is loaded into a form that already sits in its frame.
  form_->InitialUpdate();
}

bool CSttrnFrame::OnFrameCommand(int command) {
  // The print commands come as ranges and are sorted out by PrintStockDocument, so they are caught
  // ahead of the switch. What the switch doesn't name, such as add, save and moving between
  // records, goes to the base frame.
  if (command == kCmdPrint || (command >= kCmdPrintForm1 && command <= kCmdPrintForm1 + 2) ||
      (command >= kCmdPrintItemFirst && command <= kCmdPrintItemLast)) {
    form_->PrintStockDocument(command);
    return true;
  }
  switch (command) {
    case kCmdStockLineEntry:
    case kCmdStockLineEntryKey: form_->StartLineEntry(); return true;
    case kCmdCancelDocument: form_->CancelDocument(); return true;
    case kCmdRemark: form_->Remark(); return true;
    case kCmdFindKey: form_->Search(); return true;
    case kCmdStockRepost: form_->Repost(); return true;
    case kCmdStockOpenJournal: form_->OpenJournalEntry(); return true;
    case kCmdConfirmTransferReceipt: form_->ConfirmReceipt(); return true;
    case kCmdStockApprove: form_->ApproveStockDocument(); return true;
    case kCmdStockCancelApproval: form_->CancelStockApproval(); return true;
    case kCmdStockRangeApprove: form_->RangeApproveStockDocuments(); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterStockTransactionFrames() {
  RegisterFrameFactory(kCmdStockIssue, [] { return new CSttrn6Frame; });
  RegisterFrameFactory(kCmdStockTransfer, [] { return new CSttrn4Frame; });
  RegisterFrameFactory(kCmdStockQtyAdjust, [] { return new CSttrn8Frame; });
  // The count uses the quantity adjustment's frame and differs by the command passed in, from
  // which the form takes its "TK" type.
  RegisterFrameFactory(kCmdStockCountAdjust, [] { return new CSttrn8Frame(kCmdStockCountAdjust); });
  RegisterFrameFactory(kCmdStockCostAdjust, [] { return new CSttrn5Frame; });
}
