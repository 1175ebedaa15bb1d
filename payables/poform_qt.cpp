// The purchase-order form: frame, tables, the header and line callbacks,
// the record cycle, the commands and printing.
#include "payables/poform_qt.h"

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
#include "forms/choiceboxes.h"
#include "forms/codetable.h"
#include "forms/custcheck.h"
#include "forms/docopen_qt.h"
#include "forms/findkey_qt.h"
#include "forms/fieldedit.h"
#include "forms/questions_qt.h"
#include "forms/remarks.h"
#include "forms/remarks_qt.h"
#include "forms/sharedcallbacks.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "ledger/docappend.h"
#include "payables/apmas_qt.h"
#include "payables/apquickadd_qt.h"
#include "payables/poprint.h"
#include "payables/suppliers.h"
#include "qvtable_apbal.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "qvtable_arship.h"
#include "qvtable_artrnrm.h"
#include "qvtable_glacc.h"
#include "qvtable_isacc.h"
#include "qvtable_isfld.h"
#include "qvtable_isrun.h"
#include "qvtable_istab.h"
#include "qvtable_istax.h"
#include "qvtable_popr.h"
#include "qvtable_poprit.h"
#include "qvtable_stbom.h"
#include "qvtable_stcrd.h"
#include "qvtable_stloc.h"
#include "qvtable_stmas.h"
#include "qvtable_stpri.h"
#include "report/docprint_qt.h"
#include "shell/modules.h"
#include "shell/resources_qt.h"
#include "stock/docapproval.h"
#include "stock/linecells.h"
#include "stock/linelookup.h"
#include "stock/quickadd_qt.h"
#include "stock/setpicker.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// Added to the series prefix to close the form's key range; it sorts above ASCII letters and
// digits when bytes are compared unsigned.
constexpr unsigned char kKeyEnd = 0xF9;
constexpr int kMsgSupplierMissingOnDoc = 4059;
constexpr int kMsgNotPrintable = 4239;
constexpr int kMsgSetItemChosen = 4623;
constexpr int kMsgPoDateChanged = 4309;
constexpr int kStrAutoAdjustButton = 1011;
constexpr int kLogApproved = 565;
// Ten characters, the width of CUSCOD. InitialUpdate puts them in the blank ARMAS buffer and
// AddShipTo hands them to the quick-add, so the ship-to list and new addresses share one owner.
constexpr char kShipToOwner[] = "@@@@@@@@@@";

// Gives null when the call comes from another kind of form, which its callers test before they
// touch a table.
CPoprForm* FormOf(CallbackCall& call) { return dynamic_cast<CPoprForm*>(call.form); }
// Missing text and text that does not begin with a number both give 0, which CheckOrderedQty then
// refuses.
double Typed(CallbackCall& call) { return call.text != nullptr ? std::atof(call.text->c_str()) : 0; }
void Refresh(CallbackCall& call) {
  if (call.desc != nullptr && call.form != nullptr) call.form->RefreshGridRow(*call.desc);
}
int SubScreen(CPoprForm& form, const char* name, int dialog) {
  // A layout number the loaded resources do not hold is replaced by 0 before the sub-screen is
  // run.
  const int layout = ActiveResources().FindDialog(dialog) != nullptr ? dialog : 0;
  return RunSubScreen(form, name, layout, nullptr, form.GetMode() == 1 ? 1 : 0, nullptr, nullptr, 0);
}
POPRIT_FLD* LineOf(CPoprForm& form) { return GetFldPOPRIT(*form.db); }

// --- Header -------------------------------------------------------------------

// "vPO_podat": with the company's switch on, the date of a saved order can
// neither leave nor enter a closed period.
int CheckDate(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // The date to compare with is the one in the before-edit image, which BeforeAdd empties for a
  // new order.
  return CheckOrderDate(call, form->Doc().image.date, Company().purchaseOrdersExemptFromPeriodCheck, "1",
                        kMsgPoDateChanged);
}

// "vPO_Supcod": the supplier's terms and VAT come onto the order before its
// tax ID is checked against them.
int CheckSupplier(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  if (!ValidateSupplierCode(call)) return 0;
  CQVData& db = *form->db;
  // The callback copies from whatever APMAS record is current when TakeOrderParty runs it. The VAT
  // kind must be on the order before the tax ID check, which reads it from there, and the totals
  // come last because the discount and VAT rate have just changed. A refused tax ID returns before
  // the totals are worked out.
  return TakeOrderParty(call, form->Doc().image.supplier, [&db](const std::string& code) {
    POPR_FLD* o = GetFldPOPR(db);
    APMAS_FLD* m = GetFldAPMAS(db);
    f4assignDouble(o->paytrm, f4double(m->paytrm));
    SetFieldText(o->flgvat, FieldBytes(m->flgvat));
    f4assignDouble(o->vatrat, f4double(m->vatrat));
    SetFieldText(o->disc, FieldBytes(m->disc));
    SetFieldText(o->dlvby, FieldBytes(m->dlvby));
    f4assignDouble(o->orgnum, f4double(m->orgnum));
    if (!CheckDocumentSupplierTaxId(code.c_str(), f4ptr(m->taxid), f4ptr(o->flgvat)[0], f4ptr(o->podat))) return false;
    RecalcPoTotals(&db);
    return true;
  });
}

// "pocal_befvat": the two shares into ARMAS's blank work buffer (never
// written).
int ShowShares(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr || form->db->ARMAS_data == nullptr) return 1;
  const PoShares s = PoDisplayShares(form->db);
  // CHQRCV and CRLINE are borrowed to carry the VAT-rated and zero-rated shares to the screen. A
  // field that is not found is passed over, and the answer stays 1.
  if (FIELD4* f = d4field(form->db->ARMAS_data, "CHQRCV")) f4assignDouble(f, s.vatRated);
  if (FIELD4* f = d4field(form->db->ARMAS_data, "CRLINE")) f4assignDouble(f, s.zeroRated);
  return 1;
}

int AddShipTo(CallbackCall& call) { return QuickAddShipToFor(call, kShipToOwner); }

// --- Line columns -------------------------------------------------------------

// "v_stkcod".
int CheckItem(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  // The text is read after this call has had its chance at it, and the STMAS1 tag is selected
  // before the seek on the code padded to 20.
  ResolveStockCodeByAltTag(call);
  SelectSTMAS1(db);
  std::string code = PadText(*call.text, 20);
  if (d4seekN(db.STMAS_data, code.data(), 20) != 0) {
    // An unknown code opens the column's selection list when there is one. The chosen code is
    // sought again, so STMAS stands on that item before its fields are read below.
    if (call.desc == nullptr || call.desc->selectList == nullptr || call.desc->selectList(call) != 1) return 0;
    code = PadText(*call.text, 20);
    if (d4seekN(db.STMAS_data, code.data(), 20) != 0) return 0;
  }
  POPRIT_FLD* it = LineOf(*form);
  STMAS_FLD* m = GetFldSTMAS(db);
  SetFieldText(it->stkcod, code);
  // Only a row in edit state 1 takes the item's unit, description and price. On any other row a
  // new code leaves those values as they are.
  if (form->GetGridEditState(form->activeGrid) == 1) {
    const char type = f4ptr(m->stktyp)[0];
    if (type == '2') ShowInfoBox(kMsgSetItemChosen);
    // A missing or negative factor becomes 1, because the on-order totals move by factor times
    // quantity and a factor of 0 would put nothing on order.
    f4assignDouble(it->tfactor, f4double(m->pfactor) > 0 ? f4double(m->pfactor) : 1);
    SetFieldText(it->tqucod, FieldBytes(m->pqucod));
    // An English session takes the second description, unless it is blank.
    SetFieldText(it->stkdes, SessionLanguage() == 'E' && !IsBlank(FieldBytes(m->stkdes2)) ? FieldBytes(m->stkdes2) : FieldBytes(m->stkdes));
    double price = 0;
    char disc[11];
    // Ten blanks and a closing null, so a discount that no lookup fills in is stored as an empty
    // text of full width.
    std::memset(disc, ' ', 10);
    disc[10] = 0;
    // An item of type '5' with a standard price takes that price, with no discount, and skips the
    // card search.
    if (type == '5' && f4double(m->stnpr) != 0) {
      price = f4double(m->stnpr);
    } else {
      StockCardKey key;
      key.Build(&db, FieldBytes(GetFldPOPR(db)->supcod).c_str(), code.c_str(), "RR");
      // The search is given the line's unit and factor, so both must already be set above. When it
      // finds nothing, the standard price and the item's own discount are used.
      if (FindLastCardLine(key, &db, FieldBytes(it->tqucod).c_str(), f4double(it->tfactor), &price, disc) <= 0) {
        // Seeks the item again so that the fallback reads this item wherever the search left
        // STMAS.
        SeekStockItem(&db, code.c_str());
        price = f4double(m->stnpr);
        std::memcpy(disc, f4ptr(m->lpdisc), 10);
      }
    }
    f4assignDouble(it->unitpr, price);
    SetFieldText(it->disc, std::string(disc, 10));
    if (form->AltLayout()) SetFieldText(it->itemvat, FieldBytes(m->vatcod));
    // Runs after price and discount are in the buffer, since the line amount is worked out from
    // both.
    ApplyPoLineDiscount(&db);
  }
  *call.text = code;
  Refresh(call);
  return 1;
}

// "vpo_loccod": a location of the item (or of the code table for a set).
int CheckLocation(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const std::string loc = PadText(*call.text, 4);
  // A blank location is accepted without a lookup; MoveOnOrder later passes it on as no location.
  if (IsBlank(loc)) return 1;
  return CheckOrderLineLocation(call, loc);
}

// "v_ordqty".
int CheckOrderedQty(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  const double qty = Typed(call);
  if (QuantitySign(qty) == 0) return 0;
  POPRIT_FLD* it = LineOf(*form);
  // Stored before the unit sub-screen opens and before the amount is worked out, as both work on
  // the line's buffer.
  f4assignDouble(it->ordqty, qty);
  const bool forward =
      form->lastKey == kVkReturn || (form->lastKey == kVkTab && !(QApplication::keyboardModifiers() & Qt::ShiftModifier));
  if (Company().purchaseAskUnit && forward && SubScreen(*form, "GPOPQU.G", 1008) != 1) return 0;
  // A new row starts with everything outstanding; AddPoLine takes off what was cancelled when the
  // row is saved. On a saved row the outstanding quantity is left for ChangePoLine to move.
  if (form->GetGridEditState(form->activeGrid) == 1) f4assignDouble(it->remqty, qty);
  ApplyPoLineDiscount(form->db);
  Refresh(call);
  return 1;
}

// "v_pqu".
int CheckUnit(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  POPRIT_FLD* it = LineOf(*form);
  const std::string unit = PadText(*call.text, 2);
  // An unchanged unit returns before the factor lookup, so a factor typed by hand is not replaced.
  if (unit == FieldBytes(it->tqucod)) return 1;
  // GetUnitFactor is given no line, so the table it works for has to be named first.
  SetLineLookupSource(db.POPRIT_data, WorkingDate());
  // When the item is not found the factor stays as it was, and the unit is stored all the same.
  if (SeekStockItem(&db, FieldBytes(it->stkcod).c_str()) == 0) GetUnitFactor(&db, GetFldSTMAS(db)->pqucod, unit.c_str());
  SetFieldText(it->tqucod, unit);
  Refresh(call);
  return 1;
}

// "pqutabsl": the item's price-list units first, then the unit table.
int PickUnit(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  POPRIT_FLD* it = LineOf(*form);
  // Copied before the pickers run, so the new unit can be compared with the old one.
  const std::string before = FieldBytes(it->tqucod);
  SetLineLookupSource(db.POPRIT_data, nullptr);
  int answer = PickPriceListUnit(call.text, call.field, call.form, call.desc);
  if (answer == 1) {
    // A unit from the price list looks up its factor at once. One from the general unit table does
    // so only when it differs from the unit the line had.
    GetUnitFactor(&db, nullptr, PadText(*call.text, 2).c_str());
  } else {
    ScreenCallback units = ResolveCallback(nullptr, "qutabsl");
    answer = units != nullptr ? units(call) : 0;
    const std::string unit = PadText(*call.text, 2);
    if (answer == 1 && unit != before) SetLineUnitFactor(call.form, unit.c_str());
  }
  // Any answer other than 1 leaves the line's unit alone.
  if (answer == 1) SetFieldText(it->tqucod, PadText(*call.text, 2));
  Refresh(call);
  return answer;
}

// "f_pfactor".
int FactorEnterable(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // A line without a positive factor can be given one even when the company's switch is off.
  return f4double(LineOf(*form)->tfactor) <= 0 || Company().purchaseFactorEditable ? 1 : 0;
}

// "br_noEditStkdes".
int DescriptionEnterable(CallbackCall&) { return Company().purchaseItemNamesEditable ? 1 : 0; }

// "v_unitpr": F6 this supplier's card lines, Ctrl+F6 every purchase line,
// F7 the standard cost.
int CheckPrice(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr || call.text == nullptr) return 0;
  CQVData& db = *form->db;
  POPRIT_FLD* it = LineOf(*form);
  // 117 and 118 are the Windows virtual-key codes of F6 and F7; the Ctrl form has 0x1000 added.
  constexpr int kF6 = 117, kF7 = 118, kCtrlF6 = 0x1000 + 117;
  const int key = form->GetLastKey();
  const std::string item = FieldBytes(it->stkcod);
  if (key == kF6 || key == kCtrlF6) {
    StockCardKey k;
    k.Build(&db, key == kF6 ? FieldBytes(GetFldPOPR(db)->supcod).c_str() : nullptr, item.c_str(), "RR");
    double price = 0;
    char disc[11];
    std::memset(disc, ' ', 10);
    disc[10] = 0;
    // A pick brings both price and discount from the card line; if the user backs out, the typed
    // price and the line's discount remain.
    if (PickStockCardLine(k, FieldBytes(it->tqucod).c_str(), f4double(it->tfactor), &price, disc, call.text, call.field,
                          call.form, call.desc) == 1) {
      char text[40];
      // The price goes back as text at the company's price decimals, so 12.5 at two decimals
      // becomes "12.50" and is then handled as if typed.
      std::snprintf(text, sizeof text, "%.*f", GetCompanyPriceDecimals(), price);
      *call.text = text;
      SetFieldText(it->disc, std::string(disc, 10));
    }
  } else if (key == kF7 && SeekStockItem(&db, item.c_str()) == 0) {
    char text[40];
    // Replaces the price alone; the line keeps its discount.
    std::snprintf(text, sizeof text, "%.*f", GetCompanyPriceDecimals(), f4double(GetFldSTMAS(db)->stnpr));
    *call.text = text;
  }
  // Every route ends here: a typed price, a picked one, the standard cost and a pick given up.
  return TakeOrderLinePrice(call);
}

// "v_canceldat": a cancelled quantity asks its date.
int CheckCancelledQty(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr) return 0;
  // Stored before the date is asked, and AddPoLine reads it from the line when a new row is saved.
  if (call.text != nullptr) f4assignDouble(LineOf(*form)->canqty, Typed(call));
  return AskOrderCancelDate(call);
}

// --- Line grid events ---------------------------------------------------------

int LineAdd(CallbackCall& call) {
  CPoprForm* form = FormOf(call);
  if (form == nullptr) return -1;
  CQVData& db = *form->db;
  const std::string item = FieldBytes(LineOf(*form)->stkcod);
  if (SeekStockItem(&db, item.c_str()) == 0 && f4ptr(GetFldSTMAS(db)->stktyp)[0] == '2') {
    // A set: its components come in through the picker; the set's own line
    // stays, unpriced, when the user keeps it.
    const bool keepRow = AskMessage(kMsgPoSetLine);
    // The question comes before the picker. If nothing is picked the row is refused, whatever was
    // answered about keeping it.
    if (AddPoSetLine(form->Doc(), keepRow, [&] { return PickPoSetComponents(form, call.desc); }) != 1) return -1;
    form->ReloadGrid(form->LinesGrid(), 0);
    // A set may have written several rows, so the grid is loaded again and the answer is 2, not
    // the 1 that AddPoLine gives for a single row.
    return 2;
  }
  return AddPoLine(form->Doc());
}

// --- Range approval -----------------------------------------------------------

// The orders of the range approve as every purchase document does.
void RunRangeApproval(CDataForm& f) {
  // AskApproveRange takes a plain function and hands back the base form, hence the cast to reach
  // this form's own settings.
  auto* form = dynamic_cast<CPoprForm*>(&f);
  if (form == nullptr) return;
  ApproveAskedRange(form->db, form->formDb.ISFLD_data, PoApprovalTable(form->db), '0',
                    form->AsksBeforeApprovingUnprinted());
}

// --- The form's names and callbacks ---------------------------------------------

const OrderFormNames kPoOrderNames{.cancelScreen = "GPOCANDT.G",
                                   .cancelDialog = 1005,
                                   .cancelReasons = "43",
                                   .numberField = "PONUM",
                                   .numberTag = "POPR1",
                                   .dateField = "PODAT",
                                   .partyField = "SUPCOD",
                                   .partyTable = "APMAS",
                                   .partyTag = "APMAS1",
                                   .billField = "BILLBE",
                                   .billShown = {"SUPNAM", "ADDR01", "ADDR02", "ZIPCOD"},
                                   .billNotFound = "*** Bill as code not found ***",
                                   .msgPartyMissing = kMsgSupplierMissingOnDoc,
                                   .msgApproveUnprinted = kMsgDocApproveUnprinted,
                                   .msgBeforeFirstPeriod = kMsgPoBeforeFirstPeriod,
                                   .msgAskAutoAdjust = kMsgPoAskAutoAdjust,
                                   .logAutoAdjust = kLogPoAutoAdjust,
                                   .linesSection = "POPRIT",
                                   .adjustButton = "poAutoAdjust",
                                   .adjustAtRestOnly = true,
                                   .firstShutPage = 0,
                                   .lineDateSwitch = "RCVDAT_IT",
                                   .lineDateField = "RCVDAT",
                                   .lineDateScreen = "GPORCVDT.G",
                                   .lineDateDialog = 1009,
                                   .numberCallback = "vPO_ponum",
                                   .discountCallback = "vPO_disc",
                                   .amountCallback = "vPO_calnet",
                                   .priceEnterableCallback = "fpo_unitpr"};

// Built from kPoOrderNames, and kCallbacks below is taken from it. Objects in one file are
// initialised in the order they are defined, so these three must keep their order. The names are
// the texts callbacks are looked up by, so changing one here cuts it off from whatever still uses
// the old name.
const OrderCallbackTable kPoCallbackTable(kPoOrderNames, {
    // The header.
    {"vPO_podat", &CheckDate},
    {"vPO_Supcod", &CheckSupplier},
    {"pocal_befvat", &ShowShares},
    // The lines.
    {"poprit_Add", &LineAdd},
    {"v_stkcod", &CheckItem},
    {"v_ordqty", &CheckOrderedQty},
    {"v_pqu", &CheckUnit},
    {"pqutabsl", &PickUnit},
    {"f_pfactor", &FactorEnterable},
    {"v_sfactor", &v_sfactor},
    {"v_unitpr", &CheckPrice},
    {"v_canceldat", &CheckCancelledQty},
    {"br_noEditStkdes", &DescriptionEnterable},
    {"vpo_loccod", &CheckLocation},
    {"w_status", &w_status},
    // The quick-adds of the supplier and ship-to lists.
    {"apmas_Add", &QuickAddSupplier},
    {"apmas_Edit", &QuickEditSupplier},
    {"arship_Add", &AddShipTo},
});

}  // namespace

const CallbackEntry* const CPoprForm::kCallbacks = kPoCallbackTable.Entries();

CPoprForm::CPoprForm(QWidget* parent) : CDataForm(parent) {}

const OrderFormNames& CPoprForm::OrderNames() const { return kPoOrderNames; }

bool CPoprForm::InitialUpdate() {
  std::string docType;
  // Opens the tables the form and its callbacks work on and fills settings_. A callback that needs
  // a further table must have its opener added to this list. On failure nothing below runs.
  if (!OpenDocumentSeries(*this, "POPR", "PO",
                          {&UseARMAS, &UseAPMAS, &UseAPBAL, &UseGLACC, &UseISACC, &UseISTAB, &UseSTMAS, &UseSTBOM,
                           &UseARTRNRM, &UseSTCRD, &UsePOPR, &UsePOPRIT, &UseSTPRI, &UseSTLOC, &UseARSHIP, &UseISTAX,
                           &UseISFLD, &UseISRUN},
                          settings_, &docType))
    return false;
  d4blank(formDb.ARMAS_data);
  // Must follow the blanking, which would wipe it. The buffer then serves as the ship-to owner and
  // as ShowShares' work area.
  f4assignN(GetFldARMAS(formDb)->cuscod, kShipToOwner, 10);
  SetTitleText(settings_.prefix, settings_.description);
  OpenStockClones(&formDb);
  doc_.db = &formDb;
  // When the series is not found the default location stays empty, and StartPoLine falls back on
  // "01".
  if (SeekSeries()) doc_.defaultLocation = FieldBytes(d4field(formDb.ISRUN_data, "LOCCOD"));
  DATA4* docs = formDb.POPR_data;
  d4tagSelect(docs, d4tag(docs, "POPR3"));
  AddDbfRelation(formDb.POPRIT_data, "STKCOD", formDb.STMAS_data, d4tag(formDb.STMAS_data, "STMAS1"));
  RelateArshipDefault(formDb, docs);
  RelateApmasBySupcod(formDb, docs);
  currentTable = docs;
  // The '0' is the same kind BeforeAdd gives a new order. A series prefix "PO" gives the range
  // from "0PO" up to "0PO" with the end byte, so the form browses the orders of its own series.
  keyPrefix_ = "0" + std::string(settings_.prefix, 2);
  keyEnd_ = keyPrefix_ + static_cast<char>(kKeyEnd);
  outputKey_ = Trimmed("POPR" + std::string(settings_.prefix, 2));
  // The alternate layout decides both the dialog template and the screen name, so the two must
  // change together. CheckItem also fills the line's VAT code only in this layout.
  alt_ = UseAltDocForm(docType.c_str()) != 0;
  SetTemplateName(std::to_string(alt_ ? kPoAltDialog : kPoDialog));
  // Tab out of the header's last field goes on into the lines, saving the
  // header first.
  setProperty("tabIntoLines", true);
  if (LoadScreen(alt_ ? "POPR0" : "POPR", kCallbacks, keyPrefix_.c_str(), keyEnd_.c_str()) < 0) {
    emit closeRequested();
    return false;
  }
  setProperty("linesGrid", LinesGrid());
  SetKeyField(GetFldPOPR(formDb)->ponum);
  AddAutoAdjustButton(kStrAutoAdjustButton);
  return true;
}

void CPoprForm::resizeEvent(QResizeEvent* event) {
  CDataForm::resizeEvent(event);
  // Runs after the base class has handled the new size, so the button is placed last.
  PlaceAutoAdjustButton();
}

// Holds the order, shuts its header and, with flag 0, starts editing the grid; a negative grid
// means the lines. It answers 0 on every path, so a caller cannot learn from the result whether
// editing began.
int CPoprForm::BeginPoLineEdit(int flag, int grid) {
  if (flag != 1 && IsNoRecord()) return 0;
  if (grid < 0) grid = LinesGrid();
  if (Grid(grid) == nullptr) return 0;
  // The header is shut only once the order is held; a refusal leaves the form as it was.
  if (!HoldOrderForLines(flag)) return 0;
  SetOrderHeaderEditable(0);
  if (flag == 0) BeginGridEdit(grid, 1);
  return 0;
}

int CPoprForm::BeforeAdd() {
  BlankNewOrder('0');
  // Clears the image left by the order shown before, so the date and supplier checks of a new
  // order do not compare with that one.
  doc_.image = PoSnapshot{};
  StartNewOrder();
  return 1;
}

int CPoprForm::BeforeEdit() { return BeginOrderEdit(Company().purchaseOrdersExemptFromPeriodCheck); }

int CPoprForm::OnAdd() { return AddNewOrder(); }

int CPoprForm::OnEdit() {
  POPR_FLD* o = GetFldPOPR(formDb);
  // Must come before the save, which takes a new snapshot and makes the two nets equal. A net
  // going from 1000.00 to 1200.00 warns, as does any order in status 'O'. The warning's result is
  // not used, so the save goes on.
  if (CompareAmounts(f4double(o->netamt), doc_.image.net) != 0 || f4ptr(o->docstat)[0] == 'O')
    WarnSupplierCreditLimit(&formDb);
  if (SavePoHeaderEdit(doc_) != 1) return kOpRefused;
  // With a grid still active the header goes back to being shut, as BeginPoLineEdit left it.
  if (Grid(activeGrid) != nullptr) SetOrderHeaderEditable(0);
  return kOpDone;
}

int CPoprForm::BeforeDelete() { return CancelledForDelete(*this) ? 1 : 0; }

int CPoprForm::OnDelete() { return DeleteCancelledOrder(); }

// Opens the header that BeginPoLineEdit or OnEdit shut.
void CPoprForm::OnEsc() { SetOrderHeaderEditable(1); }

int DocumentRemarkState(const CDataForm& form) {
  if (form.IsNoRecord() || form.GetMode() != 0 || form.currentTable == nullptr || d4eof(form.currentTable)) return 0;
  const bool add = form.rights[kRightAdd] != 0, edit = form.rights[kRightEdit] != 0;
  if (!add && !edit) return 0;
  FIELD4* count = d4field(form.currentTable, "PRNCNT");
  // Once a document has been printed, the right to add is no longer enough and the edit right is
  // needed. A table without PRNCNT counts as not printed.
  return count != nullptr && f4long(count) > 0 && !edit ? 0 : 1;
}

int CPoprForm::OwnCommandState(int command) const {
  return command == kCmdPoRemark ? DocumentRemarkState(*this) : -1;
}

void CPoprForm::ApproveCommand(bool approve) {
  RunApproveCommand(approve, [this, approve](int right) {
    WriteDocumentApproval(&formDb, PoApprovalTable(&formDb), approve, right);
  });
}

void CPoprForm::RangeApproveCommand() {
  if (GetMode() != 0) return;
  if (ApproveRight(kLogApproved) < 1) return;
  AskApproveRange(*this, settings_.docType, &RunRangeApproval);
  // The range may have included the order on screen, so it is read again before being shown.
  RereadRecord();
  ShowRecord();
}

void CPoprForm::CancelDocumentCommand() {
  RunOrderCancel(kMsgPoAskCancel, [this](int right) { CancelPoDocument(doc_, right); });
}

void CPoprForm::CancelGoodsCommand() {
  DATA4* p = formDb.ISFLD_data;
  if (GetMode() == 0 && !IsNoRecord())
    if (FIELD4* f = d4field(p, "ASDATE")) f4assign(f, WorkingDate());
  RunOrderCancel(kMsgPoAskCancelGoods, [this, p](int right) {
    // Any answer but 1 leaves the order untouched.
    if (SubScreen(*this, "GPOCANTY.G", 1002) != 1) return;
    const std::string reason = FieldBytes(d4field(p, "POCANCEL1")), date = FieldBytes(d4field(p, "ASDATE"));
    CancelPoGoods(doc_, reason.c_str(), date.c_str(), right);
  });
}

void CPoprForm::AutoAdjustCommand() {
  RunAutoAdjust([this] {
    // Logged only when the adjustment was saved.
    if (AutoAdjustPo(doc_) == 1) LogWritingCommand(kCmdPoAutoAdjust);
  });
}

void CPoprForm::RemarkCommand() {
  if (IsNoRecord()) return;
  POPR_FLD* o = GetFldPOPR(formDb);
  if (Grid(activeGrid) != nullptr) {
    // A row in edit state 1 gets its line number when it is added, so it has no key for remarks
    // yet.
    if (activeGrid == LinesGrid() && GetGridEditState(activeGrid) != 1) {
      const std::string key = FieldBytes(o->ponum) + FieldBytes(GetFldPOPRIT(formDb)->seqnum);
      // The 12-character order number and the line number, padded to 15, with "00" after them make
      // a 17-character key.
      EditRemarksLong(*this, PadText(key, 15) + "00");
    }
    return;
  }
  // An order still being added has no saved record for remarks to belong to.
  if (GetMode() == 1) return;
  EditDocRemarks(*this, FieldBytes(o->ponum), "82", FieldBytes(o->approve));
}

void PrintOrderOrSlip(CDataForm& form, int command, const OrderOrSlipPrint& how, const char* docType,
                      const char* outputKey, int* printForm) {
  if (form.GetMode() != 0 || form.IsNoRecord()) return;
  // The general print commands are mapped onto the caller's own forms: the plain one and the first
  // give firstForm, and kCmdPrintFirst + 2 gives firstForm + 2. Commands already in the caller's
  // range pass unchanged, and the rest are dropped below.
  if (command == kCmdPrint || command == kCmdPrintFirst)
    command = how.firstForm;
  else if (command > kCmdPrintFirst && command < kCmdPrintFirst + how.forms)
    command = how.firstForm + (command - kCmdPrintFirst);
  if (command < how.firstForm || command > how.lastForm) return;
  // The status tested next, and the row printed, should be the stored ones, which may have changed
  // since the record was shown.
  form.RereadRecord();
  DATA4* docs = form.currentTable;
  const char status = f4ptr(d4field(docs, "DOCSTAT"))[0];
  if (status == 'I') {
    ShowErrorBox(kMsgNotPrintable);
    return;
  }
  const std::string spec = SplitCommandText(LoadResourceString(command)).printSpec;
  // A command text without a "(" in its print part names no report, so nothing is printed.
  if (spec.find('(') == std::string::npos) return;
  auto* report = new CRwtReport(&form.formDb, reinterpret_cast<const unsigned char*>(form.rights.data()), &form,
                                how.callbacks);
  report->SetRecordFilter(how.filter);
  report->SetBeforePrintCallback(how.beforePrint);
  report->SetAfterPrintCallback(how.afterPrint);
  SetAuthorizingUser(SessionUserId());
  // Without a series record the control is a blank, which leaves the decision to the company's
  // reprint level.
  const std::string control = SeekRunningNumber(&form.formDb, docType, nullptr) == 0
                                  ? FieldBytes(d4field(form.formDb.ISRUN_data, "REPRN_LEV"))
                                  : " ";
  // An order over its limits ('O') shows in the preview but never prints
  // from it, whatever the series' print control.
  if (status == 'O' || (!control.empty() && control[0] != '0' &&
                        (std::atoi(control.c_str()) > 0 || Company().reprintLevel > 0)))
    report->SetPreviewPrintAllowed(0);
  const long rec = d4recNo(docs);
  PrintDocumentForm(form, outputKey, how.forms, printForm, report, spec.c_str(), nullptr, -1, 1, nullptr, nullptr);
  // Puts the table back on the printed document; the range test avoids going to a number the table
  // does not hold.
  if (rec > 0 && rec <= d4recCount(docs)) d4go(docs, rec);
  form.ShowRecord();
}

void CPoprForm::OnPrintCommand(int command) {
  // The nine forms here match the range from kCmdPrintFirst to kCmdPrintFirst + 8 in
  // OnFrameCommand, so both must change together.
  static const OrderOrSlipPrint how{.firstForm = kCmdPoPrintForm1,
                                    .lastForm = kCmdPoPrintLast,
                                    .forms = 9,
                                    .callbacks = kPoPrintCallbacks,
                                    .filter = &KeepSeriesOrders,
                                    .beforePrint = &OrderBeforePrint,
                                    .afterPrint = &OrderAfterPrint};
  PrintOrderOrSlip(*this, command, how, settings_.docType, outputKey_.c_str(), &printForm_);
}

CPoprFrame::CPoprFrame(QWidget* parent) : CModuleFrame(parent) {
  SetOpening(Opening::kMaximiseWhenDue);
  resize(600, 300);
  form_ = new CPoprForm;
  form_->SetWritingCommands({kCmdPoLineEntry, kCmdPoLineEntryKey, kCmdPoSecondGrid, kCmdPoThirdGrid, kCmdPoAutoAdjust,
                             kCmdPoRemark});
  // Cancelling what is still to come asks the cancel right, as the order's cancel.
  form_->SetWritingCommands({kCmdPoCancelGoods}, kRightCancelDoc);
  const int tools[] = {kCmdAdd,        kCmdEdit,           kCmdCancelDocument, kCmdDelete,     kToolSeparator,
                       kCmdCancel,     kCmdSave,           kToolSeparator,     kCmdFirst,      kCmdPrevious,
                       kCmdNext,       kCmdLast,           kCmdFindKey,        kToolSeparator, kCmdPrint,
                       kToolSeparator, kCmdPoRemark,       kCmdPoLineEntry,    kCmdPoCancelGoods, kToolSeparator,
                       kCmdPoApprove,  kCmdPoCancelApproval, kCmdPoRangeApprove};
  // The row of zeros closes the list, since Create gets a count for the tools but none for the
  // menus.
  const ToolButtonRow menus[] = {{kCmdFindKey, 0, 0, 28430}, {kCmdPrint, 0, 0, kMenuPoPrint}, {0, 0, 0, 0}};
  Create(form_, tools, static_cast<int>(sizeof tools / sizeof tools[0]), menus);
  InstallFrameAccelerators(kPoAccelerators);
  // Comes last, when the form already sits in its frame with its commands and accelerators set.
  form_->InitialUpdate();
}

bool CPoprFrame::OnFrameCommand(int command) {
  const bool idle = form_->GetMode() == 0;
  switch (command) {
    case kCmdPoLineEntry:
    case kCmdPoLineEntryKey:
      // While an order is being added or edited the command is taken but does nothing, so it does
      // not fall through to the base class.
      if (idle) form_->BeginPoLineEdit(0);
      return true;
    case kCmdPoSecondGrid:
      if (idle) form_->BeginPoLineEdit(0, 1);
      // Grids are numbered from 0, so 1 is the second and 2 the third.
      return true;
    case kCmdPoThirdGrid:
      // While an order is edited the key opens the remarks of the line on
      // the focused row.
      if (idle) {
        form_->BeginPoLineEdit(0, 2);
      } else {
        // A row being typed in is left alone; otherwise the table is moved to the focused row
        // first, so that the remarks opened are that line's.
        if (FormGrid* grid = form_->Grid(form_->activeGrid); grid != nullptr && grid->RowEditState() == 0)
          grid->GoToFocusedRecord();
        form_->RemarkCommand();
      }
      return true;
    case kCmdFindKey:
      FindDocumentByNumber(*form_, form_->Settings().prefix, "POPR1", form_->Settings().prefix);
      return true;
    case kCmdCancelDocument: form_->CancelDocumentCommand(); return true;
    case kCmdPoCancelGoods: form_->CancelGoodsCommand(); return true;
    case kCmdPoAutoAdjust: form_->AutoAdjustCommand(); return true;
    case kCmdPoRemark: form_->RemarkCommand(); return true;
    case kCmdPoApprove: form_->ApproveCommand(true); return true;
    case kCmdPoCancelApproval: form_->ApproveCommand(false); return true;
    case kCmdPoRangeApprove: form_->RangeApproveCommand(); return true;
    default:
      if ((command >= kCmdPrintFirst && command <= kCmdPrintFirst + 8) ||
          (command >= kCmdPoPrintForm1 && command <= kCmdPoPrintLast)) {
        form_->OnPrintCommand(command);
        return true;
      }
      // Commands not handled above are left to the base frame.
      return CModuleFrame::OnFrameCommand(command);
  }
}

void RegisterPurchaseOrderFrame() {
  RegisterFrameFactory(kCmdPurchaseOrders, [] { return new CPoprFrame; });
}
