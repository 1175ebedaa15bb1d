// The customer file.
#include "receivables/armas_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <cstring>
#include <string>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/codechange.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/globaltables.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "grid/masterlists_qt.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arship.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_bktrn.h"
#include "qvtable_glacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_oeslm.h"
#include "qvtable_stcrd.h"
#include "receivables/ardocform_qt.h"
#include "receivables/arquickadd_qt.h"
#include "receivables/arfilters.h"
#include "receivables/customers.h"
#include "receivables/arbil_qt.h"
#include "receivables/oeslm_qt.h"
#include "shell/rights.h"
#include "stock/itemcommands_qt.h"
#include "stock/partyform_qt.h"
#include "stock/tradeprint.h"
#include "stock/shipto.h"
#include "stock/stockio.h"

namespace {

constexpr int kPrintMenu = 2512;
constexpr int kSearchMenu = 2513;
constexpr int kStrCustomerCode = 28507;
constexpr int kStrCustomerName = 28508;
// The grids in page order: pending cheques, returned cheques, open
// documents, ship-to addresses.
constexpr int kOpenDocumentGrid = 2;
constexpr int kMsgCloneNotOpened = 5016;  // LIB.TXT
constexpr int kShipToGrid = 3;
constexpr int kRemarkKeyWidth = 12;
constexpr const char* kCustomerTypeTable = "45";
constexpr const char* kSpecialType = "\xF9\xF9";  // the customer type "๙๙"
// The link-account slot of the special customer type's account.
constexpr int kSpecialTypeSlot = 33;

// The cast gives null when the call comes from a form of another class, so the callbacks that use
// it test the result first.
CArmasForm* FormOf(CallbackCall& call) { return dynamic_cast<CArmasForm*>(call.form); }

// The customer's received cheques: the list ends at the first record of
// another customer.
int PendingChequeFilter(void* data) {
  // The filter gets the form and not the table, because it compares two buffers: the cheque being
  // tested and the customer on show.
  auto* form = static_cast<CArmasForm*>(data);
  if (form == nullptr || form->db == nullptr) return x4skipRecord;
  CQVData& db = *form->db;
  // This relies on the order selected on BKTRN keeping a customer's records together. Under
  // another order the first foreign record would end the list too early.
  if (std::memcmp(f4ptr(GetFldBKTRN(db)->cuscod), f4ptr(GetFldARMAS(db)->cuscod), 10) != 0) return 90;
  // A record of the same customer but another type is skipped and does not end the list, since
  // received cheques may still follow it.
  return std::memcmp(f4ptr(GetFldBKTRN(db)->bktrntyp), "QR", 2) == 0 ? x4keep : x4skipRecord;
}

// The customer's returned cheques, on the second handle: the copies the
// bank side keeps of each return ("20"), with its date and reason.
int ReturnedChequeFilter(void* data) {
  auto* form = static_cast<CArmasForm*>(data);
  if (form == nullptr || form->db == nullptr || form->db->BKTRNX_data == nullptr) return x4skipRecord;
  CQVData& db = *form->db;
  // The fields are looked up by name on the second handle. GetFldBKTRN serves the first handle,
  // whose buffer stands on another cheque.
  DATA4* returned = db.BKTRNX_data;
  if (std::memcmp(f4ptr(d4field(returned, "CUSCOD")), f4ptr(GetFldARMAS(db)->cuscod), 10) != 0) return 90;
  return std::memcmp(f4ptr(d4field(returned, "BKTRNTYP")), "QR", 2) == 0 &&
                 std::memcmp(f4ptr(d4field(returned, "CHQSTAT")), "20", 2) == 0
             ? x4keep
             : x4skipRecord;
}

// The documents that stay open against a customer.
int OutstandingDocumentFilter(void* data) {
  // Here data is the table itself and not the form, as the cast shows. The first character of the
  // table's first field decides alone, and no value ends the list.
  const char type = f4ptr(d4fieldJ(static_cast<DATA4*>(data), 1))[0];
  return type == '3' || type == '4' || type == '5' || type == '9' ? x4keep : x4skipRecord;
}

// "v_custyp": a code of the customer-type table; leaving the special type
// while the account is still that type's shows 4614 and is accepted.
int CheckCustomerType(CallbackCall& call) {
  CArmasForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  if (!CheckCodeOfType(call, kCustomerTypeTable)) return 0;
  if (!Company().ledgerLink) return 1;
  // The typed code is cut or filled to two characters, so that a one-letter code compares equal to
  // its stored form with a trailing blank.
  std::string typed = call.text->substr(0, std::min<size_t>(2, call.text->size()));
  typed.resize(2, ' ');
  // Only an edit that leaves the special type goes on. BeforeAdd sets the stored type to two
  // blanks, so a new customer returns here.
  if (form->StoredType() != kSpecialType || typed == kSpecialType) return 1;
  const char* picture = Company().accountPicture;
  // The account picture's length says how many characters of an account count. With a picture of 9
  // characters only the first 9 are compared, and without a picture all 15.
  const size_t width = picture[0] != '\0' ? std::strlen(picture) : 15;
  const std::string account = FieldBytes(GetFldARMAS(*form->db)->accnum);
  std::string special(Company().linkAccounts[kSpecialTypeSlot]);
  // Filled to 15 characters, so that a shorter link account is compared with blanks after it, like
  // the blank-filled field.
  special.resize(15, ' ');
  // The box only informs. The type is accepted whether or not the accounts match.
  if (account.compare(0, width, special, 0, width) == 0) ShowErrorBox(kMsgSpecialTypeAccount);
  return 1;
}

// "v_chgCrLine": a changed credit limit needs the level its amount asks.
int CheckCreditLineChange(CallbackCall& call) {
  CArmasForm* form = FormOf(call);
  if (form == nullptr) return 0;
  return AuthorizeCreditLineChange(call, form->StoredCreditLine());
}

// "arship_BeforeAdd": the address on its sub-screen, appended on OK.
int BeforeAddShipTo(CallbackCall& call) {
  CArmasForm* form = FormOf(call);
  if (form == nullptr) return 0;
  CQVData& db = *form->db;
  DATA4* ship = db.ARSHIP_data;
  // The buffer is cleared before the customer's code goes in. The other way round, the code would
  // be lost and the address would belong to no customer.
  d4blank(ship);
  f4assignN(GetFldARSHIP(db)->cuscod, f4ptr(GetFldARMAS(db)->cuscod), 10);
  // The sub-screen runs on this same form, so the form's mode is kept and put back before the
  // outcome is handled.
  const int saved = form->mode;
  const bool ok = RunSubScreen(*form, "GARSHIP", kShipToDialog, nullptr, 1, nullptr, nullptr, 0) == 1;
  form->mode = saved;
  if (ok && d4append(ship) == 0) {
    // The append leaves the new record locked, and other users could not change it until the lock
    // is released.
    d4unlock(ship);
    form->callbackChangedTable = 1;
  } else {
    form->callbackChangedTable = 0;
  }
  // The record has already been appended here, so zero keeps the grid from going on with an add of
  // its own. The outcome travels in callbackChangedTable instead.
  return 0;
}

// "arship_BeforeEdit": the address on its sub-screen, rewritten on OK.
int BeforeEditShipTo(CallbackCall& call) {
  CArmasForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // A row the grid is deleting goes on without the sub-screen; a grid event
  // gets no column, so the active grid tells.
  if (call.desc != nullptr ? form->GridRowEditState(*call.desc) == 3 : form->GetGridEditState(form->activeGrid) == 3)
    return 1;
  CQVData& db = *form->db;
  DATA4* ship = db.ARSHIP_data;
  // With no address under the cursor there is nothing to rewrite, and d4recNo would give no valid
  // record number for the write.
  if (d4recNo(ship) < 1 || d4eof(ship)) return 0;
  const int saved = form->mode;
  if (RunSubScreen(*form, "GARSHIP", kShipToDialog, nullptr, 0, nullptr, nullptr, 0) == 1) {
    // The flag is raised only once the write has succeeded, so a failed write is not reported to
    // the grid as a change.
    if (d4write(ship, d4recNo(ship), 1) == 0) form->callbackChangedTable = 1;
  } else {
    d4go(ship, d4recNo(ship));
  }
  form->mode = saved;
  return 0;
}

int NewCodeCheck(CallbackCall& call) { return NewCustomerCodeCheck(call); }

}  // namespace

// The names link the screen's definitions to the handlers, so renaming one here cuts its link.
// LoadScreen gets no count, and the null row must therefore stay last.
const CallbackEntry CArmasForm::kCallbacks[] = {
    {"v_cuscod_x", &NewCodeCheck},
    {"v_custyp", &CheckCustomerType},
    {"v_chgCrLine", &CheckCreditLineChange},
    {"arship_BeforeAdd", &BeforeAddShipTo},
    {"arship_BeforeEdit", &BeforeEditShipTo},
    {"varship_chkdup", &varship_chkdup},
    {"v_addCuscod", &AddCustomerCodeCheck},
    {"oeslm_Add", &QuickAddSalesman},
    {"oeslm_Edit", &QuickEditSalesman},
    {nullptr, nullptr},
};

CArmasForm::CArmasForm(QWidget* parent) : CDataForm(parent) {}

// The steps build on each other: the tables are opened, then their orders chosen, the related
// tables tied to the customer, the filters set, and the screen loaded last, when its fields and
// grids can find their data. False means that the form cannot be used.
bool CArmasForm::InitialUpdate() {
  if (!OpenFormData(*this, "ARMAS",
                    {&UseISFLD, &UseISTAB, &UseOESLM, &UseARMAS, &UseARBAL, &UseARSHIP, &UseARTRNRM, &UseGLACC,
                     &UseBKTRN, &UseARTRN, &UseSTCRD, &UseISRUN}))
    return false;
  DATA4* customers = SelectARMAS1(formDb);
  SelectARSHIP1(formDb);
  SelectBKTRN8(formDb);
  SelectARTRN8(formDb);
  SelectARBAL1(formDb);
  // The balance, the salesman and the ledger account follow the customer record, so moving to
  // another customer brings the matching records into their buffers.
  RelateArbalByCuscod(formDb, customers);
  RelateOeslmBySlmcod(formDb, customers);
  RelateGlaccByAccnum(formDb, customers);
  // The filter casts its argument back to the form, so the form must be passed here, not the
  // table.
  SetDbfFilter(formDb.BKTRN_data, &PendingChequeFilter, this);
  // The returned cheques list on a handle of its own, so that the two
  // cheque lists keep their own positions and filters.
  if (formDb.BKTRNX_data == nullptr) {
    // The clone shares the file but has its own record, buffer and selected order. It is made only
    // when the handle is still empty.
    formDb.BKTRNX_data = d4openClone(formDb.BKTRN_data);
    if (formDb.BKTRNX_data == nullptr) {
      ShowLibErrorBox(kMsgCloneNotOpened, "BKTRNX");
      emit closeRequested();
      return false;
    }
    d4aliasSet(formDb.BKTRNX_data, "BKTRNX");
  }
  // A tag belongs to one handle, so the order chosen on the first handle does not apply to the
  // clone and is selected again by name.
  d4tagSelect(formDb.BKTRNX_data, d4tag(formDb.BKTRNX_data, "BKTRN8"));
  SetDbfFilter(formDb.BKTRNX_data, &ReturnedChequeFilter, this);
  // This filter and the next one are handed their own table. OutstandingDocumentFilter casts the
  // argument to DATA4, and passing the form would make it read the wrong memory.
  SetDbfFilter(formDb.ARTRN_data, &OutstandingDocumentFilter, formDb.ARTRN_data);
  SetDbfFilter(formDb.ARTRNRM_data, &ArRemarkFilter, formDb.ARTRNRM_data);
  currentTable = customers;
  SetTemplateName(std::to_string(kCustomerDialog));
  if (LoadScreen("ARMAS", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  SetKeyField(GetFldARMAS(formDb)->cuscod);
  // F6 on the open documents shows the items of the row's invoice.
  if (Grid(kOpenDocumentGrid) != nullptr && Grid(kOpenDocumentGrid)->Ctrl() != nullptr)
    Grid(kOpenDocumentGrid)->Ctrl()->installEventFilter(this);
  // The pages shown and hidden while they load leave the focus nowhere:
  // the form takes it, so that its keys (F1 among them) reach it.
  QTimer::singleShot(0, this, [this] {
    QWidget* focus = QApplication::focusWidget();
    // Focus is taken only while viewing, and not from a field of the form that already has it.
    // With the form as the timer's context, the call is dropped if the form is destroyed first.
    if (GetMode() == 0 && isVisible() && (focus == nullptr || !isAncestorOf(focus))) setFocus();
  });
  return true;
}

int CArmasForm::BeforeAdd() {
  // Two blanks match no special type, so CheckCustomerType has no earlier type to compare with
  // while a customer is being added.
  storedType_ = "  ";
  // The buffer still holds the customer on show: its name, address and tax
  // ID would go onto the new customer's documents.
  d4blank(db->ARMAS_data);
  // This must follow the clearing, which would otherwise wipe out the values prepared for the new
  // customer.
  PrepareNewCustomer(db);
  // The opening balance is typed into a balance record of its own.
  d4blank(db->ARBAL_data);
  return 1;
}

int CArmasForm::BeforeEdit() {
  // The values from before the edit are taken now, because typing overwrites the buffer. The type
  // serves CheckCustomerType, the credit limit CheckCreditLineChange, and the opening balance goes
  // to the save in OnEdit.
  const PartyEditStart start = BeginPartyEdit(TradeSide::Receivables, db);
  storedType_ = start.type;
  storedOpening_ = start.opening;
  storedCreditLine_ = f4double(GetFldARMAS(*db)->crline);
  return 1;
}

int CArmasForm::OnAdd() {
  if (SaveNewCustomer(db) != 1) return kOpRefused;
  // The related tables are lined up again with the customer just saved, so that the screen does
  // not show the records of the one before.
  RefreshDbfRelation(currentTable);
  return kOpDone;
}

int CArmasForm::OnEdit() {
  // The buffer holds the opening balance as typed, so the earlier one is passed along with the
  // user who authorized the edit.
  if (SaveEditedCustomer(db, storedOpening_, AuthorizingUserId()) != 1) return kOpRefused;
  RefreshDbfRelation(currentTable);
  return kOpDone;
}

int CArmasForm::OnDelete() {
  // Starts again from the signed-on user, so that an approval given for an earlier command is not
  // stamped on this deletion.
  SetAuthorizingUser(SessionUserId());
  int level = 0;
  if (!CheckCustomerDeletable(db, &level)) return kOpRefused;
  const int own = rights[kRightDelete];
  int granted = own;
  // Approval is asked when the user lacks the right or stands below the level that the check
  // returned. A user of level 5 with the right still needs it when the check asks for level 7.
  if (own <= 0 || GetUserLevel() < level) {
    granted = AuthorizeDelete(db, level, kMsgCustomerDeleted);
    if (granted < 1) return kOpRefused;
  }
  // The code is copied while the buffer still holds the customer, because the log entry is written
  // after the deletion.
  const std::string code = FieldBytes(GetFldARMAS(*db)->cuscod);
  StampUserAndDate(GetFldARMAS(*db)->userid, AuthorizingUserId());
  if (DeleteCustomer(db) != 1) return kOpRefused;
  // The log entry is written here only when an approval raised the right to 2. A user whose own
  // right is 1 and who gets 2 is logged, while one who already had 2 is not.
  if (granted == 2 && own < 2) WriteActivityLogKey(db, kMsgCustomerDeleted, code.c_str(), TrimmedRight(code).c_str());
  // The form must not stay on the deleted record. It moves to the next customer, or to the last
  // one when the deleted customer was at the end.
  if (SkipDbf(currentTable, 1) != 0 || d4eof(currentTable)) GoBottomDbf(currentTable);
  return kOpDone;
}

void CArmasForm::ChangeCode() {
  ChangePartyCode(*this, {TradeSide::Receivables, "CUSCOD1", "CUSCOD2", "GARFIX", kCustomerCodeDialog});
}

void CArmasForm::EditShipTo() {
  // Grid editing starts only from viewing, with a customer on show, so it cannot cut into an add
  // or edit under way.
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(kShipToGrid, 1);
}

void CArmasForm::EditOpenDocuments() {
  if (GetMode() != 0 || IsNoRecord()) return;
  BeginGridEdit(kOpenDocumentGrid, 1);
}

void CArmasForm::ShowOpenDocumentItems() {
  FormGrid* grid = Grid(kOpenDocumentGrid);
  // The reverse of the test in EditOpenDocuments: the items are shown only while that grid is
  // being edited.
  if (GetMode() == 0 || activeGrid != kOpenDocumentGrid || grid == nullptr || grid->Ctrl() == nullptr) return;
  // The document number is read from the ARTRN buffer, so the focused row's record has to be
  // loaded first. Otherwise the items of another document could appear.
  grid->Ctrl()->LoadFocusRowRecord(false);
  DATA4* documents = formDb.ARTRN_data;
  if (documents == nullptr || d4recNo(documents) < 1 || d4eof(documents)) return;
  const std::string document = FieldBytes(GetFldARTRN(formDb)->docnum);
  // No field started this command, so the call is filled in by hand, with the customer's name
  // field standing as its origin.
  CallbackCall call;
  call.form = this;
  call.desc = FindField("CUSNAM");
  ShowDocumentCardLines(call, "STCRDAR", document);
  grid->Ctrl()->setFocus();
}

// Sees the grid's events before the grid does, through the filter installed in InitialUpdate.
// Returning true keeps F6 from the grid, and everything else goes on to the base class.
bool CArmasForm::eventFilter(QObject* watched, QEvent* event) {
  FormGrid* grid = Grid(kOpenDocumentGrid);
  if (event->type() == QEvent::KeyPress && grid != nullptr && watched == grid->Ctrl()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F6 && key->modifiers() == Qt::NoModifier && GetMode() != 0) {
      ShowOpenDocumentItems();
      return true;
    }
  }
  return CDataForm::eventFilter(watched, event);
}

void CArmasForm::EditCustomerRemarks() {
  // Modes 1 and 3 are refused, and so is an empty file. Unlike the grid commands, remarks are not
  // limited to mode 0.
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord()) return;
  std::string key = FieldBytes(GetFldARMAS(*db)->cuscod);
  // The customer code is 10 characters and the remark key 12, so two blanks are added. A shorter
  // key would not match the width passed with it.
  key.resize(kRemarkKeyWidth, ' ');
  EditRemarks(*this, key, kRemarkKeyWidth);
}

bool CArmasForm::MayPrint() { return PartyDocumentPrintable(TradeSide::Receivables, &formDb); }

CArmasFrame::CArmasFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CArmasForm;
  // These commands change data, so they are named to the form along with its ordinary add, edit
  // and delete.
  form_->SetWritingCommands({kCmdEditShipTo, kCmdEditOpenDocuments, kCmdRemarks});
  static const int kTools[] = {kCmdAdd,  kCmdEdit,  kCmdDelete,   kToolSeparator, kCmdCancel,  kCmdSave,
                               kToolSeparator, kCmdFirst, kCmdPrevious, kCmdNext, kCmdLast, kCmdFindKey,
                               kToolSeparator, kCmdPrint, kToolSeparator, kCmdRemarks, kToolSeparator,
                               kCmdChangeCode};
  static const ToolButtonRow kDropDowns[] = {
      {kCmdFindKey, 0, 0, kSearchMenu}, {kCmdPrint, 0, 0, kPrintMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  // The result is not looked at here. When the clone or the screen fails, the form asks to be
  // closed through its closeRequested signal.
  form_->InitialUpdate();
}

bool CArmasFrame::OnFrameCommand(int command) {
  ItemFileCommands commands;
  commands.findCode = "cc, ARMAS1, 10, 1, %s, ";
  commands.codeCaption = kStrCustomerCode;
  commands.codeOrder = "ARMAS1";
  commands.findName = "cn, ARMAS2, 20, 0, %s, ";
  commands.nameCaption = kStrCustomerName;
  commands.nameOrder = "ARMAS2";
  // The command set is rebuilt on each call, but the print families are members of the frame, so
  // the form chosen last is still known at the next print.
  commands.families = families_;
  // Ctrl+P: the envelope; the credit-line check is of the customer on screen.
  commands.ctrlP = families_[1].first;
  commands.firstOnlyCurrent = true;
  // Printing can arrive as the general print command, as one of three consecutive commands, as
  // 53602 or as a command of a print family. Each must be caught, or that route would pass by the
  // check below.
  const bool print = command == kCmdPrint || (command >= kCmdPrintFirst && command <= kCmdPrintFirst + 2) ||
                     command == 53602 || FindPrintFamily(families_, command) != nullptr;
  // Returning true marks the command as handled, which stops the printing after MayPrint has
  // refused it.
  if (print && form_->GetMode() == 0 && !form_->IsNoRecord() && !form_->MayPrint()) return true;
  // The shared file commands get the first chance, and only what they do not take reaches the
  // switch.
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdChangeCode:
    case kCmdChangeCodeKey:
      form_->ChangeCode();
      return true;
    case kCmdEditShipTo:
      form_->EditShipTo();
      return true;
    case kCmdEditOpenDocuments:
      form_->EditOpenDocuments();
      return true;
    case kCmdRemarks:
      form_->EditCustomerRemarks();
      return true;
    default:
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterReceivablesFrames() {
  RegisterReceivablesCodeChangeOpeners();
  RegisterFrameFactory(kCmdCustomerFile, [] { return new CArmasFrame; });
  RegisterSalesmanFrame();
  RegisterBillingFrames();
  RegisterSalesDocumentFrames();
}
