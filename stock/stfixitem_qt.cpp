/*
 * Runs the supervisor's repair window for one stock item, where corrections go to the records with
 * fewer side postings than in the item file. The screen "STFIX" calls the handlers in kCallbacks
 * by name. A grid edit passes from EditGrid to a BeforeAdd or BeforeEdit handler, then to an Add
 * or Edit handler, and ends in GridEnd, which unlocks the item's fields. The handlers share the
 * form's formDb, so they work on whichever record is current there, and CardBeforeEdit keeps the
 * old value that CardSave compares with later. CStfixFrame turns menu, toolbar and key commands
 * into calls on the form.
 */
#include "stock/stfixitem_qt.h"

#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "forms/dataform_qt.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_artrnrm.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "shell/rights.h"
#include "stock/cardrepair.h"
#include "stock/itemsets.h"
#include "stock/itemcallbacks.h"
#include "stock/itemcommands_qt.h"
#include "stock/itemfiles.h"
#include "stock/orderqty.h"
#include "stock/recalcstock.h"
#include "stock/stmas_qt.h"
#include "stock/stockcalc.h"
#include "stock/stockio.h"

namespace {

using namespace stockcalc;

constexpr int kFixDialog = 4902;
constexpr int kCountDialog = 4924;
constexpr int kCmdCards = 53589;
constexpr int kCmdLocations = 53587;
constexpr int kCmdLots = 53586;
constexpr int kCmdRemark = 53518;
constexpr int kCmdCheckForward = 44004;
constexpr int kCmdCheckForwardKey = 53585;
constexpr int kCmdRecalcCost = 44005;
constexpr int kCmdFromLots = 44006;
constexpr int kCmdOrders = 44007;
constexpr int kCmdChangeCodeKey = 53551;
constexpr int kMsgAskFromLots = 2698;
constexpr int kMsgUpdatedFromLots = 2697;
constexpr int kMsgDeleteWithCards = 4603;
constexpr int kMsgDeleted = 563;
constexpr int kMsgMustBePositive = 13;
constexpr int kMsgCountStateOnlyTk = 2174;
constexpr int kMsgCountLineOnlyTk = 2175;
constexpr int kMsgKeepValue = 2683;
constexpr int kMsgValueKept = 2684;
constexpr int kMsgAddCountLine = 2690;
constexpr int kMsgMakeCountLine = 2693;
constexpr int kMsgFixStandardPrice = 2696;
constexpr int kStatusBar = 16;
constexpr int kTopLevel = 9;
constexpr int kSearchMenu = 4012;
constexpr int kCheckForwardMenu = 4002;
constexpr int kRecalcCostMenu = 103;
constexpr int kStrStockCode = 28509;
constexpr int kStrStockName = 28510;
constexpr int kStrBarCode = 28511;

// Gives null when the callback comes from another kind of form, so each handler tests the result
// before using it.
CStfixForm* FormOf(CallbackCall& call) { return dynamic_cast<CStfixForm*>(call.form); }
// Resolved by name while kCallbacks is being initialised, so a handler renamed in the shared table
// must be renamed there too.
ScreenCallback Item(const char* name) { return FindCallback(kStockItemCallbacks, name); }
STCRD_FLD* Card(CStfixForm* form) { return GetFldSTCRD(form->formDb); }
std::string ItemCode(CStfixForm* form) { return ::FieldBytes(GetFldSTMAS(form->formDb)->stkcod); }
// rfind with start position 0 can match at the very beginning only, which makes this a prefix
// test: "TK0001" passes and "ATK001" does not.
bool OnCountDocument(CStfixForm* form) { return ::FieldBytes(Card(form)->docnum).rfind("TK", 0) == 0; }

// call.line holds a record number. Zero or less means the row has no record yet, and the current
// record is then left where it is.
DATA4* GoRow(DATA4* d, CallbackCall& call) {
  if (d != nullptr && call.line > 0 && d4recNo(d) != call.line) d4go(d, call.line);
  return d;
}


// v_TKflag: state 5 belongs to count-adjustment documents.
int CountState(CallbackCall& call) {
  CStfixForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // An empty text passes, and so does a first character other than '5'. Just the first byte is
  // looked at, because the state is one character.
  if (!call.text->empty() && (*call.text)[0] == '5' && !OnCountDocument(form)) {
    ShowErrorBox(kMsgCountStateOnlyTk);
    return 0;
  }
  return 1;
}

// v_seqnum: digits stand right-aligned in three places, once per document.
int CardLineNumber(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  std::string number = PadText(call.text->substr(0, std::min<size_t>(call.text->size(), 3)), 3);
  std::string digits;
  for (char ch : number) {
    // 0xA0 is the non-breaking space of the Thai code page. The cast is needed because char may be
    // signed, and the plain comparison would then fail.
    if (ch == ' ' || ch == static_cast<char>(0xA0)) continue;
    // A number with a letter in it is kept as typed, without alignment, but must still be unique
    // in the document.
    if (ch < '0' || ch > '9') return CheckGridKeyUnique(call);
    digits += ch;
  }
  // "7" becomes "  7" and "12 " becomes " 12", so equal numbers compare equal and the lines sort
  // by number. The text was cut to three characters above, so the count of spaces cannot go below
  // zero.
  if (!digits.empty()) *call.text = std::string(3 - digits.size(), ' ') + digits;
  return CheckGridKeyUnique(call);
}

// v_factor: a positive factor gives the stock quantity; a lot may keep none.
int CardFactor(CallbackCall& call) {
  CStfixForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // atof gives 0 for text that is not a number, so such input takes the same path as a typed zero.
  const double factor = std::atof(call.text->c_str());
  STCRD_FLD* c = Card(form);
  if (factor > 0) {
    // With trnqty 5, a factor of 12 makes xtrnqty 60. It is set here because the factor's check is
    // the point where both numbers are known.
    f4assignDouble(c->xtrnqty, factor * f4double(c->trnqty));
    return 1;
  }
  // A line dated before the first period is an opening lot. Its zero or negative factor is
  // accepted, and xtrnqty keeps the figure it had.
  if (::FieldBytes(c->docdat) < FirstPeriodStart()) return 1;
  ShowErrorBox(kMsgMustBePositive);
  return 0;
}

// Returning 1 lets the new row open and 0 refuses it. The row starts blank except for its status;
// the item code follows in LocationAdd.
int LocationBeforeAdd(CallbackCall& call) {
  CStfixForm* form = FormOf(call);
  if (form == nullptr) return 0;
  d4blank(form->formDb.STLOC_data);
  f4assign(GetFldSTLOC(form->formDb)->locstat, "A");
  return 1;
}

// Ties the row to the item on screen. Unlike the item window's handler of the same name, this one
// does not go through SaveLocationOpening, so opening figures typed here are not posted from this
// handler.
int LocationAdd(CallbackCall& call) {
  CStfixForm* form = FormOf(call);
  if (form == nullptr) return -1;
  f4assign(GetFldSTLOC(form->formDb)->stkcod, ItemCode(form).c_str());
  StampStmasUser(&form->formDb);
  return 0;
}

// Serves both the edit and the deletion of a location: the item's user stamp is renewed and the
// figures are left as the user entered them.
int StampOnly(CallbackCall& call) {
  CStfixForm* form = FormOf(call);
  if (form == nullptr) return -1;
  StampStmasUser(&form->formDb);
  return 0;
}

// Undoes the SetFieldsEditable(0) of EditGrid. Without it the item's own fields would stay locked
// after the grid is left.
int GridEnd(CallbackCall& call) {
  CStfixForm* form = FormOf(call);
  if (form != nullptr) form->SetFieldsEditable(1);
  return 1;
}

// The item code is filled in at once, so that checks made while the row is typed already see whose
// card line it is.
int CardBeforeAdd(CallbackCall& call) {
  CStfixForm* form = FormOf(call);
  if (form == nullptr) return 0;
  d4blank(form->formDb.STCRD_data);
  f4assign(Card(form)->stkcod, ItemCode(form).c_str());
  return 1;
}

int CardBeforeEdit(CallbackCall& call) {
  CStfixForm* form = FormOf(call);
  // The row's record must be current before the figures are kept; otherwise they would be those of
  // another card line.
  if (form == nullptr || GoRow(form->formDb.STCRD_data, call) == nullptr) return 0;
  form->keptValue = f4double(Card(form)->xtrnval);
  form->keptPrice = f4double(Card(form)->unitpr);
  return 1;
}

// The counted quantity of a count line, asked on "GPHYBAL.G".
bool AskCountedQuantity(CStfixForm* form) {
  DATA4* params = UseISFLD(form->formDb);
  if (params == nullptr) return false;
  // A record number below 1 means that the parameter table has not been positioned, and PHYQTY
  // could not be read from it.
  if (d4recNo(params) < 1) d4top(params);
  // A result other than 1 means the user did not confirm. cntqty is then untouched, and the
  // callers refuse the line.
  if (RunSubScreen(*form, "GPHYBAL", kCountDialog, nullptr, 0, nullptr, nullptr, 0) != 1) return false;
  f4assignDouble(Card(form)->cntqty, f4double(d4field(params, "PHYQTY")));
  return true;
}

void SelfStamp(CStfixForm* form, const char* mark) {
  // The user id is padded to eight places so that the mark starts in the ninth: "ANN" gives "ANN
  // SelfAdd".
  std::string stamp = PadText(SessionUserId(), 8) + mark;
  SetFieldText(Card(form)->selfstamp, stamp);
}

// Saves a card line for both adding and editing; 0 accepts it and -1 refuses it. Codes 10 and 11
// are count lines with rules of their own, and the other codes get their figures from
// SetCardLineFigures. Fields are assigned before the later questions are asked, so a refusal can
// leave the record buffer partly changed.
int CardSave(CallbackCall& call, bool adding) {
  CStfixForm* form = FormOf(call);
  if (form == nullptr) return -1;
  STCRD_FLD* c = Card(form);
  f4assign(c->stkcod, ItemCode(form).c_str());
  const int code = CardMovementCode(&form->formDb);
  const std::string unit = ::FieldBytes(GetFldSTMAS(form->formDb)->qucod);
  if (code == 10 || code == 11) {
    if (adding) {
      // The document is tested first, so the question is not put for a line that would be refused
      // anyway.
      if (!OnCountDocument(form) || !AskMessage(kMsgAddCountLine)) return -1;
      // A count line is in the item's own unit, as every new line.
      SetCardLineFigures(&form->formDb, true, unit.c_str());
      SelfStamp(form, "SelfAdd");
      f4assign(c->linstat, "5");
      // The counted quantity is asked last, when the line already has its figures, stamp and
      // state.
      if (!AskCountedQuantity(form)) return -1;
      return 0;
    }
    // Editing splits here: code 11 must end with a counted quantity, while code 10 goes on to the
    // standard price below.
    if (code == 11) {
      if (!OnCountDocument(form)) {
        ShowErrorBox(kMsgCountLineOnlyTk);
        return -1;
      }
      SelfStamp(form, "SelfEdi");
      // A line already in state 5 is not asked about again. f4ptr points into the record buffer,
      // where fields have no terminator, so a single byte is compared.
      if (f4ptr(c->linstat)[0] != '5') {
        if (!AskMessage(kMsgMakeCountLine)) return -1;
        f4assign(c->linstat, "5");
      }
      return AskCountedQuantity(form) ? 0 : -1;
    }
    // A count line priced at the standard cost may have its price fixed.
    std::string ref = ::FieldBytes(c->refkey);
    // The reference is tested before the question, so other code 10 lines are saved without being
    // asked.
    if (ref.rfind("STNPR", 0) == 0 && AskMessage(kMsgFixStandardPrice)) {
      // The key is filled to 15 places so that positions 12 to 14 exist for the mark: "STNPR"
      // becomes "STNPR", seven spaces and "FIX".
      ref.resize(15, ' ');
      ref.replace(12, 3, "FIX");
      SetFieldText(c->refkey, ref);
      // With unitpr 12.50 and xtrnqty 4 the value is 50, written alike to xtrnval, netval and
      // trnval.
      const double value = f4double(c->unitpr) * f4double(c->xtrnqty);
      f4assignDouble(c->xunitpr, f4double(c->unitpr));
      f4assignDouble(c->xtrnval, value);
      f4assignDouble(c->netval, value);
      f4assignDouble(c->trnval, value);
      // The remaining figures add what was returned. With retqty 1 and retval 10, the example
      // above gives remqty 5 and remval 60, and the remaining unit price is worked out from those
      // two.
      f4assignDouble(c->remqty, f4double(c->retqty) + f4double(c->xtrnqty));
      f4assignDouble(c->remval, f4double(c->retval) + value);
      f4assignDouble(c->remunitpr, ComputeUnitPrice(f4double(c->remval), f4double(c->remqty)));
    }
    return 0;
  }
  SetCardLineFigures(&form->formDb, adding, unit.c_str());
  // The comparison must follow SetCardLineFigures, because it sets the line's new value against
  // the one kept by CardBeforeEdit. With 100.00 kept, 120.00 now gives state 3 at once, while an
  // unchanged 100.00 gets it only if the user agrees.
  if (!adding && code == 2) {
    const bool changed = CompareAmounts(f4double(c->xtrnval), form->keptValue) != 0;
    if (changed || AskMessage(kMsgKeepValue)) {
      f4assign(c->linstat, "3");
      ShowMessage(kMsgWarning, kMsgValueKept);
    }
  }
  return 0;
}
int CardAdd(CallbackCall& call) { return CardSave(call, true); }
int CardEdit(CallbackCall& call) { return CardSave(call, false); }

}  // namespace

// Names the screen definition may call, closed by a null pair. The lot handlers are the item
// window's own; they reach this form through its OpeningLotRow base, which holds the lot's old
// figures.
const CallbackEntry CStfixForm::kCallbacks[] = {
    {"v_stkcod_dup", Item("v_stkcod_dup")},
    {"v_TKflag", CountState},
    {"v_seqnum", CardLineNumber},
    {"v_acccod", Item("v_acccod")},
    {"v_stkcod_x", Item("v_stkcod_x")},
    {"v_factor", CardFactor},
    {"vgrid_loccod", Item("vgrid_loccod")},
    {"v_lotdat", Item("v_lotdat")},
    {"vlot_seqnum", Item("vlot_seqnum")},
    {"stloc_BeforeAdd", LocationBeforeAdd},
    {"stloc_Add", LocationAdd},
    {"stloc_Edit", StampOnly},
    {"stloc_Delete", StampOnly},
    {"stloc_Esc", GridEnd},
    {"stlot_BeforeAdd", FindCallback(kOpeningLotCallbacks, "stlot_BeforeAdd")},
    {"stlot_Add", FindCallback(kOpeningLotCallbacks, "stlot_Add")},
    {"stlot_BeforeEdit", FindCallback(kOpeningLotCallbacks, "stlot_BeforeEdit")},
    {"stlot_Edit", FindCallback(kOpeningLotCallbacks, "stlot_Edit")},
    {"stlot_Delete", FindCallback(kOpeningLotCallbacks, "stlot_Delete")},
    {"stlot_Esc", GridEnd},
    {"stcrd_BeforeAdd", CardBeforeAdd},
    {"stcrd_BeforeEdit", CardBeforeEdit},
    {"stcrd_Add", CardAdd},
    {"stcrd_Edit", CardEdit},
    {"stcrd_Esc", GridEnd},
    {nullptr, nullptr},
};

CStfixForm::CStfixForm(QWidget* parent) : CDataForm(parent) {
  // The grids' keys enter editing; the recalculations rewrite the item.
  for (int command : {kCmdCards, kCmdLocations, kCmdLots, kCmdRecalcCost, kCmdFromLots, kCmdOrders})
    SetWritingCommand(command);
}

// Opens the tables, then the clones, then the screen, and shows the first item last. Any failure
// asks for the window to close and returns false.
bool CStfixForm::InitialUpdate() {
  if (!FirstUpdate()) return false;
  for (DATA4* (*use)(CQVData&) : {&UseISRUN, &UseSTTRN, &UseAPMAS, &UseAPTRN, &UseARMAS, &UseARTRN, &UseARTRNRM,
                                  &UseISTAB, &UseISFLD, &UseSTCRD, &UseSTLOC, &UseSTBOM, &UseISACC, &UseSTMAS})
    if (use(formDb) == nullptr || error4code(&formDb.cb4) < 0) {
      emit closeRequested();
      return false;
    }
  // The tag chosen here stays in force for later seeks in STBOM, so code that switches it must put
  // it back.
  d4tagSelect(formDb.STBOM_data, d4tag(formDb.STBOM_data, "STBOM2"));
  currentTable = formDb.STMAS_data;
  d4tagSelect(currentTable, d4tag(currentTable, "STMAS4"));
  // Done before the first record is shown, so that the user does not land on an item without a
  // code.
  RemoveBlankItemCodes(&formDb);
  OpenStockClones(&formDb);
  OpenStockItemClone(&formDb);
  // Each item pulls its account set along: an ACCCOD of "01" looks up "S01" in tag ISACC1. The
  // relation has to exist before GoFirst for the first item to show its set.
  AddDbfRelation(currentTable, "'S'+ACCCOD", formDb.ISACC_data, d4tag(formDb.ISACC_data, "ISACC1"));
  SetTemplateName(std::to_string(kFixDialog));
  if (LoadScreen("STFIX", kCallbacks) < 0) {
    emit closeRequested();
    return false;
  }
  GoFirst();
  SetKeyField(d4field(currentTable, "STKCOD"));
  return true;
}

// Starts from an empty record, where the item file starts from a copy of the item on screen.
int CStfixForm::BeforeAdd() {
  d4blank(currentTable);
  f4assign(GetFldSTMAS(formDb)->stktyp, "0");
  return 1;
}

// The two zeros are the opening quantity and value before the save; a new item has none.
int CStfixForm::OnAdd() { return SaveStockItem(&formDb, true, 0, 0) == 0 ? 1 : -1; }

// Stamps the user and posts nothing else. The item file sends an edit through SaveStockItem
// instead.
int CStfixForm::OnEdit() {
  StampStmasUser(&formDb);
  return 0;
}

// An item with card lines needs a confirmation and a user of level 9; one without needs just the
// delete right. If the signed-on user lacks either, another user may authorise it.
int CStfixForm::OnDelete() {
  int level = 0;
  {
    DATA4* cards = formDb.STCRD_data;
    // The selected order is shared with the cards grid, so it is put back right after the seek.
    TAG4* old = d4tagSelected(cards);
    d4tagSelect(cards, d4tag(cards, "STCRD4"));
    const bool hasCards = d4seek(cards, ItemCode(this).c_str()) == 0;
    d4tagSelect(cards, old);
    if (hasCards) {
      if (!AskMessage(kMsgDeleteWithCards)) return -1;
      level = kTopLevel;
    }
  }
  SetAuthorizingUser(SessionUserId());
  const int own = CheckDeleteRight();
  int right = own;
  // Level stays 0 for an item without cards. With cards, a level 5 user who holds the right still
  // goes to AuthorizeDelete.
  if (right <= 0 || GetUserLevel() < level) {
    right = AuthorizeDelete(&formDb, level, kMsgDeleted);
    if (right < 1) return -1;
  }
  StampStmasUser(&formDb);
  // Logs here when the deletion rests on another user's right of 2. Someone who holds 2
  // personally, and was stopped by level alone, is not logged here.
  if (right == 2 && own < 2)
    WriteActivityLogKey(&formDb, kMsgDeleted, ItemCode(this).c_str(), TrimmedRight(ItemCode(this)).c_str());
  return 0;
}

void CStfixForm::OnEsc() { SetFieldsEditable(1); }

// In browse F7 enters the lots, as their caption says, and F6 checks the
// balance forward, as in the item file; the other grids' keys are the
// module window's shared ones.
void CStfixForm::keyPressEvent(QKeyEvent* event) {
  // ItemBrowseKey reports false for a key it does not take, and that key must reach the base class
  // or the shared keys would stop working.
  if (!ItemBrowseKey(*this, event, [this] { EditGrid(2); })) CDataForm::keyPressEvent(event);
}

void CStfixForm::EditGrid(int index) {
  static const int kGridKeys[] = {kCmdCards, kCmdLocations, kCmdLots};
  // The index is checked before it is used on kGridKeys. The permission comes last, so it is not
  // consulted when no editing could start.
  if (GetMode() != 0 || IsNoRecord() || index < 0 || index > 2 || !AllowWritingCommand(kGridKeys[index])) return;
  BeginGridEdit(index, 1);
  // BeginGridEdit may decline. The item's fields are locked only once the grid is really active,
  // as otherwise nothing would unlock them.
  if (activeGrid == index) SetFieldsEditable(0);
}

void CStfixForm::CheckOpeningBalance() { CheckItemOpeningBalance(*this); }

void CStfixForm::RecalculateCost() { RecalculateItemCost(*this); }

void CStfixForm::UpdateFromLots() {
  // The question stands last in the chain, so the user is not asked about an update that mode or
  // rights would refuse.
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdFromLots) || !AskMessage(kMsgAskFromLots)) return;
  // Zero means success. The log and the message depend on it, but the record is read again in both
  // cases because the update may have touched the item.
  if (UpdateBalanceForwardCmd(&formDb, 1) == 0) {
    LogWritingCommand(kCmdFromLots);
    ShowMessage(kStatusBar, kMsgUpdatedFromLots);
  }
  RereadRecord();
  ShowRecord();
}

void CStfixForm::RecalculateOrders() {
  if (GetMode() != 0 || IsNoRecord() || !AllowWritingCommand(kCmdOrders)) return;
  RecalcOrderQuantitiesCmd(&formDb, 1, nullptr);
  LogWritingCommand(kCmdOrders);
  // The recalculation writes to the file, so the copy in the record buffer is out of date until it
  // is read again.
  RereadRecord();
  ShowRecord();
}

void CStfixForm::EditItemRemarks() {
  // Modes 1 and 3 are refused, and so is an empty file, since the remarks are filed under the code
  // of the item on screen.
  if (GetMode() == 1 || GetMode() == 3 || IsNoRecord()) return;
  EditRemarks(*this, ItemCode(this), 20);
}

CStfixFrame::CStfixFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  form_ = new CStfixForm;
  // Rights are declared before Create receives the toolbar, and the form's tables are opened after
  // it.
  form_->SetWritingCommands({kCmdRemark});
  form_->SetReadOnlyCommands({kCmdCheckForward, kCmdCheckForwardKey});
  static const int kTools[] = {kCmdAdd,      kCmdEdit,     kCmdDelete,   kToolSeparator,   kCmdCancel,
                               kCmdSave,     kToolSeparator, kCmdFirst,  kCmdPrevious,     kCmdNext,
                               kCmdLast,     kCmdFindKey,  kToolSeparator, kCmdRemark,     kCmdCheckForward,
                               kCmdRecalcCost, kToolSeparator, kCmdChangeCode};
  // 44006 and 44007 come from the lists of the check and the recalculation.
  static const ToolButtonRow kDropDowns[] = {{kCmdFindKey, 0, 0, kSearchMenu},
                                             {kCmdCheckForward, 0, 0, kCheckForwardMenu},
                                             {kCmdRecalcCost, 0, 0, kRecalcCostMenu},
                                             {0, 0, 0, 0}};
  Create(form_, kTools, static_cast<int>(sizeof kTools / sizeof kTools[0]), kDropDowns);
  form_->InitialUpdate();
  // Runs once the event loop is back, when the window may have been shown. The focus is taken only
  // if no widget has it, and naming form_ as context drops the call if the form is destroyed
  // first.
  QTimer::singleShot(0, form_, [form = form_] {
    if (QApplication::focusWidget() == nullptr && form->isVisible()) form->setFocus();
  });
}

bool CStfixFrame::OnFrameCommand(int command) {
  // The searches of the stock file, every kind of item.
  ItemFileCommands commands;
  commands.findCode = "stm, STMAS1, 20, 0, %s, ";
  commands.codeCaption = kStrStockCode;
  commands.codeOrder = "STMAS1";
  commands.findName = "nm, STMAS5, 30, 0, %s, ";
  commands.nameCaption = kStrStockName;
  commands.nameOrder = "STMAS6";
  commands.findBarCode = "sn, STMAS9, 20, 1, %s, ";
  commands.barCodeCaption = kStrBarCode;
  // The shared item commands get the first chance; the switch sees what they leave.
  if (RunItemFileCommand(*form_, command, commands)) return true;
  switch (command) {
    case kCmdCards: form_->EditGrid(0); return true;
    case kCmdLocations: form_->EditGrid(1); return true;
    case kCmdLots: form_->EditGrid(2); return true;
    case kCmdRemark: form_->EditItemRemarks(); return true;
    case kCmdCheckForward:
    case kCmdCheckForwardKey: form_->CheckOpeningBalance(); return true;
    case kCmdRecalcCost: form_->RecalculateCost(); return true;
    case kCmdFromLots: form_->UpdateFromLots(); return true;
    case kCmdOrders: form_->RecalculateOrders(); return true;
    case kCmdChangeCode:
    case kCmdChangeCodeKey: ChangeItemCode(*form_); return true;
    default: return CModuleFrame::OnFrameCommand(command);
  }
}
