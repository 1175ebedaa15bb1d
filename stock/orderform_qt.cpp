// The callbacks and print stamps the purchase-order and sales-order forms
// share.
#include "stock/orderform_qt.h"

#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/discount.h"
#include "base/messages.h"
#include "base/resources.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/filter.h"
#include "data/periods.h"
#include "data/recordlock.h"
#include "data/qvdata.h"
#include "forms/callbacks.h"
#include "forms/choiceboxes.h"
#include "forms/codetable.h"
#include "forms/dataform_qt.h"
#include "forms/fieldedit.h"
#include "forms/partyfile.h"
#include "forms/remarks.h"
#include "forms/questions_qt.h"
#include "forms/subscreen_qt.h"
#include "ledger/docappend.h"
#include "qvtable_stmas.h"
#include "report/docprint_qt.h"
#include "shell/resources_qt.h"
#include "shell/rights.h"
#include "stock/quickadd_qt.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// These numbers are passed as they stand to the error box and the activity log, so each has to
// agree with the text or event kept under it.
constexpr int kMsgNotOnFile = 2;
constexpr int kMsgCancelledDocument = 30;
constexpr int kMsgApprovedDocument = 88;
constexpr int kMsgNotOpenForApproval = 76;
constexpr int kLogApproved = 565;
constexpr int kLogApprovalWithdrawn = 568;
// RunAutoAdjust compares the user's level with this and passes the same number to AuthorizeEdit.
constexpr int kAutoAdjustLevel = 5;
constexpr int kMsgPartyChangedWithLines = 4037;

// A cross-cast: OrderForm is a second base beside CDataForm, so the run-time type has to be asked.
// The result is null for a null form or one that is not an order form, and the callbacks test for
// that before going on.
OrderForm* OrderFormOf(CallbackCall& call) { return dynamic_cast<OrderForm*>(call.form); }
// The pointer must have been turned into void* from a CDataForm*. An OrderForm* handed over as
// void* would be read at the wrong base, because the static_cast cannot adjust the address.
OrderForm* OrderFormOf(void* owner) { return dynamic_cast<OrderForm*>(static_cast<CDataForm*>(owner)); }

// atof reads as far as the text is a number: "12.5x" gives 12.5, while blank text or letters give
// 0, the same as a missing text.
double Typed(const CallbackCall& call) { return call.text != nullptr ? std::atof(call.text->c_str()) : 0; }
void Refresh(CallbackCall& call) {
  if (call.desc != nullptr && call.form != nullptr) call.form->RefreshGridRow(*call.desc);
}

}  // namespace

// The seek is wanted for its side effect too: ApprovalLevel and AsksBeforeApprovingUnprinted read
// ISRUN fields straight after it, and do so only when it succeeds.
bool OrderForm::SeekSeries() {
  return SeekRunningNumber(&OrderDataForm().formDb, OrderSettings().docType, nullptr) == 0;
}

// A series level below 1 counts as not set, whether it is blank, "0" or not a number. With "0" in
// the series and 2 for the company the result is 2, so a series cannot switch approval off by
// itself.
int OrderForm::ApprovalLevel() {
  DATA4* series = OrderDataForm().formDb.ISRUN_data;
  const int own = SeekSeries() ? std::atoi(FieldBytes(d4field(series, "APPROV_LEV")).c_str()) : 0;
  return own >= 1 ? own : Company().approvalLevel;
}

bool OrderForm::AsksBeforeApprovingUnprinted() {
  return SeekSeries() && FieldBytes(d4field(OrderDataForm().formDb.ISRUN_data, "APPROV_MET")) == "1";
}

int OrderForm::ApproveRight(int event) { return SettledApproveRight(OrderDataForm(), ApprovalLevel(), event); }

// The mode is 3 while the checks run because OrderEditable reads it, and in mode 3 passes over the
// tests for a cancelled order and for a party not on file.
void OrderForm::RunOrderCancel(int question, const std::function<void(int right)>& cancel) {
  CDataForm& form = OrderDataForm();
  if (form.GetMode() != 0 || form.IsNoRecord()) return;
  form.RereadRecord();
  if (form.CheckCancelDocRight() < 1) return;
  form.SetMode(3);
  DATA4* docs = form.currentTable;
  // The record number is noted before the lock and returned to once the lock is held, so the
  // checks and the cancel work on the order that was shown.
  const long rec = d4recNo(docs);
  if (LockRecord(docs, 0) == 0) {
    d4go(docs, rec);
    // It starts below 1, so a refusal by BeforeEdit or a "no" to the question skips the cancel but
    // still reaches the unlock and the return to browse mode.
    int right = -1;
    SetAuthorizingUser(SessionUserId());
    if (form.BeforeEdit() == 1 && ConfirmMessage(question)) right = CheckCancelRight(form);
    if (right >= 1) cancel(right);
    d4unlock(docs);
  }
  // This also runs when the lock was refused. A form left in mode 3 would have later edits judged
  // by the looser tests of a cancel.
  form.SetMode(0);
  form.RereadRecord();
  form.ShowRecord();
}

// The index counts grid fields only, not every field. With the fields text, grid, text, lines grid
// the answer is 1, which is what Grid() expects. A matching section whose grid does not exist also
// gives -1.
int OrderForm::LinesGrid() const {
  const CDataForm& form = const_cast<OrderForm*>(this)->OrderDataForm();
  int index = 0;
  for (const auto& f : form.fields) {
    if (f->kind != kFieldGrid) continue;
    if (f->gridSection == OrderNames().linesSection) return form.Grid(index) != nullptr ? index : -1;
    ++index;
  }
  return -1;
}

// With firstShutPage 2, a read-only header shuts pages 2 and 3 and leaves page 1 open; making it
// editable opens them all.
void OrderForm::SetOrderHeaderEditable(int on) {
  CDataForm& form = OrderDataForm();
  form.SetFieldsEditable(on);
  if (on)
    form.EnableAllTabPages();
  else
    for (int page = OrderNames().firstShutPage; page <= 3; ++page) form.DisableTabPage(page);
  if (adjustButton == nullptr) return;
  // The form's mode is read here, so it has to be set before this call. With adjustAtRestOnly, an
  // order in mode 1 or 2 keeps the button disabled even when on is 1.
  const bool atRest = form.GetMode() == 0 && !form.IsNoRecord();
  adjustButton->setEnabled(on != 0 && (atRest || !OrderNames().adjustAtRestOnly));
}

// The form is the button's parent and deletes it; adjustButton merely points to it. It stays null
// where the side names no button, which the other methods test for.
void OrderForm::AddAutoAdjustButton(int textResource) {
  const char* name = OrderNames().adjustButton;
  if (name == nullptr) return;
  CDataForm& form = OrderDataForm();
  // The command text's tool tip names the button.
  adjustButton = new QPushButton(ResourceString(textResource).section(QLatin1Char('\n'), 1, 1), &form);
  adjustButton->setObjectName(name);
  // Giving the form as context ends the connection when the form is destroyed, so the captured
  // this is not used after that.
  QObject::connect(adjustButton, &QPushButton::clicked, &form, [this] { AutoAdjustCommand(); });
  adjustButton->adjustSize();
  PlaceAutoAdjustButton();
}

// A form 800 wide puts the button's left edge at 600. A call before the button is made does
// nothing.
void OrderForm::PlaceAutoAdjustButton() {
  if (adjustButton != nullptr) adjustButton->move(OrderDataForm().width() * 3 / 4, 2);
}

int OrderForm::BeginOrderEdit(bool exemptFromPeriods) {
  if (!OrderEditable(exemptFromPeriods)) return 0;
  // The snapshot has to follow OrderEditable, which reads the record afresh; taken earlier it
  // could hold older values than the ones about to be edited.
  TakeOrderSnapshot();
  CDataForm& form = OrderDataForm();
  // A grid already chosen to go on to is kept; only a negative value is replaced.
  if (form.gridToResume < 0) form.gridToResume = LinesGrid();
  return 1;
}

void OrderForm::BlankNewOrder(char kind) {
  CDataForm& form = OrderDataForm();
  for (int page = 1; page <= 3; ++page) form.DisableTabPage(page);
  DATA4* docs = form.currentTable;
  // Moving to the end of the file first takes the buffer off the order that was current, so the
  // blanks and the new fields do not go into that order.
  d4goEof(docs);
  d4blank(docs);
  // The related tables are moved along with the blank header, so they no longer stand on the
  // previous order's records.
  RefreshDbfRelation(docs);
  const OrderFormNames& names = OrderNames();
  const RunningNumberSettings& series = OrderSettings();
  SetFieldText(d4field(docs, "RECTYP"), std::string(1, kind));
  // Just the two prefix characters go in here. AddNewOrder later hands this field to the append,
  // which settles the full number.
  SetFieldText(d4field(docs, names.numberField), std::string(series.prefix, 2));
  SetFieldText(d4field(docs, "DEPCOD"), PadText(series.department, 4));
  SetFieldText(d4field(docs, names.dateField), PadText(WorkingDate(), 8));
  SetFieldText(d4field(docs, names.lineDateField), PadText(WorkingDate(), 8));
}

void OrderForm::StartNewOrder() {
  CDataForm& form = OrderDataForm();
  const OrderSide side = OrderTables();
  const SeriesVatDefault vat = SeriesVatDefaults(&form.formDb, OrderSettings().docType);
  SetFieldText(d4field(side.docs, "FLGVAT"), std::string(1, vat.type));
  f4assignDouble(d4field(side.docs, "VATRAT"), vat.rate);
  SetFieldText(side.docstat, "N");
  OrderDocument().linesChanged = false;
  // The authorising user is set for the whole session by commands such as the cancel, so it is
  // cleared to keep an earlier name off this order.
  SetAuthorizingUser("");
  form.gridToResume = LinesGrid();
}

int OrderForm::AddNewOrder() {
  CDataForm& form = OrderDataForm();
  const OrderSide side = OrderTables();
  // The user stamp goes in before the append, so that it is part of the header being appended.
  side.stampUser();
  // The append lock is let go on every path.
  if (AppendDocumentHeader(&form.formDb, form.currentTable, side.number, OrderNames().numberTag,
                           OrderSettings().docType) != 1) {
    // BlankNewOrder shut the tab pages; they are opened again because the typed header stays on
    // screen for another try.
    form.EnableAllTabPages();
    form.ShowRecord(0, 0);
    return kOpRefused;
  }
  TakeOrderSnapshot();
  // gridToResume comes from StartNewOrder. Where it leads to no grid, the header stays editable,
  // since there are no lines to go on to.
  SetOrderHeaderEditable(form.Grid(form.gridToResume) == nullptr ? 1 : 0);
  return kOpDone;
}

// On success the form stays in mode 2 and the record stays locked; ending both is left to whatever
// follows. Each refusal comes before a lock is held, so only the mode has to be put back.
bool OrderForm::HoldOrderForLines(int flag) {
  CDataForm& form = OrderDataForm();
  // The mode is set ahead of BeforeEdit, because OrderEditable judges an order by the mode it
  // finds.
  form.SetMode(2);
  if (flag == 0 && form.BeforeEdit() != 1) {
    form.SetMode(0);
    return false;
  }
  DATA4* docs = form.currentTable;
  const long rec = d4recNo(docs);
  if (LockRecord(docs, 0) != 0) {
    form.SetMode(0);
    return false;
  }
  d4go(docs, rec);
  return true;
}

int OrderForm::DeleteCancelledOrder() {
  constexpr int kLogAuthorisedDelete = 563;
  CDataForm& form = OrderDataForm();
  const int right = CheckDeleteCancelledRight(form);
  if (right < 1) return kOpRefused;
  const OrderSide side = OrderTables();
  side.stampAuthUser();
  const std::string number = FieldBytes(side.number);
  // The remarks are found by the order's number, so they go while the order is still there to give
  // it. If they cannot be deleted, the order is refused deletion as well.
  if (DeleteDocRemarks(&form.formDb, number.c_str(), true) != 0) return kOpRefused;
  // Only a deletion that went beyond the user's own delete right is logged: a settled right of 2
  // where the user's own is below 2.
  if (right == 2 && form.rights[kRightDelete] < 2)
    WriteActivityLogKey(&form.formDb, kLogAuthorisedDelete, number.c_str(), TrimmedRight(number).c_str());
  // The order record itself is not deleted here; the answer kOpDefault differs from the kOpDone of
  // a finished step for that reason.
  return kOpDefault;
}

// The record is read again first, so the tests see what another user may have changed. The first
// test that fails shows its message and ends the check.
bool OrderForm::OrderEditable(bool exemptFromPeriods) {
  CDataForm& form = OrderDataForm();
  form.RereadRecord();
  const OrderFormNames& names = OrderNames();
  DATA4* docs = OrderTables().docs;
  const int mode = form.GetMode();
  auto refuse = [&form] {
    form.ShowRecord();
    return false;
  };
  if (!exemptFromPeriods && CheckFieldDateInPeriod(d4field(docs, names.dateField)) != 1) return refuse();
  if (f4ptr(OrderTables().docstat)[0] == 'C' && mode != 3) {
    ShowErrorBox(kMsgCancelledDocument);
    return refuse();
  }
  const std::string party = FieldBytes(d4field(docs, names.partyField));
  DATA4* parties = code4data(&form.formDb.cb4, names.partyTable);
  // There is no seek here: the party table is read where the order's relation has put it. A code
  // that is not on file leaves it on some other record or none, so the two codes differ. A blank
  // party on the order passes.
  const std::string onFile = parties != nullptr ? FieldBytes(d4field(parties, names.partyField)) : std::string();
  if (mode != 3 && !IsBlank(party) && onFile != party) {
    ShowErrorBox(names.msgPartyMissing, TrimmedRight(party).c_str(),
                 TrimmedRight(FieldBytes(d4field(docs, names.numberField))).c_str());
    return refuse();
  }
  // The approval stamp counts only while an approval level applies; at level 0 a stamped order may
  // still be edited.
  if (ApprovalLevel() >= 1 && !IsBlank(FieldBytes(d4field(docs, "APPROVE")))) {
    ShowErrorBox(kMsgApprovedDocument);
    return refuse();
  }
  return true;
}

void OrderForm::RunApproveCommand(bool approve, const std::function<void(int right)>& write) {
  CDataForm& form = OrderDataForm();
  if (form.GetMode() != 0 || form.IsNoRecord()) return;
  // The order is read afresh so that its status, print date and approval are the current ones and
  // not those from when it was shown.
  form.RereadRecord();
  DATA4* docs = OrderTables().docs;
  if (CheckFieldDateInPeriod(d4field(docs, OrderNames().dateField)) != 1) return;
  int right = 0;
  if (approve) {
    const char status = f4ptr(OrderTables().docstat)[0];
    if (status != 'N' && status != 'M') {
      ShowErrorBox(kMsgNotOpenForApproval);
      return;
    }
    // The question comes up only when the series asks for it and the print date is blank; the &&
    // order keeps the message away otherwise.
    if (AsksBeforeApprovingUnprinted() && IsBlank(FieldBytes(d4field(docs, "PRNDAT"))) &&
        !ConfirmMessage(OrderNames().msgApproveUnprinted))
      return;
    right = ApproveRight(kLogApproved);
    if (right < 1 || !ConfirmApproveToggle(form)) return;
  } else {
    // Withdrawing confirms first and settles the right second, the reverse of approving. Either
    // way write runs only with a right of at least 1.
    if (!ConfirmApprovedAction(form)) return;
    right = ApproveRight(kLogApprovalWithdrawn);
    if (right < 1) return;
  }
  write(right);
  form.RereadRecord();
  form.ShowRecord();
}

void OrderForm::RunAutoAdjust(const std::function<void()>& adjust) {
  CDataForm& form = OrderDataForm();
  if (form.GetMode() != 0 || form.IsNoRecord()) return;
  form.RereadRecord();
  const OrderFormNames& names = OrderNames();
  DATA4* docs = form.currentTable;
  char start[9] = {};
  // Dates stored as year, month, day compare correctly as text: "20231231" is less than
  // "20240101". A blank date sorts below any digit and is refused too. When the period dates
  // cannot be had, the test is passed over.
  if (GetPeriodDates(1, start, nullptr) == 0 &&
      FieldBytes(d4field(docs, names.dateField)).substr(0, 8) < std::string(start, 8)) {
    ShowErrorBox(names.msgBeforeFirstPeriod);
    return;
  }
  const long rec = d4recNo(docs);
  if (LockRecord(docs, 0) != 0) return;
  d4go(docs, rec);
  bool go = form.BeforeEdit() == 1 && ConfirmMessage(names.msgAskAutoAdjust);
  // A user at level 5 or above with the edit right goes straight on. One at level 4, or one
  // without the right, needs an authorisation, which is asked only after the question was answered
  // yes.
  if (go && (form.CheckEditRight() < 1 || SessionUserLevel() < kAutoAdjustLevel))
    go = AuthorizeEdit(&form.formDb, kAutoAdjustLevel, names.logAutoAdjust) > 0;
  if (go) adjust();
  // The lock is let go whether or not the adjustment ran, and before the record is read again for
  // display.
  d4unlock(docs);
  form.RereadRecord();
  form.ShowRecord();
}

int TakeOrderParty(CallbackCall& call, const std::string& savedParty,
                   const std::function<bool(const std::string& code)>& takeTerms) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CDataForm& data = form->OrderDataForm();
  const OrderSide side = form->OrderTables();
  const std::string code = PadText(*call.text, kPartyCodeWidth);
  if (data.GetMode() == 2) {
    // The same party typed again is accepted without calling takeTerms, so terms changed by hand
    // on the saved order are not overwritten.
    if (code == savedParty) return 1;
    // A filled nxtseq is the sign that the order already has lines.
    if (!IsBlank(FieldBytes(side.nxtseq))) {
      ShowErrorBox(kMsgPartyChangedWithLines);
      return 0;
    }
  }
  if (IsBlank(code)) return 1;
  // The terms are taken before the code is written, so a refusal leaves the order's party field as
  // it was.
  if (!takeTerms(code)) return 0;
  SetFieldText(d4field(side.docs, form->OrderNames().partyField), code);
  data.ShowRecord(0, 0);
  return 1;
}

int CheckOrderBillParty(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CDataForm& data = form->OrderDataForm();
  const OrderFormNames& names = form->OrderNames();
  DATA4* docs = form->OrderTables().docs;
  DATA4* parties = code4data(&data.formDb.cb4, names.partyTable);
  if (parties == nullptr) return 0;
  FIELD4* branch = d4field(docs, "ORGNUM");
  const std::string code = PadText(*call.text, kPartyCodeWidth);
  if (IsBlank(code)) {
    // The order matters: the refresh puts the party table back on the order's own party, and only
    // then is its branch number the right one to copy.
    RefreshDbfRelation(data.currentTable);
    f4assignDouble(branch, f4double(d4field(parties, "ORGNUM")));
    return 1;
  }
  d4tagSelect(parties, d4tag(parties, names.partyTag));
  // Any result but 0 counts as not found, including a seek that stops at the next higher code.
  if (d4seekN(parties, code.data(), kPartyCodeWidth) != 0) {
    ShowErrorBox(kMsgNotOnFile, TrimmedRight(code).c_str());
    RefreshDbfRelation(data.currentTable);
    return 0;
  }
  const bool taxOk = CheckDocumentPartyTaxId(code.c_str(), f4ptr(d4field(parties, "TAXID")),
                                             f4ptr(d4field(docs, "FLGVAT"))[0], f4ptr(d4field(docs, names.dateField)));
  // The branch number has to be read before the refresh below, which moves the party table away
  // from the billed party.
  if (taxOk) f4assignDouble(branch, f4double(d4field(parties, "ORGNUM")));
  RefreshDbfRelation(data.currentTable);
  data.ShowRecord(0, 0);
  return taxOk ? 1 : 0;
}

int ShowOrderBillParty(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr) return 1;
  CDataForm& data = form->OrderDataForm();
  const OrderFormNames& names = form->OrderNames();
  DATA4* p = data.formDb.ISFLD_data;
  DATA4* parties = code4data(&data.formDb.cb4, names.partyTable);
  if (p == nullptr || parties == nullptr) return 1;
  const std::string code = FieldBytes(d4field(form->OrderTables().docs, names.billField));
  // The sequence matches billShown: its first entry goes to field 68, then 69, 70 and 67. All four
  // are emptied first, so a blank or unknown code leaves nothing of the party shown before.
  const int shown[] = {68, 69, 70, 67};
  for (int n : shown)
    if (FIELD4* f = d4fieldJ(p, n)) f4assign(f, "");
  if (IsBlank(code)) return 1;
  d4tagSelect(parties, d4tag(parties, names.partyTag));
  if (d4seekN(parties, code.data(), kPartyCodeWidth) != 0) {
    // The not-found text goes into field 69, the line below the name, and the other three stay
    // empty.
    if (FIELD4* f = d4fieldJ(p, 69)) f4assign(f, names.billNotFound);
  } else {
    for (int i = 0; i < 4; ++i)
      if (FIELD4* f = d4fieldJ(p, shown[i])) f4assign(f, FieldBytes(d4field(parties, names.billShown[i])).c_str());
  }
  // The seek moved the party table off the order's own party, which OrderEditable and others read
  // without seeking. The early return for a blank code comes before that seek and needs no
  // refresh.
  RefreshDbfRelation(data.currentTable);
  return 1;
}

int CheckOrderNumber(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CDataForm& data = form->OrderDataForm();
  char number[13];
  // The number is handled as exactly 12 characters and a closing zero. The check gets this buffer,
  // and on success its contents go back into the cell.
  const std::string text = PadText(*call.text, 12);
  std::memcpy(number, text.data(), 12);
  number[12] = 0;
  DocNumberField field{call.desc != nullptr ? call.desc->validArgs.c_str() : "", data.GetMode(), data.currentTable};
  if (!ValidateDocNumber(number, field, form->OrderSettings().prefix)) return 0;
  *call.text = std::string(number, 12);
  return 1;
}

int CheckOrderDate(CallbackCall& call, const std::string& savedDate, bool exempt, const char* book, int msgChanged) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const int mode = form->OrderDataForm().GetMode();
  const std::string date = PadText(*call.text, 8);
  // A new order has no earlier date to protect, so its date is checked by itself and no question
  // is asked.
  if (mode == 1) return exempt ? 1 : ValidateEntryDate(date.c_str(), book, 1, 1);
  if (!exempt && !ValidateEntryDate(date.c_str(), book, 2, 1)) return 0;
  if (date == savedDate) return 1;
  // The old date is checked as well as the new one. An order saved in a closed January and changed
  // to an open February passes the first check and is refused here.
  if (!exempt && !ValidateEntryDate(savedDate.c_str(), book, 2, 1)) return 0;
  return ConfirmMessage(msgChanged) ? 1 : 0;
}

int CheckOrderDiscount(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  std::string text = *call.text;
  // v_disc works on a plain buffer of 10 characters and a terminator. Text of "5%" is followed by
  // nine zero bytes, and going back through c_str drops them again.
  text.resize(11, '\0');
  v_disc(text.data(), 10);
  *call.text = std::string(text.c_str());
  const OrderSide side = form->OrderTables();
  f4assign(side.disc, call.text->c_str());
  side.recalcTotals();
  form->OrderDataForm().ShowRecord(0, 0);
  return 1;
}

int TakeOrderAmount(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.field == nullptr) return 1;
  // The amount goes to whichever field the call names, so one callback can serve several amount
  // cells. It is stored before the totals are worked out, since they have to include it.
  f4assignDouble(call.field, Typed(call));
  form->OrderTables().recalcTotals();
  form->OrderDataForm().ShowRecord(0, 0);
  return 1;
}

int TakeOrderLinePrice(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr) return 0;
  const OrderSide side = form->OrderTables();
  const double price = Typed(call);
  // A price of zero leaves the free mark alone, so a line already marked free stays so.
  if (CompareAmounts(price, 0) != 0) SetFieldText(side.free, " ");
  f4assignDouble(side.amounts.unitpr, price);
  ApplyOrderLineDiscount(side.amounts);
  Refresh(call);
  return 1;
}

int OrderLinePriceEnterable(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr) return 0;
  if (CompareAmounts(f4double(form->OrderTables().amounts.unitpr), 0) == 0) return 1;
  const int rule = Company().priceChangeRule;
  if (rule == 'Y') return 1;
  if (rule == 'N') return 0;
  // A digit is the lowest level allowed: with '3', levels 3 and above may change the price. A rule
  // that is none of these characters lets everyone in.
  if (rule >= '0' && rule <= '9') return SessionUserLevel() >= rule - '0' ? 1 : 0;
  return 1;
}

int CheckOrderLineLocation(CallbackCall& call, const std::string& loc) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr) return 0;
  CQVData* db = form->OrderDocument().db;
  const std::string item = FieldBytes(form->OrderTables().stkcod);
  // An item that cannot be found is refused without a message; the message below is for a location
  // not on file.
  if (SeekStockItem(db, item.c_str()) != 0) return 0;
  const char type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
  // This compares characters, so '3' and everything sorting after it passes without a lookup. '1'
  // and '2' use the code table, and what remains, such as '0', needs a location of the item
  // itself.
  if (type >= '3') return 1;
  if (type == '1' || type == '2') {
    if (SeekCodeEntry(db, "21", loc.c_str()) == 0) return 1;
  } else if (FindItemLocation(db, item.c_str(), loc.c_str()) == 0) {
    return 1;
  }
  ShowErrorBox(kMsgNotOnFile, TrimmedRight(loc).c_str());
  return 0;
}

int CheckOrderLineDiscount(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const OrderSide side = form->OrderTables();
  // The discount is stored before the line amount is worked out from it, and the cell is then
  // given back what the field holds.
  SetFieldText(side.amounts.disc, PadText(*call.text, 10));
  ApplyOrderLineDiscount(side.amounts);
  *call.text = FieldBytes(side.amounts.disc);
  Refresh(call);
  return 1;
}

int CheckOrderLineAmount(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CDataForm& data = form->OrderDataForm();
  CQVData* db = form->OrderDocument().db;
  const OrderSide side = form->OrderTables();
  // The cell takes the amount the line settled on, which need not be the one typed, written with
  // two decimals: 12.5 becomes "12.50".
  const double amount = TakeOrderLineAmount(side.amounts, Typed(call));
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", amount);
  *call.text = text;
  Refresh(call);
  // The zero question depends on the line's stored value after the amount was taken, not on the
  // typed text.
  if (CompareAmounts(f4double(side.trnval), 0) != 0) return 1;
  // A set's own line is priced by its components.
  if (SeekStockItem(db, FieldBytes(side.stkcod).c_str()) == 0 && f4ptr(GetFldSTMAS(*db)->stktyp)[0] == '2') return 1;
  const int answer =
      AskZeroPriceLine(data.GetGridEditState(data.activeGrid) == 1 ? 1 : f4ptr(side.free)[0] == 'Y' ? 2 : 3);
  // Answer 1 keeps the user in the cell, 2 makes the line free, and any other answer accepts it at
  // zero without the free mark.
  if (answer == 1) return 0;
  if (answer == 2) {
    SetFieldText(side.free, "Y");
    // Price and discount are cleared together, so a free line keeps no leftover that could give it
    // a value later.
    f4assignDouble(side.amounts.unitpr, 0);
    SetFieldText(side.amounts.disc, std::string(10, ' '));
    f4assignDouble(side.amounts.discamt, 0);
  } else {
    SetFieldText(side.free, " ");
  }
  Refresh(call);
  return 1;
}

int AskOrderCancelDate(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr) return 0;
  CDataForm& data = form->OrderDataForm();
  const OrderSide side = form->OrderTables();
  // With nothing cancelled, an old date or reason would have no quantity to belong to, so both are
  // blanked and the sub-screen is not opened.
  if (QuantitySign(f4double(side.canqty)) == 0) {
    SetFieldText(side.canceldat, std::string(8, ' '));
    SetFieldText(side.canceltyp, "  ");
    return 1;
  }
  // The working date is filled in before the sub-screen opens, so it is there to be accepted or
  // changed; a date already present is kept.
  if (IsBlank(FieldBytes(side.canceldat))) SetFieldText(side.canceldat, PadText(WorkingDate(), 8));
  Refresh(call);
  const OrderFormNames& names = form->OrderNames();
  // A layout number is passed only if the active resources hold that dialog, else 0.
  // AskOrderLineDate does the same.
  const int layout = ActiveResources().FindDialog(names.cancelDialog) != nullptr ? names.cancelDialog : 0;
  return RunSubScreen(data, names.cancelScreen, layout, nullptr, data.GetMode() == 1 ? 1 : 0, nullptr, nullptr, 0) ==
                 1
             ? 1
             : 0;
}

int CheckOrderCancelReason(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // Without a cancelled quantity the reason is not looked up. Anything under 0.0001 counts as
  // none, negative quantities included.
  if (IsBlank(*call.text) || f4double(form->OrderTables().canqty) < 0.0001) return 1;
  if (SeekCodeEntry(form->OrderDocument().db, form->OrderNames().cancelReasons, PadText(*call.text, 2).c_str()) == 0)
    return 1;
  ShowErrorBox(kMsgNotOnFile, Trimmed(*call.text).c_str());
  return 0;
}

int AskOrderLineDate(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr) return 0;
  const OrderFormNames& names = form->OrderNames();
  const OrderSide side = form->OrderTables();
  // The null test must come first, since a side without such lines names no switch field.
  if (names.lineDateSwitch != nullptr && f4ptr(d4field(side.docs, names.lineDateSwitch))[0] == 'Y') {
    FIELD4* date = d4field(side.lines, names.lineDateField);
    if (IsBlank(FieldBytes(date))) SetFieldText(date, FieldBytes(d4field(side.docs, names.lineDateField)));
    CDataForm& data = form->OrderDataForm();
    const int layout = ActiveResources().FindDialog(names.lineDateDialog) != nullptr ? names.lineDateDialog : 0;
    // The sub-screen's answer is not used: the date field already holds a value and the shared
    // callback below decides the result.
    RunSubScreen(data, names.lineDateScreen, layout, nullptr, data.GetMode() == 1 ? 1 : 0, nullptr, nullptr, 0);
  }
  ScreenCallback shared = FindCallback(GetScreenCallbackTable(), "br_noEdit");
  return shared != nullptr ? shared(call) : 1;
}

int OrderLineBeforeAdd(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  return form != nullptr ? form->StartOrderLine() : 0;
}

// The answer is 0 for F7 as for every other key; the remarks are opened as a side effect.
int OrderLineHotKey(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form != nullptr && form->OrderDataForm().lastKey == kVkF7) form->RemarkCommand();
  return 0;
}

// EndOrderLines runs while the header is still read-only, and the record is shown last so that the
// screen has what it wrote.
int OrderLinesEsc(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  if (form == nullptr) return 1;
  form->EndOrderLines();
  form->SetOrderHeaderEditable(1);
  form->OrderDataForm().ShowRecord(0, 0);
  return 1;
}

// This and the two events below work on the same OrderDoc, which carries what is remembered here
// on to the change. A missing form is refused with 0 here, but with -1 by the edit and the delete.
int OrderLineBeforeEdit(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  return form != nullptr ? RememberOrderLine(form->OrderDocument(), form->OrderTables()) : 0;
}

int OrderLineEdit(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  return form != nullptr ? ChangeOrderLine(form->OrderDocument(), form->OrderTables()) : -1;
}

int OrderLineDelete(CallbackCall& call) {
  OrderForm* form = OrderFormOf(call);
  return form != nullptr ? RemoveOrderLine(form->OrderDocument(), form->OrderTables()) : -1;
}

int KeepSeriesOrders(void* owner) {
  OrderForm* form = OrderFormOf(owner);
  if (form == nullptr) return 1;
  const std::string number = FieldBytes(d4field(form->OrderDataForm().currentTable, form->OrderNames().numberField));
  // Only the first two characters are compared: with prefix "PO", "PO000123" is kept and
  // "PX000123" is left out. An owner that is no order form filters nothing.
  return number.compare(0, 2, std::string(form->OrderSettings().prefix, 2)) == 0 ? 1 : 0;
}

int OrderBeforePrint(CRwtReport* report, void* owner) {
  OrderForm* form = OrderFormOf(owner);
  if (form == nullptr) return -1;
  // printingRecord is filled here and handed to OrderAfterPrint, so the two have to run as a pair
  // on the same form.
  return BeforeDocumentPrint(report, form->OrderDataForm(), form->OrderTables().docs, &form->printingRecord,
                             form->OrderNames().numberField);
}

void OrderAfterPrint(CRwtReport* report, void* owner) {
  OrderForm* form = OrderFormOf(owner);
  if (form == nullptr) return;
  AfterDocumentPrint(report, form->OrderDataForm(), form->OrderTables().docs, form->OrderSettings().docType,
                     &form->printingRecord, form->OrderNames().numberField);
}

OrderCallbackTable::OrderCallbackTable(const OrderFormNames& names, std::initializer_list<CallbackEntry> own) {
  auto add = [this](std::string name, ScreenCallback function) {
    // An entry holds only a pointer to its name. emplace_back on a deque does not move the strings
    // already there, so the earlier pointers stay good; in a vector, growth would leave them
    // dangling.
    entries_.push_back({names_.emplace_back(std::move(name)).c_str(), function});
  };
  // The header.
  add(names.numberCallback, &CheckOrderNumber);
  add(names.discountCallback, &CheckOrderDiscount);
  add(names.amountCallback, &TakeOrderAmount);
  // The bill field's name makes both callback names: "billto" gives "v_billto" for the check and
  // "w_billto" for the display.
  add(std::string("v_") + names.billField, &CheckOrderBillParty);
  add(std::string("w_") + names.billField, &ShowOrderBillParty);
  // The lines.
  const std::pair<const char*, ScreenCallback> events[] = {
      {"_BeforeAdd", &OrderLineBeforeAdd}, {"_BeforeEdit", &OrderLineBeforeEdit}, {"_Edit", &OrderLineEdit},
      {"_Delete", &OrderLineDelete},       {"_HotKey", &OrderLineHotKey},         {"_Esc", &OrderLinesEsc}};
  // The event must be made a std::string, since two plain character pointers cannot be added. A
  // section named "lines" would give "lines_Edit".
  for (const auto& [event, function] : events) add(names.linesSection + std::string(event), function);
  add(names.priceEnterableCallback, &OrderLinePriceEnterable);
  add("vIT_disc", &CheckOrderLineDiscount);
  add("v_netamt", &CheckOrderLineAmount);
  add("v_canceltyp", &CheckOrderCancelReason);
  add("gf_noEdit", &AskOrderLineDate);
  // The quick-adds of the ship-to and item lists.
  add("arship_Edit", &QuickEditShipTo);
  add("stmas_Add", &QuickAddStockItem);
  add("stmas_Edit", &QuickEditStockItem);
  entries_.insert(entries_.end(), own.begin(), own.end());
  // Entries() hands out a bare pointer without a count, so this null pair marks the end and has to
  // stay the last entry.
  entries_.push_back({nullptr, nullptr});
}
