// The quotation and sales-order form: frames, tables, the header and line
// callbacks, the record cycle, the commands and printing.
#include "receivables/oedocform_qt.h"

#include <QKeyEvent>
#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/discount.h"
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
#include "data/writescope.h"
#include "engine/date4.h"
#include "forms/codetable.h"
#include "forms/choiceboxes.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/fieldedit.h"
#include "forms/questions_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "ledger/docappend.h"
#include "qvtable_apmas.h"
#include "qvtable_arbal.h"
#include "qvtable_armas.h"
#include "qvtable_arship.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_oeslm.h"
#include "qvtable_oeso.h"
#include "qvtable_oesoit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"
#include "receivables/arheader.h"
#include "receivables/arquickadd_qt.h"
#include "receivables/oecommands.h"
#include "receivables/arcells.h"
#include "receivables/oeprint.h"
#include "report/docprint_qt.h"
#include "report/rwtreport.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"
#include "grid/gridctrl_qt.h"
#include "stock/docapproval.h"
#include "stock/linecells.h"
#include "stock/linelookup.h"
#include "stock/quickadd_qt.h"
#include "stock/setpicker.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// Appended to a key prefix as the upper bound of the browse range: it sorts above ASCII digits and
// letters when compared as an unsigned byte.
constexpr unsigned char kKeyEnd = 0xF9;
constexpr int kMsgCustomerMissingOnDoc = 4058;
constexpr int kMsgNotPrintable = 4239;
constexpr int kMsgReplaceShipDate = 4604;
constexpr int kMsgNotOnFile = 2;  // "'%s' is not on file."
constexpr int kStrAutoAdjustButton = 2001;
constexpr int kMsgOrderDateChanged = 4306;
constexpr int kMsgQuoteDateChanged = 4307;

// Gives null both for a call without a form and for one from another kind of form, so each
// callback tests the result before using it.
COeDocForm* FormOf(CallbackCall& call) { return dynamic_cast<COeDocForm*>(call.form); }
// Missing text and text that does not start with a number both give 0, so callers cannot tell
// those from a typed zero. Text such as "12x" gives 12.
double Typed(CallbackCall& call) { return call.text != nullptr ? std::atof(call.text->c_str()) : 0; }
void Refresh(CallbackCall& call) {
  if (call.desc != nullptr && call.form != nullptr) call.form->RefreshGridRow(*call.desc);
}
int SubScreen(COeDocForm& form, const char* name, int dialog) {
  // A dialog the active resources lack is passed on as 0 instead of its number. Callers take a
  // result of 1 as the user accepting the screen and anything else as a refusal.
  const int layout = ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0;
  return RunSubScreen(form, name, layout, nullptr, form.GetMode() == 1 ? 1 : 0, nullptr, nullptr, 0);
}

// --- Header -------------------------------------------------------------------

// "vSO_sodat": the date of a saved order cannot leave or enter a closed
// period; a quotation's date is never checked against the periods.
int CheckDate(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  const bool order = form->Kind() == kOeSalesOrder;
  // The exemption argument is true for a quotation whatever the company setting says, so the
  // setting matters only for orders.
  return CheckOrderDate(call, form->Doc().image.date, !order || Company().salesOrdersExemptFromPeriodCheck, "",
                        order ? kMsgOrderDateChanged : kMsgQuoteDateChanged);
}

// "vSO_cuscod": an order (not a quotation) for a customer over the credit
// limit is refused where the company locks them; the customer's terms come
// onto the document, its tax ID checked against the document's own VAT.
int CheckCustomer(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  // Cleared before the checks so that a name set for an earlier document or command is not carried
  // into this one.
  SetAuthorizingUser("");
  if (!ValidateCustomerCode(call)) return 0;
  const bool order = form->Kind() == kOeSalesOrder;
  // The tests run from left to right, so the credit check is reached only for an order, with the
  // lock switched on and a code typed. It is given the database and not the code, so keep it after
  // ValidateCustomerCode.
  if (order && Company().lockOrdersOverCredit && !IsBlank(PadText(*call.text, 10)) && CheckCustomerCreditLimit(&db) != 1)
    return 0;
  // The lambda copies the customer's defaults from the ARMAS buffer to the OESO buffer. Terms, and
  // for an order area and delivery, go in before the tax ID check; the organisation number,
  // discount and salesman follow only when that check passes.
  return TakeOrderParty(call, form->Doc().image.customer, [&db, order](const std::string& code) {
    OESO_FLD* o = GetFldOESO(db);
    ARMAS_FLD* m = GetFldARMAS(db);
    f4assignDouble(o->paytrm, f4double(m->paytrm));
    // A quotation does not take the area and delivery here. ConvertCommand fills them from the
    // customer when the quotation becomes an order.
    if (order) {
      SetFieldText(o->areacod, FieldBytes(m->areacod));
      SetFieldText(o->dlvby, FieldBytes(m->dlvby));
    }
    if (!CheckDocumentCustomerTaxId(code.c_str(), f4ptr(m->taxid), f4ptr(o->flgvat)[0], f4ptr(o->sodat))) return false;
    f4assignDouble(o->orgnum, f4double(m->orgnum));
    SetFieldText(o->disc, FieldBytes(m->disc));
    SetFieldText(o->slmcod, FieldBytes(m->slmcod));
    return true;
  });
}

// "vSO_duedat": the ship or expiry date from the days.
int CheckDays(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 1;
  OESO_FLD* o = GetFldOESO(*form->db);
  // Blank or non-numeric text counts as 0 days, which for an order makes the ship date the order
  // date itself.
  const long days = std::atol(call.text->c_str());
  f4assignLong(o->paytrm, days);
  // A quotation with fewer than one day has no computed expiry, so its date is blanked. The
  // exception is a document in edit mode 2 whose saved days were already below one: its date stays
  // as it is.
  if (form->Kind() == kOeQuotation && days < 1) {
    if (form->GetMode() == 2 && form->Doc().image.days < 1) return 1;
    SetFieldText(o->dlvdat, std::string(8, ' '));
    form->redisplayRequest = 1;
    return 1;
  }
  const std::string date = FieldBytes(o->sodat);
  if (IsBlank(date)) return 1;
  char due[9] = {};
  // The date becomes a day number, the days are added and the sum is written back as eight digits.
  // For example 20240115 with 30 days gives 20240214, so month and year ends need no care here.
  date4assign(due, date4long(date.c_str()) + days);
  // In mode 1 the date is replaced without a question. Otherwise the user is asked, but only if
  // the date would really change; answering no keeps the old date while the typed days, already
  // stored above, stay.
  if (form->GetMode() != 1 && FieldBytes(o->dlvdat) != due && !AskMessage(kMsgReplaceShipDate)) return 1;
  SetFieldText(o->dlvdat, std::string(due, 8));
  form->redisplayRequest = 1;
  return 1;
}

// "oecal_befvat": the two shares into APMAS's scratch buffer (never written).
int ShowShares(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || form->db->APMAS_data == nullptr) return 1;
  const OeShares s = OeDisplayShares(form->db);
  // The fields are found by position, not name, so a change in the order of the APMAS fields would
  // put the shares in the wrong place. A position that does not exist is skipped.
  if (FIELD4* f = d4fieldJ(form->db->APMAS_data, 20)) f4assignDouble(f, s.vatRated);
  if (FIELD4* f = d4fieldJ(form->db->APMAS_data, 21)) f4assignDouble(f, s.zeroRated);
  return 1;
}

// --- Line columns -------------------------------------------------------------

OESOIT_FLD* LineOf(COeDocForm& form) { return GetFldOESOIT(*form.db); }

// "v_stkcod".
int CheckItem(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  // The seek below compares 20 bytes, so the typed code is padded with blanks to that width first.
  const std::string code = PadText(*call.text, 20);
  // The seek uses whichever tag is selected, so the item code tag has to be chosen before it.
  SelectSTMAS1(db);
  if (d4seekN(db.STMAS_data, code.data(), 20) != 0) {
    ShowErrorBox(kMsgNotOnFile, TrimmedRight(code).c_str());
    return 0;
  }
  OESOIT_FLD* it = LineOf(*form);
  STMAS_FLD* m = GetFldSTMAS(db);
  SetFieldText(it->stkcod, code);
  // Only a new row (state 1) takes the item's unit, description and VAT code and a quantity of 1.
  // Changing the code on an existing row leaves what was entered there.
  if (form->GetGridEditState(form->activeGrid) == 1) {
    // An item without a factor above zero sells at a factor of 1: 12 stays 12, while 0 becomes 1.
    f4assignDouble(it->tfactor, f4double(m->sfactor) > 0 ? f4double(m->sfactor) : 1);
    SetFieldText(it->tqucod, FieldBytes(m->squcod));
    f4assignDouble(it->ordqty, 1);
    SetFieldText(it->stkdes, SessionLanguage() == 'E' ? FieldBytes(m->stkdes2) : FieldBytes(m->stkdes));
    // The item's VAT code is copied only when the series keeps VAT by line, as InitialUpdate
    // worked out in lineVat.
    if (form->Doc().lineVat) SetFieldText(it->itemvat, FieldBytes(m->vatcod));
  }
  Refresh(call);
  return 1;
}

// "vso_loccod".
int CheckLocation(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // On an existing row the location is accepted without any check; the rules below apply to other
  // rows only.
  if (form->GetGridEditState(form->activeGrid) == 2) return 1;
  const std::string loc = PadText(*call.text, 4);
  // A blank location is refused only where the company requires one, and it never reaches the
  // table lookup.
  if (IsBlank(loc)) return Company().salesOrderNeedsLocation ? 0 : 1;
  return CheckOrderLineLocation(call, loc);
}

// "v_ordqty": a new row is priced; the stock check every time.
int CheckOrderedQty(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const double qty = Typed(call);
  // Only a zero quantity is stopped here; a negative one goes on to pricing and the stock check.
  if (QuantitySign(qty) == 0) return 0;
  CQVData& db = *form->db;
  SetLineLookupSource(db.OESOIT_data, WorkingDate());
  OESOIT_FLD* it = LineOf(*form);
  const int state = form->GetGridEditState(form->activeGrid);
  // The quantity goes into the line buffer first, so the unit screen and the pricing that follow
  // run with it in place.
  f4assignDouble(it->ordqty, qty);
  // The selling unit and its ratio, when the company asks for them.
  const bool forward = form->lastKey == kVkReturn || (form->lastKey == kVkTab && !(QApplication::keyboardModifiers() & Qt::ShiftModifier));
  // The unit screen opens only when the user moves forward, with Enter or with Tab without Shift,
  // so Shift+Tab can leave the cell without it. Leaving the screen with anything but 1 refuses the
  // quantity.
  if (Company().salesAskUnit && forward && SubScreen(*form, "GOESQU.G", 2008) != 1) return 0;
  // An existing row is not priced again, so a changed quantity alone does not replace its price at
  // this step.
  if (state == 1) {
    PriceNewOeLine(form->Doc(), qty);
    Refresh(call);
  }
  // The last argument tells the stock check whether the row already exists, which is the case in
  // state 2.
  const int ok = CheckOeLineStock(form->Doc(), qty, state == 2);
  if (ok) {
    // Nothing of a new line has been delivered yet, so all of it remains: ordering 10 sets the
    // remaining quantity to 10. An existing line keeps its own remainder here, since part of it
    // may already have gone out.
    if (state == 1) f4assignDouble(it->remqty, qty);
    ApplyOeLineDiscount(&db);
    Refresh(call);
  }
  return ok;
}

// "v_chkreoder": the stock check alone.
int CheckReorder(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // Passes the typed quantity as for a row that is not yet saved, and neither prices the line nor
  // changes its quantities.
  return CheckOeLineStock(form->Doc(), Typed(call), false);
}

// "v_squ": a unit of the unit table, its factor with it.
int CheckUnit(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  const std::string unit = PadText(*call.text, 2);
  if (SeekCodeEntry(&db, "20", unit.c_str()) != 0) {
    // An unknown unit: the unit list decides.
    const int answer = PickOeLineUnit(call, &db);
    Refresh(call);
    // Any answer but 1 from the list becomes 0, so the cell is refused unless a unit was really
    // picked.
    return answer == 1 ? 1 : 0;
  }
  OESOIT_FLD* it = LineOf(*form);
  // Typing the same unit again skips the lookup, so a factor entered by hand on the line is not
  // overwritten.
  if (unit != FieldBytes(it->tqucod)) {
    // The lookup source is pointed at the order lines before the factor is asked for, as
    // CheckOrderedQty does before pricing.
    SetLineLookupSource(db.OESOIT_data, WorkingDate());
    GetUnitFactor(&db, GetFldSTMAS(db)->squcod, unit.c_str());
    SetFieldText(it->tqucod, unit);
  }
  Refresh(call);
  return 1;
}

// "f_sfactor": the factor may be typed while it is not above zero, or when
// the company allows it.
int FactorEnterable(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // The || binds before the ?:, so either condition alone opens the field. A factor of 0 can be
  // typed even where the company does not allow changes.
  return f4double(LineOf(*form)->tfactor) <= 0 || Company().salesFactorEditable ? 1 : 0;
}

// "v_sfactor": a factor of zero or below is refused (13).
int CheckFactor(CallbackCall& call) { return CheckLineUnitFactor(Typed(call)); }

// "squtabsl".
int PickUnit(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // Unlike CheckUnit, the list's answer goes back unchanged, so the caller sees every value and
  // not just 1 or 0.
  const int answer = PickOeLineUnit(call, form->db);
  Refresh(call);
  return answer;
}

// "v_unitpr": the price (or one picked with the price keys), then the line
// amounts.
int CheckPrice(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // The last key is handed over so that the price keys can be told from ordinary entry. A pick
  // that fails stops here, before the line amounts are worked out.
  if (!PickOeLinePrice(call, form->db, form->GetLastKey())) return 0;
  return TakeOrderLinePrice(call);
}

// --- Line grid events ---------------------------------------------------------

int LineAdd(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  // A result of -1 refuses the row; the failures further down return the same value.
  if (form == nullptr) return -1;
  CQVData& db = *form->db;
  const std::string item = FieldBytes(LineOf(*form)->stkcod);
  if (SeekStockItem(&db, item.c_str()) == 0 && f4ptr(GetFldSTMAS(db)->stktyp)[0] == '2') {
    // A set sold by picking its components: the components go in through
    // the picker (each with its back orders); the set line itself only
    // when it is priced or the user keeps it.
    OESOIT_FLD* it = LineOf(*form);
    const bool priced = f4double(it->unitpr) > 0;
    // The question is asked only for a set without a price. A priced set keeps its own line
    // without asking.
    const bool keepRow = priced || AskMessage(kMsgZeroPricedSet);
    // The line is numbered before its buffer is copied below, so the copy put back later already
    // carries its number.
    if (!NumberOeLine(form->Doc())) return -1;
    // A byte copy of the whole line buffer. The picker adds its component lines through the same
    // table, and without the copy the set line's values would be lost by the time it is saved.
    const std::string row(d4record(db.OESOIT_data), static_cast<size_t>(d4recWidth(db.OESOIT_data)));
    const int picked = PickSoSetComponents(form, call.desc, priced ? 1 : 0);
    // The set line is added after its components, and only if the picker returned 1 and the row is
    // to be kept. With 1 and no row kept, just the components remain on the order.
    if (picked == 1 && keepRow) {
      std::memcpy(d4record(db.OESOIT_data), row.data(), row.size());
      if (AddOeLine(form->Doc()) != 1) return -1;
    }
    // A picker result of 0 drops the whole entry, so the set line is not saved on its own.
    if (picked == 0) return -1;
    StampOesoUser(&db);
    // Rows were added without going through the grid, so it is reloaded here. The return value 2
    // marks this case apart from the ordinary result of AddOeLine.
    form->ReloadGrid(form->LinesGrid(), 0);
    return 2;
  }
  return AddOeLine(form->Doc());
}

// --- Conversion prompt --------------------------------------------------------

// "vQT_sodup": the new order's number.
int CheckNewOrderNumber(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  // The number is 12 characters wide: a two-character prefix, then ten for the number itself.
  std::string text = PadText(*call.text, 12);
  // A number left blank after its prefix means the next free one, so the new-number marker is put
  // in its place.
  if (IsBlank(text.substr(2))) text.replace(2, 10, PadText(kNewDocNumber, 10));
  // The marker is accepted without a duplicate check, because the real number is not given out
  // yet.
  if (text.compare(2, 8, kNewDocNumber, 8) == 0) {
    *call.text = text;
    return 1;
  }
  char number[13];
  std::memcpy(number, text.data(), 12);
  number[12] = 0;
  // Normalised before the search, so that a number typed in another form is compared as it would
  // be stored. The same normalised text is then put back in the prompt.
  NormalizeDocNumber(number);
  if (IsDuplicateKey(form, number, 12, nullptr, d4tag(form->db->OESO_data, "OESO1"), nullptr, 0, 0, 0)) {
    ShowErrorBox(kMsgOrderNumberExists, TrimmedRight(number).c_str());
    return 0;
  }
  *call.text = std::string(number, 12);
  return 1;
}

// "vqt2so_loccod".
int CheckOrderLocation(CallbackCall& call) {
  COeDocForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const std::string loc = PadText(*call.text, 4);
  // The same rule for a blank as CheckLocation applies on the lines.
  if (IsBlank(loc)) return Company().salesOrderNeedsLocation ? 0 : 1;
  if (SeekCodeEntry(form->db, "21", loc.c_str()) == 0) return 1;
  ShowErrorBox(kMsgNotOnFile, Trimmed(loc).c_str());
  return 0;
}

// --- Range approval -----------------------------------------------------------

// Sales orders and quotations approve a range by their own rule
// (ApproveOeRange), not the other documents' one: an approved order is
// approved again, the asked numbers bound the range as typed (a blank one
// is not open), and only the series' own numbers count.
void RunRangeApproval(CDataForm& f) {
  auto* form = dynamic_cast<COeDocForm*>(&f);
  if (form == nullptr) return;
  DATA4* p = form->formDb.ISFLD_data;
  const DocApprovalRange asked = AskedApprovalRange(p);
  // The prefix is cut to two characters, and the asked numbers and dates are passed in the order
  // the struct declares them.
  const OeApprovalRange r{std::string(form->Settings().prefix, 2), asked.doc1, asked.doc2, asked.date1, asked.date2};
  int approved = 0, failed = 0;
  ApproveOeRange(form->Doc(), r, form->AsksBeforeApprovingUnprinted(), &approved, &failed);
  // The counts go back through the ISFLD scratch record, the one the range was read from, so the
  // prompt can show them.
  PutApprovalCounts(p, approved, failed);
}

// --- The form's names and callbacks ---------------------------------------------

// Auto Adjust asks and refuses in the kind's own words; a quotation has no
// Auto Adjust button and its lines no ship dates of their own.
OrderFormNames OeOrderNames(bool order) {
  // The fields are named in the order the struct declares them, as designated initialisers
  // require. A null adjust button or line date switch means the kind has none.
  return OrderFormNames{.cancelScreen = "GSOCANDT.G",
                        .cancelDialog = 2005,
                        .cancelReasons = "42",
                        .numberField = "SONUM",
                        .numberTag = "OESO1",
                        .dateField = "SODAT",
                        .partyField = "CUSCOD",
                        .partyTable = "ARMAS",
                        .partyTag = "ARMAS1",
                        .billField = "BILLTO",
                        .billShown = {"CUSNAM", "ADDR01", "ADDR02", "ADDR03"},
                        .billNotFound = "*** Bill to code not found ***",
                        .msgPartyMissing = kMsgCustomerMissingOnDoc,
                        .msgApproveUnprinted = kMsgApproveUnprinted,
                        .msgBeforeFirstPeriod = order ? kMsgOrderBeforeFirstPeriod : kMsgQuoteBeforeFirstPeriod,
                        .msgAskAutoAdjust = order ? kMsgAskAutoAdjustOrder : kMsgAskAutoAdjustQuote,
                        .logAutoAdjust = kLogAutoAdjust,
                        .linesSection = "OESOIT",
                        .adjustButton = order ? "oeAutoAdjust" : nullptr,
                        .lineDateSwitch = order ? "DLVDAT_IT" : nullptr,
                        .lineDateField = "DLVDAT",
                        .lineDateScreen = "GSODLVDT.G",
                        .lineDateDialog = 2009,
                        .numberCallback = "vSO_sonum",
                        .discountCallback = "vSO_disc",
                        .amountCallback = "vSO_calnet",
                        .priceEnterableCallback = "fIT_unitpr"};
}

// Built at start-up in the order written, ahead of the callback table that takes it. That table
// serves quotations too, since the callback names are the same for both kinds; only messages, the
// adjust button and the line date switch differ.
const OrderFormNames kOeOrderNames = OeOrderNames(true);
const OrderFormNames kOeQuotationNames = OeOrderNames(false);

// Orders and quotations run the same screens' callbacks.
const OrderCallbackTable kOeCallbackTable(kOeOrderNames, {
    // The header.
    {"vSO_sodat", &CheckDate},
    {"vSO_cuscod", &CheckCustomer},
    {"vSO_duedat", &CheckDays},
    {"oecal_befvat", &ShowShares},
    // The ship-to code: one of the customer's addresses, or blank.
    {"v_shipto", &ValidateCode},
    // The lines.
    {"oesoit_Add", &LineAdd},
    {"v_stkcod", &CheckItem},
    {"stmassl_not5", &stmassl_not5},
    {"vso_loccod", &CheckLocation},
    {"v_ordqty", &CheckOrderedQty},
    {"v_chkreoder", &CheckReorder},
    {"v_squ", &CheckUnit},
    {"squtabsl", &PickUnit},
    {"f_sfactor", &FactorEnterable},
    {"v_sfactor", &CheckFactor},
    {"v_unitpr", &CheckPrice},
    {"v_canceldat", &AskOrderCancelDate},
    // The conversion prompt.
    {"vQT_sodup", &CheckNewOrderNumber},
    {"vqt2so_loccod", &CheckOrderLocation},
    // The quick-adds of the customer, salesman and ship-to lists.
    {"armas_Add", &QuickAddCustomer},
    {"armas_Edit", &QuickEditCustomer},
    {"oeslm_Add", &QuickAddSalesman},
    {"oeslm_Edit", &QuickEditSalesman},
    {"arship_Add", &QuickAddShipTo},
});

}  // namespace

// Must stay below kOeCallbackTable, because objects in one source file are initialised from top to
// bottom.
const CallbackEntry* const COeDocForm::kCallbacks = kOeCallbackTable.Entries();

COeDocForm::COeDocForm(OeDocKind kind, QWidget* parent) : CDataForm(parent) { doc_.kind = kind; }

const OrderFormNames& COeDocForm::OrderNames() const {
  // Returns a reference to one of two objects that live as long as the program, so callers may
  // keep it.
  return doc_.kind == kOeSalesOrder ? kOeOrderNames : kOeQuotationNames;
}

bool COeDocForm::InitialUpdate() {
  std::string docType;
  // Has to come first: it opens the tables and fills settings_ and docType, which the steps below
  // read. If it fails, the form stops here with no screen loaded.
  if (!OpenDocumentSeries(*this, "OESO", doc_.kind == kOeSalesOrder ? "SO" : "QT",
                          {&UseAPMAS, &UseOESLM, &UseARMAS, &UseARBAL, &UseGLACC, &UseISACC, &UseISTAB, &UseSTMAS,
                           &UseSTBOM, &UseARTRNRM, &UseSTCRD, &UseOESO, &UseOESOIT, &UseSTPRI, &UseSTLOC, &UseARSHIP,
                           &UseISFLD, &UseISRUN},
                          settings_, &docType))
    return false;
  SetTitleText(settings_.prefix, settings_.description);
  OpenStockClones(&formDb);
  doc_.db = &formDb;
  if (SeekSeries()) {
    doc_.defaultLocation = FieldBytes(d4field(formDb.ISRUN_data, "LOCCOD"));
    const std::string own = FieldBytes(d4field(formDb.ISRUN_data, "VAT_INITEM"));
    // The series decides first and the company only when the series is blank. "Y" gives VAT by
    // line, "N" gives none even if the company default is on, and a blank follows the company.
    doc_.lineVat = own == "Y" || (IsBlank(own) && Company().lineVatFromItem);
  }
  DATA4* docs = formDb.OESO_data;
  d4tagSelect(docs, d4tag(docs, "OESO3"));
  // Ties each order line to its stock item by code, so that moving to a line also brings up the
  // item.
  AddDbfRelation(formDb.OESOIT_data, "STKCOD", formDb.STMAS_data, d4tag(formDb.STMAS_data, "STMAS1"));
  RelateArmasByCuscod(formDb, docs);
  RelateOeslmBySlmcod(formDb, docs);
  RelateArshipByShipto(formDb, docs);
  currentTable = docs;
  const char kind = OeKindChar(doc_.kind);
  // The browse range on OESO3 is the kind character followed by the two-character prefix. With a
  // kind K and the prefix QT it runs from "KQT" to "KQT" plus the end byte, so other kinds and
  // series stay out of sight.
  keyPrefix_ = std::string(1, kind) + std::string(settings_.prefix, 2);
  keyEnd_ = keyPrefix_ + static_cast<char>(kKeyEnd);
  screen_ = doc_.kind == kOeSalesOrder ? "OESO" : "OEQT";
  // Taken before the "0" is added to the screen name, so both layouts of a kind share one key for
  // their printed forms. An order series SO gives "OESOSO" either way.
  outputKey_ = Trimmed(screen_ + std::string(settings_.prefix, 2));
  int dialog = doc_.kind == kOeSalesOrder ? 2001 : 2010;
  // VAT by line, or a document type set to the alternative form, needs the other layout: "OESO0"
  // with dialog 2014 for orders, "OEQT0" with 2015 for quotations.
  if (doc_.lineVat || UseAltDocForm(docType.c_str())) {
    screen_ += "0";
    dialog = doc_.kind == kOeSalesOrder ? 2014 : 2015;
  }
  SetTemplateName(std::to_string(dialog));
  // Tab out of the header's last field goes on into the lines, saving the
  // header first.
  setProperty("tabIntoLines", true);
  // A negative result means the screen did not load, so the frame is asked to close and nothing
  // below touches its grids.
  if (LoadScreen(screen_, kCallbacks, keyPrefix_.c_str(), keyEnd_.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  setProperty("linesGrid", LinesGrid());
  SetKeyField(GetFldOESO(formDb)->sonum);
  AddAutoAdjustButton(kStrAutoAdjustButton);
  return true;
}

void COeDocForm::resizeEvent(QResizeEvent* event) {
  // The base class lays out the form first, so the button is placed against the new size.
  CDataForm::resizeEvent(event);
  PlaceAutoAdjustButton();
}

void COeDocForm::BeginOePageEdit(int grid) {
  // Works only from browse mode on a real record, and a grid the screen does not have ends it
  // before the header is touched.
  if (GetMode() != 0 || IsNoRecord() || Grid(grid) == nullptr) return;
  // The edit's checks run as the grid is entered.
  SetOrderHeaderEditable(0);
  BeginGridEdit(grid, 1);
  // If the mode is still 0 the edit did not start, for example because a check refused it, so the
  // header is opened again instead of staying locked in browse mode.
  if (GetMode() == 0) SetOrderHeaderEditable(1);
}

void COeDocForm::keyPressEvent(QKeyEvent* event) {
  // Only a plain F7 is handled here; with Shift, Ctrl or Alt it goes to the base class like the
  // other keys.
  if (event->key() == Qt::Key_F7 && event->modifiers() == Qt::NoModifier) {
    if (GetMode() == 0)
      BeginOePageEdit(2);
    else
      RemarkCommand();
    return;
  }
  CDataForm::keyPressEvent(event);
}

int COeDocForm::BeginOeLineEdit(int flag) {
  // After an add (flag 1) the record test is skipped; a user command or a header save needs a
  // record on show.
  if (flag != 1 && IsNoRecord()) return 0;
  // The order has to be held before the header is locked, so a refusal leaves the form as it was.
  if (!HoldOrderForLines(flag)) return 0;
  SetOrderHeaderEditable(0);
  // Only the user command starts the grid edit here. After an add or a header save this method
  // just holds the order and locks the header.
  if (flag == 0) BeginGridEdit(LinesGrid(), 1);
  return 0;
}

int COeDocForm::BeforeAdd() {
  BlankNewOrder(OeKindChar(doc_.kind));
  // The snapshot still holds the last document's values. Emptying it keeps checks such as the one
  // on saved days in CheckDays from comparing the new document with the old one.
  doc_.image = OeDocSnapshot{};
  StartNewOrder();
  return 1;
}

int COeDocForm::BeforeEdit() {
  // A quotation's date is never checked against the periods.
  return BeginOrderEdit(doc_.kind != kOeSalesOrder || Company().salesOrdersExemptFromPeriodCheck);
}

int COeDocForm::OnAdd() { return AddNewOrder(); }

int COeDocForm::OnEdit() {
  if (SaveOeHeaderEdit(doc_) != 1) return kOpRefused;
  // An active grid means the save happened on the way into the lines, so the header is locked
  // again while they are edited.
  if (Grid(activeGrid) != nullptr) SetOrderHeaderEditable(0);
  return kOpDone;
}

int COeDocForm::BeforeDelete() { return CancelledForDelete(*this) ? 1 : 0; }

int COeDocForm::OnDelete() { return DeleteCancelledOrder(); }

void COeDocForm::OnEsc() { SetOrderHeaderEditable(1); }

void COeDocForm::ApproveCommand(bool approve) {
  // The lambda gets the right that RunApproveCommand settled on and hands it to the approval or
  // its cancellation, so both directions share the same checks.
  RunApproveCommand(approve, [this, approve](int right) {
    if (approve)
      ApproveOeDocument(doc_, right, false);
    else
      CancelOeApproval(doc_, right);
  });
}

void COeDocForm::RangeApproveCommand() {
  if (GetMode() != 0 || IsNoRecord()) return;
  if (ApproveRight(kLogApproved) < 1) return;
  AskApproveRange(*this, settings_.docType, &RunRangeApproval);
  // The range may have included the document on show, so it is read again before it is displayed.
  RereadRecord();
  ShowRecord();
}

void COeDocForm::CancelDocumentCommand() {
  RunOrderCancel(kMsgAskCancelOeDocument, [this](int right) { CancelOeDocument(doc_, right); });
}

void COeDocForm::CancelBackOrderCommand() {
  if (doc_.kind != kOeSalesOrder) return;
  DATA4* p = formDb.ISFLD_data;
  // Field 39 is the prompt's cancel date, preset to the working date. The user can change it, and
  // the lambda reads it back once the prompt is accepted.
  if (GetMode() == 0 && !IsNoRecord())
    if (FIELD4* f = d4fieldJ(p, 39)) f4assign(f, WorkingDate());
  RunOrderCancel(kMsgAskCancelBackOrder, [this, p](int right) {
    if (SubScreen(*this, "GSOCANTY.G", 2002) != 1) return;
    const std::string reason = FieldBytes(d4fieldJ(p, 48)), date = FieldBytes(d4fieldJ(p, 39));
    CancelOeBackOrder(doc_, reason.c_str(), date.c_str(), right);
  });
}

void COeDocForm::AutoAdjustCommand() {
  RunAutoAdjust([this] {
    // Only an adjustment that returned 1 is logged, so a refused one leaves no entry.
    if (AutoAdjustBackOrder(doc_) == 1) LogWritingCommand(kCmdAutoAdjustBackOrder);
  });
}

void COeDocForm::ConvertCommand() {
  if (GetMode() != 0 || IsNoRecord() || doc_.kind != kOeQuotation) return;
  // Read again so that the status test below uses what is on file now, not what was loaded when
  // the document was first shown.
  RereadRecord();
  OESO_FLD* o = GetFldOESO(formDb);
  const char status = f4ptr(o->docstat)[0];
  if (status != 'N' && status != 'M') {
    ShowErrorBox(kMsgNotOpenForApproval);
    return;
  }
  // Kept because the conversion can move the table; the number leads back to the quotation
  // afterwards.
  const long quote = d4recNo(currentTable);
  // Another user may have converted it while this one waited for the lock.
  if (LockQuoteForConversion(&formDb, quote) != 1) {
    RereadRecord();
    ShowRecord();
    return;
  }
  SetAuthorizingUser("        ");
  // The same credit rule as CheckCustomer has for a new order, since the quotation was not checked
  // against the limit. The lock is already held, so this way out has to release it.
  if (Company().lockOrdersOverCredit && CheckCustomerCreditLimit(&formDb) != 1) {
    d4unlock(currentTable);
    return;
  }
  // Copied before the order's values overwrite the number in the same buffer; the link field and
  // the closing message both need it.
  const std::string quoteNumber = FieldBytes(o->sonum);
  DATA4* p = formDb.ISFLD_data;
  SeekRunningNumber(&formDb, "SO", nullptr);
  // The order series' own prefix is used, or "SO" where the series has none.
  const std::string orderType = IsBlank(FieldBytes(d4field(formDb.ISRUN_data, "PREFIX")))
                                    ? std::string("SO")
                                    : FieldBytes(d4field(formDb.ISRUN_data, "PREFIX"));
  // Fields 136, 9 and 19 of the scratch record carry the prompt's answers: whether to keep the
  // quotation, the order's type and its location. They are preset here and read back when the
  // prompt is accepted.
  if (FIELD4* f = d4fieldJ(p, 136)) f4assign(f, "N");
  if (FIELD4* f = d4fieldJ(p, 9)) f4assign(f, orderType.c_str());
  if (FIELD4* f = d4fieldJ(p, 19)) f4assign(f, FieldBytes(d4field(formDb.ISRUN_data, "LOCCOD")).c_str());
  // The prompt edits the quotation's own record buffer, so from here until the record is read
  // again the buffer shows the order to be and not the quotation.
  SetFieldText(o->sonum, PadText(orderType + kNewDocNumber, 12));
  SetFieldText(o->sodat, PadText(WorkingDate(), 8));
  SetFieldText(o->dlvdat, PadText(WorkingDate(), 8));
  // The terms come from the customer and not from the quotation, where the same field holds the
  // days until it expires.
  f4assignDouble(o->paytrm, f4double(GetFldARMAS(formDb)->paytrm));
  SetFieldText(o->lnknum, quoteNumber);
  SetFieldText(o->areacod, FieldBytes(GetFldARMAS(formDb)->areacod));
  SetFieldText(o->dlvby, FieldBytes(GetFldARMAS(formDb)->dlvby));
  if (SubScreen(*this, "GQT2SO.G", 2006) == 1) {
    QuoteConversion how;
    how.keep = FieldBytes(d4fieldJ(p, 136)) == "Y";
    how.location = FieldBytes(d4fieldJ(p, 19));
    how.docType = FieldBytes(d4fieldJ(p, 9)).substr(0, 2);
    std::string order;
    if (ConvertQuoteToOrder(doc_, how, quote, &order) == 1)
      ShowInfoBox(kMsgQuoteConverted, TrimmedRight(quoteNumber).c_str(), TrimmedRight(order).c_str());
  }
  // Reached whether the prompt was accepted, refused or the conversion failed, so the position is
  // restored and the lock released in each case.
  d4go(currentTable, quote);
  d4unlock(currentTable);
  // If the quotation was not kept, its record may be deleted or no longer of type '5', and the
  // form goes to the first document instead of showing it.
  if (d4recNo(currentTable) < 1 || d4deleted(currentTable) || f4ptr(o->rectyp)[0] != '5') GoFirst();
  RereadRecord();
  ShowRecord();
}

void COeDocForm::RemarkCommand() {
  if (IsNoRecord()) return;
  OESO_FLD* o = GetFldOESO(formDb);
  if (Grid(activeGrid) != nullptr) {
    // A line's remarks open only while its row is not being edited. The key is the document number
    // and the line's sequence number, padded to 15 characters, with "00" added.
    if (activeGrid == LinesGrid() && GetGridEditState(activeGrid) == 0) {
      const std::string key = FieldBytes(o->sonum) + FieldBytes(GetFldOESOIT(formDb)->seqnum);
      EditRemarksLong(*this, PadText(key, 15) + "00");
    }
    return;
  }
  // In mode 1 there is no saved document yet to hang remarks on.
  if (GetMode() == 1) return;
  EditDocRemarks(*this, FieldBytes(o->sonum), doc_.kind == kOeSalesOrder ? "92" : "99", FieldBytes(o->approve));
}

void COeDocForm::OnPrintCommand(int command) {
  if (GetMode() != 0 || IsNoRecord()) return;
  // Menu commands are turned into form commands: plain print gives the kind's first form, and
  // kCmdPrintFirst + 2 gives 42302, the third in the list.
  if (command == kCmdPrint || command == kCmdPrintFirst)
    command = doc_.kind == kOeSalesOrder ? kCmdOePrintOrderForm1 : kCmdOePrintQuoteForm1;
  else if (command > kCmdPrintFirst && command <= kCmdPrintFirst + 8)
    command = kCmdOePrintOrderForm1 + (command - kCmdPrintFirst);
  // The 34 commands from 42300 to 42333 cover both kinds, with the quotation forms starting at
  // 42317.
  if (command < kCmdOePrintOrderForm1 || command > kCmdOePrintOrderForm1 + 33) return;
  OESO_FLD* o = GetFldOESO(formDb);
  const char status = f4ptr(o->docstat)[0];
  if (status == 'I') {
    ShowErrorBox(kMsgNotPrintable);
    return;
  }
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  // A command text without a parenthesis holds no print specification, so there is nothing to
  // print.
  if (spec.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(&formDb, reinterpret_cast<const unsigned char*>(rights.data()), this,
                                kOePrintCallbacks);
  report->SetRecordFilter(&KeepSeriesOrders);
  report->SetBeforePrintCallback(&OrderBeforePrint);
  report->SetAfterPrintCallback(&OrderAfterPrint);
  SetAuthorizingUser(SessionUserId());
  // A series that cannot be found counts as a blank reprint level, which leaves the decision to
  // the company level and the status below.
  const std::string reprint = SeekSeries() ? FieldBytes(d4field(formDb.ISRUN_data, "REPRN_LEV")) : " ";
  // A level starting with "0" always leaves printing from the preview open. "2" blocks it; a blank
  // blocks it only if the company has a level above 0 or the status is 'O'.
  if (!reprint.empty() && reprint[0] != '0' &&
      (std::atoi(reprint.c_str()) > 0 || Company().reprintLevel > 0 || status == 'O'))
    report->SetPreviewPrintAllowed(0);
  const long rec = d4recNo(currentTable);
  // The forms run on the order number: from the order on show to itself.
  const std::string number = FieldBytes(o->sonum);
  PrintDocumentForm(*this, outputKey_.c_str(), 9, &printForm_, report, spec.c_str(), nullptr, -1, 0, number.c_str(),
                    number.c_str());
  // Printing moves through the same table, so the form goes back to the record it showed. The
  // range test keeps an invalid record number from reaching d4go.
  if (rec > 0 && rec <= d4recCount(currentTable)) d4go(currentTable, rec);
  ShowRecord();
}

COeDocFrame::COeDocFrame(OeDocKind kind, QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  resize(600, 300);
  form_ = new COeDocForm(kind);
  form_->SetWritingCommands(
      {kCmdOeLineEntry, kCmdOeLineEntryKey, kCmdOeSecondGrid, kCmdAutoAdjustBackOrder, kCmdOeRemark});
  // These two commands need a right of their own, to cancel and to add, unlike the general writing
  // commands above.
  form_->SetWritingCommands({kCmdCancelBackOrder}, kRightCancelDoc);
  form_->SetWritingCommands({kCmdConvertToOrder}, kRightAdd);
  // One toolbar place differs by kind: orders cancel their back orders there, quotations convert
  // to an order.
  const int special = kind == kOeSalesOrder ? kCmdCancelBackOrder : kCmdConvertToOrder;
  const int tools[] = {kCmdAdd,       kCmdEdit,      kCmdCancelDocument, kCmdDelete,     kToolSeparator,
                       kCmdCancel,    kCmdSave,      kToolSeparator,     kCmdFirst,      kCmdPrevious,
                       kCmdNext,      kCmdLast,      kCmdFindKey,        kToolSeparator, kCmdPrint,
                       kToolSeparator, kCmdOeRemark, kCmdOeLineEntry,    special,        kToolSeparator,
                       kCmdOeApprove, kCmdOeCancelApproval, kCmdOeRangeApprove};
  // Search's arrow: the shared list of the record forms; Print's: the kind's print menu.
  const ToolButtonRow menus[] = {{kCmdFindKey, 0, 0, kMenuSearchList},
                                 {kCmdPrint, 0, 0, kind == kOeSalesOrder ? kMenuOePrintOrder : kMenuOePrintQuote},
                                 {0, 0, 0, 0}};
  Create(form_, tools, static_cast<int>(sizeof tools / sizeof tools[0]), menus);
  // Runs after Create, when the form already sits in its frame, because it loads the screen and
  // can ask the frame to close.
  form_->InitialUpdate();
}

bool COeDocFrame::OnFrameCommand(int command) {
  const bool idle = form_->GetMode() == 0;
  switch (command) {
    case kCmdOeLineEntry:
    case kCmdOeLineEntryKey:
      // Line entry and the second grid start only when nothing else is being edited. The command
      // still counts as handled otherwise, so it does not fall through to the base frame.
      if (idle) form_->BeginOeLineEdit(0);
      return true;
    case kCmdOeSecondGrid:
      if (idle) form_->BeginOePageEdit(1);
      return true;
    case kCmdCancelDocument: form_->CancelDocumentCommand(); return true;
    case kCmdCancelBackOrder: form_->CancelBackOrderCommand(); return true;
    case kCmdConvertToOrder: form_->ConvertCommand(); return true;
    case kCmdAutoAdjustBackOrder: form_->AutoAdjustCommand(); return true;
    case kCmdOeRemark: form_->RemarkCommand(); return true;
    case kCmdOeApprove: form_->ApproveCommand(true); return true;
    case kCmdOeCancelApproval: form_->ApproveCommand(false); return true;
    case kCmdOeRangeApprove: form_->RangeApproveCommand(); return true;
    default:
      // Alt+P, Alt+2 ... Alt+9 and the print menu's entries.
      if ((command >= kCmdPrintFirst && command <= kCmdPrintFirst + 8) ||
          (command >= kCmdOePrintOrderForm1 && command <= kCmdOePrintOrderForm1 + 33)) {
        form_->OnPrintCommand(command);
        return true;
      }
      // Commands the form does not know, such as add, save and moving between records, are left to
      // the base frame.
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterSalesOrderFrames() {
  // Each factory makes a new frame for every call, and the frame's class fixes whether it shows
  // orders or quotations.
  RegisterFrameFactory(kCmdSalesOrders, [] { return new COesoFrame; });
  RegisterFrameFactory(kCmdQuotations, [] { return new COeqtFrame; });
}
