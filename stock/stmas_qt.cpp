/*
 * Runs the stock item file, with its locations and opening lots in two grids, and supplies the lot
 * handlers and item commands that the repair window shares. Before an edit, the old opening
 * figures are kept in the form; the save routines then receive them beside the new ones in the
 * record. The lot handlers work through OpeningLotRow and the form's db rather than CStmasForm, so
 * that either window can use them. The shared commands take a CDataForm, run in mode 0 on an
 * existing record, and leave the item on screen afterwards.
 */
#include "stock/stmas_qt.h"

#include <string>

#include <QKeyEvent>
#include <QTimer>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "forms/remarks_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_artrnrm.h"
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
#include "shell/launcher.h"
#include "shell/mainframe_qt.h"
#include "shell/rights.h"
#include "stock/itemcallbacks.h"
#include "stock/itemcommands_qt.h"
#include "stock/itemfiles.h"
#include "stock/orderqty.h"
#include "stock/recalcstock.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

constexpr int kCmdLocations = 53587;
constexpr int kCmdLots = 53586;
constexpr int kItemDialog = 4001;
constexpr int kCmdCheckForward = 44004;
constexpr int kCmdCheckForwardKey = 53585;
constexpr int kCmdRecalcCost = 44005;
constexpr int kCmdReorder = 44014;
constexpr int kCmdReorderKey = 53607;
constexpr int kMsgRecalculated = 633;
constexpr int kMsgCodeChanged = 559;
constexpr int kChangeCodeDialog = 4921;
constexpr int kChangeCodeLevel = 9;
constexpr int kCmdChangeCodeKey = 53551;
constexpr int kMsgNoMainLocation = 2111;
// Four bytes with its padding, because BeforeEdit appends it to the item code to form a location
// key.
constexpr char kMainLocation[] = "01  ";
constexpr int kCmdRemark = 53518;
constexpr int kSearchMenu = 4012;
constexpr int kItemPrintMenu = 4001;
constexpr int kStrStockCode = 28509;
constexpr int kStrStockName = 28510;
constexpr int kStrBarCode = 28511;

CStmasForm* FormOf(CallbackCall& call) { return dynamic_cast<CStmasForm*>(call.form); }

// Makes the row's record current and returns the table, or null when the form is of another kind.
// A line of zero or less keeps the present record.
DATA4* RowLocation(CallbackCall& call) {
  CStmasForm* form = FormOf(call);
  DATA4* locs = form != nullptr ? form->formDb.STLOC_data : nullptr;
  if (locs != nullptr && call.line > 0 && d4recNo(locs) != call.line) d4go(locs, call.line);
  return locs;
}

int LocationBeforeAdd(CallbackCall& call) {
  CStmasForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // A new location has no earlier opening balance. Figures left from the previously edited row
  // would be taken for its old ones.
  form->locOpenQty = form->locOpenValue = 0;
  DATA4* locs = form->formDb.STLOC_data;
  d4blank(locs);
  f4assign(GetFldSTLOC(form->formDb)->stkcod, FieldBytes(GetFldSTMAS(form->formDb)->stkcod).c_str());
  f4assign(GetFldSTLOC(form->formDb)->locstat, "A");
  return 1;
}

int LocationAdd(CallbackCall& call) {
  CStmasForm* form = FormOf(call);
  if (form == nullptr) return -1;
  // Written again at saving, so the row belongs to the item on screen whatever happened to the
  // field while it was typed.
  f4assign(GetFldSTLOC(form->formDb)->stkcod, FieldBytes(GetFldSTMAS(form->formDb)->stkcod).c_str());
  return SaveLocationOpening(&form->formDb, true, 0, 0) == 0 ? 1 : -1;
}

int LocationBeforeEdit(CallbackCall& call) {
  CStmasForm* form = FormOf(call);
  DATA4* locs = RowLocation(call);
  if (form == nullptr || locs == nullptr) return 0;
  // Kept before the user types. OpeningFigure compares with these two, and LocationEdit hands them
  // on as the old figures.
  form->locOpenQty = f4double(GetFldSTLOC(form->formDb)->opnbal);
  form->locOpenValue = f4double(GetFldSTLOC(form->formDb)->opnval);
  return 1;
}

int LocationEdit(CallbackCall& call) {
  CStmasForm* form = FormOf(call);
  if (form == nullptr || RowLocation(call) == nullptr) return -1;
  // The record already holds the new figures, so the old ones must travel as arguments.
  return SaveLocationOpening(&form->formDb, false, form->locOpenQty, form->locOpenValue) == 0 ? 1 : -1;
}

int LocationDelete(CallbackCall& call) {
  CStmasForm* form = FormOf(call);
  if (form == nullptr || RowLocation(call) == nullptr) return -1;
  return DeleteItemLocation(&form->formDb) == 0 ? 1 : -1;
}

// Also ends the lots grid, as both grids need the same thing: the item's fields unlocked.
int LocationEsc(CallbackCall& call) {
  CStmasForm* form = FormOf(call);
  if (form != nullptr) form->SetFieldsEditable(1);
  return 1;
}

// vloc_begbal / vloc_begval: a FIFO item's opening balance comes from its
// lots; the remembered figure comes back.
int OpeningFigure(CallbackCall& call, bool quantity) {
  CStmasForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const double typed = std::atof(call.text->c_str());
  const double kept = quantity ? form->locOpenQty : form->locOpenValue;
  // Quantities and amounts each use their own comparison, so a difference below the precision that
  // matters does not count as a change.
  const bool same = quantity ? CompareQuantities(typed, kept) == 0 : CompareAmounts(typed, kept) == 0;
  // An unchanged figure passes for any cost method. For a FIFO item with 10 kept, typing 12 shows
  // the message, puts 10 back in the field and refuses the entry.
  if (same || ItemCostMethod(&form->formDb) != 'F') return 1;
  ShowErrorBox(kMsgFifoOpeningFromLots);
  *call.text = FixedText(kept, quantity ? GetCompanyQuantityDecimals() : 2);
  return 0;
}
int OpeningQuantity(CallbackCall& call) { return OpeningFigure(call, true); }
int OpeningValue(CallbackCall& call) { return OpeningFigure(call, false); }

// The lots grid: the item's incoming card lines, of which only those dated
// before the first period are lots that may be changed here. The forms
// that show it keep a lot's figures when its row edit begins.
OpeningLotRow* LotForm(CallbackCall& call) { return dynamic_cast<OpeningLotRow*>(call.form); }

// Reads the table through the form's db and not through CStmasForm, which is what lets the repair
// window use the same handlers.
DATA4* RowLot(CallbackCall& call) {
  DATA4* cards = call.form != nullptr && call.form->db != nullptr ? call.form->db->STCRD_data : nullptr;
  if (cards != nullptr && call.line > 0 && d4recNo(cards) != call.line) d4go(cards, call.line);
  return cards;
}


// Prepares a blank card line as an incoming one at the main location; the user may then complete
// it.
int LotBeforeAdd(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr) return 0;
  d4blank(db->STCRD_data);
  STCRD_FLD* c = GetFldSTCRD(*db);
  f4assign(c->stkcod, FieldBytes(GetFldSTMAS(*db)->stkcod).c_str());
  f4assign(c->posopr, "1");
  f4assign(c->loccod, kMainLocation);
  return 1;
}

int LotAdd(CallbackCall& call) {
  CQVData* db = call.form != nullptr ? call.form->db : nullptr;
  if (db == nullptr) return -1;
  f4assign(GetFldSTCRD(*db)->stkcod, FieldBytes(GetFldSTMAS(*db)->stkcod).c_str());
  return AddOpeningLot(db) == 0 ? 1 : -1;
}

int LotBeforeEdit(CallbackCall& call) {
  OpeningLotRow* row = LotForm(call);
  if (row == nullptr || RowLot(call) == nullptr) return 0;
  STCRD_FLD* c = GetFldSTCRD(*call.form->db);
  // The dates are compared as text, which works because they are stored year first. If the first
  // period starts on 1 January, a lot of 31 December before it can be changed and one of 1 January
  // cannot.
  if (FieldBytes(c->docdat) >= FirstPeriodStart()) {
    ShowErrorBox(kMsgLotNotEditable, TrimmedRight(FieldBytes(c->stkcod)).c_str(), FieldBytes(c->loccod).c_str());
    return 0;
  }
  // ChangeOpeningLot needs the figures from before the edit, and by then the record holds the new
  // ones.
  row->lotQty = f4double(c->xtrnqty);
  row->lotValue = f4double(c->xtrnval);
  return 1;
}

// A changed lot marks the balance forward for its update from the lots.
int LotEdit(CallbackCall& call) {
  OpeningLotRow* row = LotForm(call);
  if (row == nullptr || RowLot(call) == nullptr) return -1;
  // The mark is set after the change has succeeded, so a refused edit does not call for an update.
  if (ChangeOpeningLot(call.form->db, row->lotQty, row->lotValue) != 0) return -1;
  SetLotsChanged(true);
  return 1;
}

// Positions on the row's record first, since the deletion works on whichever card line is current.
int LotDelete(CallbackCall& call) {
  if (call.form == nullptr || RowLot(call) == nullptr) return -1;
  return DeleteOpeningLot(call.form->db) == 0 ? 1 : -1;
}

ScreenCallback Item(const char* name) { return FindCallback(kStockItemCallbacks, name); }

}  // namespace

// Looked up by name from the repair window's table, so these names must stay in step with it.
const CallbackEntry kOpeningLotCallbacks[] = {
    {"stlot_BeforeAdd", LotBeforeAdd}, {"stlot_Add", LotAdd},       {"stlot_BeforeEdit", LotBeforeEdit},
    {"stlot_Edit", LotEdit},           {"stlot_Delete", LotDelete}, {nullptr, nullptr},
};

// The names the "STMAS" screen may call, closed by a null pair.
const CallbackEntry CStmasForm::kCallbacks[] = {
    {"v_stkcod_dup", Item("v_stkcod_dup")},
    {"barcod_chkdup", Item("barcod_chkdup")},
    {"v_stkcods", Item("v_stkcods")},
    {"vST_qucod", Item("vST_qucod")},
    {"vST_cfactor", Item("vST_cfactor")},
    {"STqutabsl", Item("STqutabsl")},
    {"f_can", Item("f_can")},
    {"v_acccod", Item("v_acccod")},
    {"v_stkcod_x", Item("v_stkcod_x")},
    {"vgrid_loccod", Item("vgrid_loccod")},
    {"vloc_begbal", OpeningQuantity},
    {"vloc_begval", OpeningValue},
    {"stloc_BeforeAdd", LocationBeforeAdd},
    {"stloc_Add", LocationAdd},
    {"stloc_BeforeEdit", LocationBeforeEdit},
    {"stloc_Edit", LocationEdit},
    {"stloc_Delete", LocationDelete},
    {"stloc_Esc", LocationEsc},
    {"v_lotdat", Item("v_lotdat")},
    {"vlot_seqnum", Item("vlot_seqnum")},
    {"stlot_BeforeAdd", LotBeforeAdd},
    {"stlot_Add", LotAdd},
    {"stlot_BeforeEdit", LotBeforeEdit},
    {"stlot_Edit", LotEdit},
    {"stlot_Delete", LotDelete},
    {"stlot_Esc", LocationEsc},
    {nullptr, nullptr},
};

CStmasForm::CStmasForm(QWidget* parent) : CDataForm(parent) {
  // The grids' keys enter editing; the recalculation rewrites cards and costs.
  for (int command : {kCmdLocations, kCmdLots, kCmdRecalcCost}) SetWritingCommand(command);
}

// Opens the tables, then the clones, filter and relation, then the screen, and shows the first
// item last. A failure on the way asks for the window to close.
bool CStmasForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISRUN, &UseARTRNRM, &UseISTAB, &UseISFLD, &UseSTCRD, &UseSTLOC, &UseSTBOM,
                                  &UseSTPRI, &UseSTMIN, &UseISACC, &UseSTMAS})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  d4tagSelect(formDb.STBOM_data, d4tag(formDb.STBOM_data, "STBOM2"));
  OpenStockClones(&formDb);
  // Limits the accounts to those ItemAccountSetFilter lets through, before the relation below
  // starts reading them.
  SetDbfFilter(formDb.ISACC_data, &ItemAccountSetFilter, formDb.ISACC_data);
  currentTable = formDb.STMAS_data;
  d4tagSelect(currentTable, d4tag(currentTable, "STMAS4"));
  // An item with ACCCOD "01" brings up the record "S01", so the account set shown follows the
  // item.
  AddDbfRelation(currentTable, "'S'+ACCCOD", formDb.ISACC_data, d4tag(formDb.ISACC_data, "ISACC1"));
  SetTemplateName(std::to_string(kItemDialog));
  if (LoadScreen("STMAS", kCallbacks, "0", "0") < 0) {
    emit closeRequested();
    return false;
  }
  ShowItemUserFieldCaptions(*this);
  reorderAllowed = true;
  // The first name for which the user has a rights record decides, even if it denies and a later
  // one would grant. With no record under any of them, the reorder window stays allowed.
  for (const char* module : {QV_CP874("สินค้า8"), QV_CP874("สินค้า"), QV_CP874("ทุกระบบ")}) {
    char granted[kRightsSize] = {};
    if (GetModuleRights(module, SessionUserId(), granted, nullptr) == 0) {
      reorderAllowed = granted[1] != 0;
      break;
    }
  }
  GoFirst();
  SetKeyField(d4field(currentTable, "STKCOD"));
  return true;
}

int CStmasForm::BeforeAdd() {
  // A new item starts as a copy of the one on screen.
  DATA4* items = currentTable;
  STMAS_FLD* m = GetFldSTMAS(formDb);
  f4assign(m->stktyp, "0");
  // Everything from field 43 to the end of the record is overwritten with spaces in the buffer.
  // The field numbers here and in the list below are positions in the table, so a change to its
  // structure must be followed here.
  FIELD4* from = d4fieldJ(items, 43);
  char* record = d4record(items);
  for (char* p = f4ptr(from); p < record + d4recWidth(items); ++p) *p = ' ';
  for (int n : {18, 19, 21, 22, 23, 24, 27, 28, 40, 41, 42, 44, 45, 46, 47, 48, 49, 50, 54, 55, 59})
    f4blank(d4fieldJ(items, n));
  // A bar code names one item: the copy's would be refused as on file.
  f4blank(m->barcod);
  // The copied item's figures do not belong to the new one, and OnAdd passes the opening pair on
  // as the old balance.
  openQty = openValue = onHandQty = onHandValue = 0;
  return 1;
}

int CStmasForm::BeforeEdit() {
  // Editing requires the item's record at the main location; it is added if not there, and the
  // edit is refused if that fails.
  const std::string key = ::FieldBytes(GetFldSTMAS(formDb)->stkcod) + kMainLocation;
  const long rec = d4recNo(formDb.STLOC_data);
  if (FindOrAddStockLocation(&formDb, key.c_str()) != 0) {
    ShowErrorBox(kMsgNoMainLocation, ::FieldBytes(GetFldSTMAS(formDb)->stkcod).c_str(), kMainLocation);
    return 0;
  }
  // The search moved the locations table, so the record that was current comes back, provided
  // there was one.
  if (rec > 0) d4go(formDb.STLOC_data, rec);
  STMAS_FLD* m = GetFldSTMAS(formDb);
  // Kept before the user types; OnEdit hands the opening pair to SaveStockItem as the old figures.
  openQty = f4double(m->opnbal);
  openValue = f4double(m->opnval);
  onHandQty = f4double(m->totbal);
  onHandValue = f4double(m->totval);
  return 1;
}

// Turns the save routine's 0 for success into 1, and any other result into -1.
int CStmasForm::OnAdd() {
  const int rc = SaveStockItem(&formDb, true, openQty, openValue);
  return rc == 0 ? 1 : -1;
}

int CStmasForm::OnEdit() {
  const int rc = SaveStockItem(&formDb, false, openQty, openValue);
  return rc == 0 ? 1 : -1;
}

int CStmasForm::OnDelete() { return DeleteStockItem(&formDb) == 0 ? 1 : -1; }

void CStmasForm::OnEsc() { SetFieldsEditable(1); }

void CStmasForm::EditLocations() {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdLocations)) return;
  BeginGridEdit(0, 1);
  // Locks the item's fields once the grid has really opened; LocationEsc unlocks them.
  if (activeGrid == 0) SetFieldsEditable(0);
}

void CStmasForm::EditLots() {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdLots)) return;
  // Lots are edited for the cost method 'F' alone, and the test comes before the grid opens so
  // that no row can be started.
  if (ItemCostMethod(&formDb) != 'F') {
    ShowErrorBox(kMsgLotsOnlyFifo, TrimmedRight(::FieldBytes(GetFldSTMAS(formDb)->stkcod)).c_str());
    return;
  }
  BeginGridEdit(1, 1);
  if (activeGrid == 1) SetFieldsEditable(0);
}

// Takes F6 and F7 without Shift, Ctrl or Alt in mode 0, and returns false for other keys so that
// the caller can pass them on. The lots come as a function because the grid differs: index 1 here,
// 2 in the repair window.
bool ItemBrowseKey(CDataForm& form, QKeyEvent* event, const std::function<void()>& editLots) {
  const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
  if (form.GetMode() != 0 || !plain || (event->key() != Qt::Key_F7 && event->key() != Qt::Key_F6)) return false;
  if (event->key() == Qt::Key_F7)
    editLots();
  else
    CheckItemOpeningBalance(form);
  event->accept();
  return true;
}

void CStmasForm::keyPressEvent(QKeyEvent* event) {
  if (!ItemBrowseKey(*this, event, [this] { EditLots(); })) CDataForm::keyPressEvent(event);
}

void CheckItemOpeningBalance(CDataForm& form) {
  if (form.GetMode() != 0 || form.IsNoRecord()) return;
  // The check must see the item as it stands on file, not an older copy in the buffer.
  form.RereadRecord();
  CheckBalanceForward(&form.formDb, 1);
}

// Reads the item again on both sides of the recalculation: before, so that it starts from the
// figures on file, and after, so that the screen shows what it wrote.
void RecalculateItemCost(CDataForm& form) {
  if (form.GetMode() != 0 || form.IsNoRecord() || !form.AllowWritingCommand(kCmdRecalcCost)) return;
  form.RereadRecord();
  RecalcItemStock(&form.formDb, 1);
  form.LogWritingCommand(kCmdRecalcCost);
  ShowMessage(4, kMsgRecalculated);
  form.RereadRecord();
  form.ShowRecord();
}

void CStmasForm::CheckOpeningBalance() { CheckItemOpeningBalance(*this); }

void CStmasForm::RecalculateCost() { RecalculateItemCost(*this); }

void CStmasForm::OpenReorder() {
  // Besides modes 1 and 3, this is stopped by the right worked out once in InitialUpdate.
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord() || !reorderAllowed) return;
  // Set before the command is sent, so the item is already known when the reorder window opens.
  SetReorderItem(::FieldBytes(GetFldSTMAS(formDb)->stkcod).c_str());
  // The main window opens the reorder window, or brings it forward, on the item.
  QTimer::singleShot(0, this, [] {
    // Runs from the event loop, after the present command has finished, and does nothing if there
    // is no main window.
    if (CMainFrame* main = CMainFrame::Instance()) main->OnCommand(static_cast<int>(kCommandReorderItem));
  });
}

// Asks for a new code and moves the item to it. The old and new codes pass through STKCOD1 and
// STKCOD2 of the parameter record, which the sub-screen "GSTFIX" edits. The rights are settled
// before that screen opens.
void ChangeItemCode(CDataForm& form) {
  if (form.GetMode() != 0 || form.IsNoRecord()) return;
  CQVData* db = &form.formDb;
  DATA4* params = UseISFLD(*db);
  DATA4* items = form.currentTable;
  if (params == nullptr || items == nullptr) return;
  if (d4recNo(params) < 1) d4top(params);
  // The record number is kept because the sub-screen and the change can both move the item table.
  const long rec = d4recNo(items);
  const std::string oldCode = ::FieldBytes(GetFldSTMAS(*db)->stkcod);
  std::string offered = oldCode;
  // With a picture length of 8, a 20-byte code is offered as its first 8 bytes. A length of zero,
  // or one not shorter than the code, leaves it whole.
  if (const int length = Company().stockPictureLength; length > 0 && length < static_cast<int>(offered.size()))
    offered.resize(static_cast<size_t>(length));
  f4assign(d4field(params, "STKCOD1"), oldCode.c_str());
  f4assign(d4field(params, "STKCOD2"), offered.c_str());
  SetAuthorizingUser(SessionUserId());
  int right = form.GetChangeCodeRight();
  // Both the right and level 9 are needed; a user who lacks either must have the change approved,
  // and without approval nothing is asked.
  if (right <= 0 || GetUserLevel() < kChangeCodeLevel) {
    right = AuthorizeApprove(db, kChangeCodeLevel, kMsgCodeChanged, -1);
    if (right < 1) return;
  }
  const int confirmed = RunSubScreen(form, "GSTFIX", kChangeCodeDialog, nullptr, 0, nullptr, nullptr, 0);
  // Goes back to the item before the result is looked at, as the change works on the current
  // record and a cancelled screen must show the same item.
  d4go(items, rec);
  if (confirmed == 1) {
    const std::string fresh = ::FieldBytes(d4field(params, "STKCOD2"));
    // Logged after a successful change, and just when the right in force, the user's own or the
    // approver's, is 2.
    if (ChangeStockItemCode(db, fresh) == 0 && right == 2)
      WriteActivityLogKey(db, kMsgCodeChanged, oldCode.c_str(), TrimmedRight(oldCode).c_str(),
                          TrimmedRight(fresh).c_str());
    d4go(items, rec);
    // The account set record is looked up again, because the related table may have been left
    // elsewhere.
    RefreshDbfRelation(items);
  }
  form.ShowRecord();
}

CStmasFrame::CStmasFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CStmasForm;
  form_->SetWritingCommands({kCmdRemark});
  // The check only reports; the reorder window opens on the item.
  form_->SetReadOnlyCommands({kCmdCheckForward, kCmdCheckForwardKey, kCmdReorder, kCmdReorderKey});
  static const int kTools[] = {kCmdAdd,    kCmdEdit,       kCmdDelete,       kToolSeparator, kCmdCancel,
                               kCmdSave,   kToolSeparator, kCmdFirst,        kCmdPrevious,   kCmdNext,
                               kCmdLast,   kCmdFindKey,    kToolSeparator,   kCmdPrint,      kToolSeparator,
                               kCmdRemark, kCmdCheckForward, kCmdRecalcCost, kCmdChangeCode, kCmdReorder};
  static const ToolButtonRow kDropDowns[] = {
      {kCmdFindKey, 0, 0, kSearchMenu}, {kCmdPrint, 0, 0, kItemPrintMenu}, {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  // Called after Create, so a closeRequested sent on failure comes from a form already placed in
  // its window.
  form_->InitialUpdate();
}

void CStmasForm::EditItemRemarks() {
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord()) return;
  EditRemarks(*this, ::FieldBytes(GetFldSTMAS(formDb)->stkcod), 20);
}

bool CStmasFrame::OnFrameCommand(int command) {
  // Describes this window's searches for the shared command handler. The type "0" is the one
  // BeforeAdd gives a new item; the repair window sets no type.
  ItemFileCommands commands;
  commands.findCode = "stm, STMAS4, 20, 0, %s, ,1,1";
  commands.codeCaption = kStrStockCode;
  commands.codeOrder = "STMAS4";
  commands.findName = "nm, STMAS5, 30, 0, %s, ";
  commands.nameCaption = kStrStockName;
  commands.nameOrder = "STMAS6";
  commands.findBarCode = "sn, STMAS9, 20, 1, %s, ";
  commands.barCodeCaption = kStrBarCode;
  commands.types = "0";
  commands.families = families_;
  // Handles the commands common to both item windows first, and what it declines goes on to the
  // switch and then the base class.
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdRemark: form_->EditItemRemarks(); return true;
    case kCmdLocations: form_->EditLocations(); return true;
    case kCmdLots: form_->EditLots(); return true;
    case kCmdChangeCode:
    case kCmdChangeCodeKey: ChangeItemCode(*form_); return true;
    case kCmdCheckForward:
    case kCmdCheckForwardKey: form_->CheckOpeningBalance(); return true;
    case kCmdRecalcCost: form_->RecalculateCost(); return true;
    case kCmdReorder:
    case kCmdReorderKey: form_->OpenReorder(); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}
