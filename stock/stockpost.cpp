/*
 * Turns the change in a stock card line's value and amount into debit and credit lines of a ledger
 * voucher, choosing accounts from the line itself, the item's account set, the document type and
 * the company's link accounts, in an order that depends on the movement code. PostStockMovement
 * does this for one line by posting new minus old; PostStockVoucher runs a whole document through
 * it with the old figures zeroed, so that full amounts are written. The functions work on the
 * records where the tables stand: STCRD on the line, STMAS on its item, ISACC on the item's set
 * and ISRUN on the document type. The postings do nothing when the company has no ledger link.
 */
#include "stock/stockpost.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "data/runno.h"
#include "engine/expr4.h"
#include "forms/recordchecks.h"
#include "ledger/journal.h"
#include "qvtable_apmas.h"
#include "qvtable_armas.h"
#include "qvtable_isrun.h"
#include "qvtable_stcrd.h"
#include "qvtable_stmas.h"
#include "qvtable_sttrn.h"
#include "stock/cardrecord.h"
#include "stock/stockio.h"
#include "stock/stockitems.h"

namespace {

// Indexes into the company's link accounts, the last resort when neither the line, the set nor the
// document type names an account. kRows holds the same numbers as plain figures, so a change here
// must be made there too.
constexpr int kSlotInventory = 4;
constexpr int kSlotCashSales = 11;
constexpr int kSlotCreditSales = 12;
constexpr int kSlotSalesReturns = 13;
constexpr int kSlotCostOfSales = 17;
constexpr int kSlotPurchase = 18;
constexpr int kSlotPurchaseReturn = 19;
constexpr int kSlotDummy = 24;
constexpr int kSlotOtherIncome = 26;

// The slots are where a stock item's blank account is taken from, the numbers are passed on as the
// journal lines' own numbers. Code 7, for instance, falls back to slot 17 for the debit and 4 for
// the credit, with line numbers 2 and 6.
struct CodeRow {
  int debitSlot, creditSlot, debitNo, creditNo;
};
// By movement code 0..14; slot 0: no default.
const CodeRow kRows[15] = {
    {4, 18, 0, 1},  {4, 17, 1, 1}, {4, 17, 8, 9}, {0, 0, 0, 0},  {0, 0, 0, 0},
    {4, 17, 1, 1},  {17, 4, 1, 1}, {17, 4, 2, 6}, {4, 17, 1, 1}, {17, 4, 8, 9},
    {4, 17, 1, 1},  {4, 17, 1, 1}, {26, 24, 5, 1}, {0, 0, 0, 0}, {24, 18, 1, 2},
};

bool Filled(const std::string& account) { return TrimmedRight(account) != ""; }
std::string Slot(int n) { return PadText(Company().linkAccounts[n], 15); }
// Field 12 reads ACCNUM01, 13 ACCNUM02 and 16 ACCNUM05, from the record ISRUN stands on. A column
// that does not exist reads as 15 blanks, which the callers treat as an account not filled in.
std::string RunAccount(CQVData* db, int field) {  // ISRUN field 11 + n
  char name[12];
  std::snprintf(name, sizeof name, "ACCNUM%02d", field - 11);
  FIELD4* f = d4field(db->ISRUN_data, name);
  return f ? PadText(FieldBytes(f), 15) : std::string(15, ' ');
}
// The slot's account can be blank as well, so callers still have to test the result.
std::string RunOr(CQVData* db, int field, int slot) {
  std::string a = RunAccount(db, field);
  return Filled(a) ? a : Slot(slot);
}
// Field 6 reads ACCNUM01, 7 ACCNUM02 and so on to 11, ACCNUM06. ISACC must already stand on the
// current item's set, otherwise another set's accounts are posted to.
std::string SetAccount(CQVData* db, int field) {  // ISACC field 6..11
  char name[12];
  std::snprintf(name, sizeof name, "ACCNUM%02d", field - 5);
  return PadText(FieldBytes(d4field(db->ISACC_data, name)), 15);
}

// Where a blank account should have come from, for the warning: the item's
// account set, the document type or the company's link accounts.
std::string SetSource(CQVData* db, int field) {
  char name[48];
  std::snprintf(name, sizeof name, "ISACC->ACCNUM%02d (%s)", field - 5,
                TrimmedRight(FieldBytes(GetFldSTMAS(*db)->acccod)).c_str());
  return name;
}
std::string SlotSource(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "ISINFO->ACCNUM%02d", slot);
  return name;
}
std::string RunSource(int field, const std::string& type) {
  char name[40];
  std::snprintf(name, sizeof name, "ISRUN->ACCNUM%02d (%s)", field - 11, type.c_str());
  return name;
}
// The last place the rules look for a line's debit (side 0) or credit
// account of an item that is neither a stock item nor type '2'.
std::string NonStockSource(CQVData* db, int code, int side, bool negative, bool perpetual, const std::string& type) {
  // Has to stay in step with SetNonStockAccounts: it names the last source tried there. A purchase
  // (code 0) looks for its credit in ISRUN and then in slot 18, so slot 18 is what the user is
  // told to fill.
  switch (code) {
    case 0: return side == 0 ? SetSource(db, 6) : SlotSource(kSlotPurchase);
    case 1: case 6: case 8: {
      bool in = code == 1 || (code == 8 && negative);
      if (in) return side == 0 ? SetSource(db, 6) : RunSource(13, type);
      return side == 0 ? RunSource(12, type) : SetSource(db, 6);
    }
    case 2: return SetSource(db, side == 0 ? 7 : 6);
    case 5: return side == 0 ? SetSource(db, 6) : SlotSource(perpetual ? kSlotCostOfSales : kSlotPurchase);
    case 7: return side == 1 ? SetSource(db, 6) : SlotSource(perpetual ? kSlotCostOfSales : kSlotPurchaseReturn);
    case 9: case 12: case 13: return SetSource(db, side == 0 ? 6 : 7);
    case 14: return side == 0 ? SetSource(db, 6) : SlotSource(kSlotDummy);
    default: return side == 0 ? "STCRD->ACCNUMDR" : "STCRD->ACCNUMCR";
  }
}

// Text of message 2857, read at the first average adjustment and kept from then on.
std::string g_adjustText;
// Blank accounts already named in this call: a pass that re-posts many
// lines names each once.
std::set<std::string> g_warned;
// The stock call serial g_warned belongs to; when the serial has moved on, the set is emptied and
// the same blank account is reported again.
int g_warnedCall = -1;

// Names of a description that are no card field come from the line's
// customer or supplier record (CUSNAM, SUPNAM ...).
int PartnerName(const char* name, E4PARSE* state, void* data) {
  // Returns -1 for a name it does not supply, numeric columns included. What it hands over is a
  // pointer into the partner's record buffer, not a copy, so the partner must not move until the
  // expression has been evaluated.
  auto* partner = static_cast<DATA4*>(data);
  if (partner == nullptr) return -1;
  for (int j = 1; j <= d4numFields(partner); ++j) {
    FIELD4* f = d4fieldJ(partner, j);
    if (std::strcmp(f4name(f), name) != 0) continue;
    if (f4type(f) == 'N' || f4type(f) == 'F') return -1;
    return e4functionAdd(state, 'C', f4len(f), f4ptr(f));
  }
  return -1;
}

bool AZeroValue(double v) { return GetAmountSign(&v) == 0; }

}  // namespace

// Writes exactly two characters and no zero byte. ISRUN must stand on the document's type; a blank
// book, or no ISRUN at all, brings up a box and gives book "00", so posting goes on.
void GetStockJournalBook(CQVData* db, char* book2) {
  std::string book = db->ISRUN_data ? FieldBytes(GetFldISRUN(*db)->jnltyp) : "  ";
  if (!Filled(book)) {
    ShowErrorBox(kMsgNoJournalBook, TrimmedRight(FieldBytes(GetFldSTCRD(*db)->docnum)).c_str(), "00");
    book = "00";
  }
  std::memcpy(book2, book.data(), 2);
}

// Fills the record's two accounts for an item that is not a stock item. For codes 1, 6 and 8 it
// also settles the line's value and writes the card, so the caller must take newValue only after
// this call. Codes without a case keep the accounts the record came with.
void SetNonStockAccounts(CQVData* db, StockCardRecord* r) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  bool perpetual = Company().perpetualStock;
  std::string inv = SetAccount(db, 6), cos = SetAccount(db, 7);
  std::string debit(r->accounts[0], 15), credit(r->accounts[1], 15);
  bool revalue = false;
  switch (r->code) {
    case 0:
      debit = inv, credit = RunOr(db, 12, kSlotPurchase);
      break;
    case 1:
    case 6:
    case 8:
      // Code 8 goes both ways: a negative quantity is posted like code 1, with inventory on the
      // debit side, any other like code 6, with inventory on the credit side.
      if (r->code == 1 || (r->code == 8 && f4double(c->trnqty) < 0))
        debit = inv, credit = RunAccount(db, 13);
      else
        debit = RunAccount(db, 12), credit = inv;
      revalue = true;
      break;
    case 2:
      debit = cos, credit = inv;
      break;
    case 5:
      debit = inv, credit = RunOr(db, 12, perpetual ? kSlotCostOfSales : kSlotPurchase);
      break;
    case 7:
      credit = inv, debit = perpetual ? Slot(kSlotCostOfSales) : RunOr(db, 13, kSlotPurchaseReturn);
      break;
    case 9:
    case 12:
    case 13:
      debit = inv, credit = cos;
      break;
    case 14:
      debit = inv, credit = RunOr(db, 12, kSlotDummy);
      break;
    default:
      break;
  }
  std::memcpy(r->accounts[0], debit.data(), 15);
  std::memcpy(r->accounts[1], credit.data(), 15);
  if (revalue) {
    double entered = f4double(c->trnval);
    // An entered value wins and is only copied to xtrnval.
    if (GetAmountSign(&entered) != 0) {
      f4assignDouble(c->xtrnval, f4double(c->trnval));
    } else {
      // With no value entered the line is priced at the item's standard price: stnpr 12.50 and
      // xtrnqty 4 give a value of 50.00 and both unit prices 12.50.
      double std = f4double(GetFldSTMAS(*db)->stnpr);
      double value = std * f4double(c->xtrnqty);
      RoundAmount(&value);
      f4assignDouble(c->unitpr, std);
      f4assignDouble(c->xunitpr, std);
      f4assignDouble(c->trnval, value);
      f4assignDouble(c->xtrnval, value);
    }
    // PostStockMovement takes its difference from newValue, so the value just settled has to reach
    // the record as well as the card.
    r->newValue = f4double(c->xtrnval);
    StockWrite(db->STCRD_data);
  }
}

// Fills 50 characters, blank padded and without a zero byte. The document type's own expression in
// ISRUN comes first; the message chosen by code and type serves only when that is blank, and with
// neither the text stays blank.
void BuildStockJournalText(CQVData* db, const StockCardRecord* r, char* text50) {
  STCRD_FLD* c = GetFldSTCRD(*db);
  std::string type = FieldBytes(c->docnum).substr(0, 2);
  int msg = 0;
  bool customer = false;
  switch (r->code) {
    case 0: msg = type == "HP" ? 4509 : type == "RR" ? 4510 : 0; break;
    case 2: msg = 4504, customer = true; break;
    case 5: msg = type == "CP" ? 4527 : 2505; break;
    case 7: msg = 4511; break;
    case 9: msg = type == "HS" ? 4502 : type == "IV" ? 4503 : 0, customer = true; break;
    case 12: msg = 4530, customer = true; break;
    case 13: msg = 4526, customer = true; break;
    case 14: msg = 4529; break;
    case 1: msg = 2501; break;
    case 3: msg = 2505; break;
    case 6: msg = 2506; break;
    case 8: msg = 2508; break;
    case 10: case 11: msg = 2512; break;
    default: break;
  }
  // For these codes a remark on the document's STTRN record switches to message 2510. The document
  // numbers are compared because STTRN may be standing on some other document.
  if ((r->code == 1 || r->code == 3 || (r->code == 5 && type != "CP") || r->code == 6 || r->code == 8 ||
       r->code == 10 || r->code == 11) &&
      db->STTRN_data != nullptr && FieldBytes(GetFldSTTRN(*db)->docnum) == FieldBytes(c->docnum) &&
      Filled(FieldBytes(GetFldSTTRN(*db)->remark)))
    msg = 2510;
  // The partner of the line, for the expression's names.
  bool supplier = r->code == 0 || (r->code == 5 && type == "CP") || r->code == 7 || r->code == 14;
  DATA4* partner = customer ? UseARMAS(*db) : supplier ? UseAPMAS(*db) : nullptr;
  long partnerRec = partner ? d4recNo(partner) : 0;
  // The partner is looked up by its default tag. One that is not found is blanked, so the
  // expression's names give spaces instead of the details of whichever customer or supplier was
  // read before.
  if (partner != nullptr) {
    TAG4* old = d4tagSelected(partner);
    d4tagSelect(partner, d4tagDefault(partner));
    if (d4seek(partner, FieldBytes(c->people).c_str()) != 0) d4blank(partner);
    d4tagSelect(partner, old);
  }
  std::string expression = db->ISRUN_data ? TrimmedRight(FieldBytes(GetFldISRUN(*db)->jnlexp)) : "";
  if (expression.empty() && msg != 0) expression = MessageText(MessageFileKind::Application, msg);
  std::string text;
  if (!expression.empty()) {
    CODE4* cb = db->STCRD_data->codeBase;
    // The hook sits on the shared CODE4, so it is set for this one evaluation and cleared straight
    // after; left in place, later expressions would resolve names against this partner.
    cb->exprNameHook = PartnerName;
    cb->exprNameHookData = partner;
    char* value = EvalExpression(db->STCRD_data, expression.c_str());
    cb->exprNameHook = nullptr;
    cb->exprNameHookData = nullptr;
    if (value != nullptr && *value) {
      text = value;
    } else {
      // An expression that fails or gives an empty text is reported, and its source text then
      // serves as the description, so the voucher can still be written.
      ShowErrorBox(kMsgDescriptionExpression, db->ISRUN_data ? TrimmedRight(FieldBytes(GetFldISRUN(*db)->prefix)).c_str() : "",
                   expression.c_str());
      text = expression;
    }
  }
  // Puts the partner table back where the caller had it; a record number outside the file means it
  // stood on no record.
  if (partner != nullptr && partnerRec >= 1 && partnerRec <= d4recCount(partner)) d4go(partner, partnerRec);
  text = PadText(text, 50);
  std::memcpy(text50, text.data(), 50);
}

// Posts one card line's change: 0 when written or when there is nothing to post, -1 on failure.
// The record must hold the figures before and after the change, since only their difference goes
// to the ledger. The call may alter the record's newAmount, newValue and accounts, and the card's
// postamt, remunitpr and remval.
int PostStockMovement(CQVData* db, StockCardRecord* r, int writerFlag) {
  const CompanyValues& company = Company();
  if (!company.ledgerLink) return 0;
  if (r->code < 0 || r->code > 14) return -1;
  STCRD_FLD* c = GetFldSTCRD(*db);
  std::string date = FieldBytes(c->docdat);
  char start1[8];
  // Movements dated before the first period are left out of the ledger without a message. Dates
  // are compared as text.
  if (GetPeriodDates(1, start1, nullptr) != 0 || date < std::string(start1, 8)) return 0;
  DATA4* run = UseISRUN(*db);
  if (run == nullptr) return -1;
  long runRec = d4recNo(run);
  std::string doc = FieldBytes(c->docnum);
  std::string type = doc.substr(0, 2);
  // With an unknown document type the blanked record makes RunAccount come back empty, so the link
  // accounts take over and no other type's accounts are used.
  if (SeekRunningNumber(db, type.c_str(), nullptr) != 0) d4blank(run);
  GetItemCostingMethod(db);  // ISACC on the item's set
  char itemType = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
  bool perpetual = company.perpetualStock;
  bool stockType = itemType == '0' || itemType == '2';
  bool cp = type == "CP";
  int code = r->code;
  // A purchase line's second amount is the amount entered on it, as its
  // document's full posting gives it, whichever card pass carries the line
  // here: the amount kept as posted (field 27) then agrees with a fresh
  // posting, and comparing the journal writes nothing. A line being taken
  // out has nothing left.
  const bool purchaseLine = code == kMovePurchase || code == kMovePurchaseReturn || (code == kMoveValueAdjust && cp);
  if (purchaseLine && (r->newQty != 0 || r->newValue != 0)) r->newAmount = f4double(c->netval);
  bool line[4] = {true, true, false, false};
  std::string debit(r->accounts[0], 15), credit(r->accounts[1], 15);
  int result = 0;
  // Records in postamt the amount now posted, which is what a later change is measured against,
  // and puts ISRUN back. The early returns below go through it too, so postamt is kept even when
  // no journal line is written.
  auto finish = [&](int rc) {
    double posted = f4double(c->postamt);
    if (CompareAmounts(posted, r->newAmount) != 0) {
      f4assignDouble(c->postamt, r->newAmount);
      if (StockWrite(db->STCRD_data) != 0) rc = -1;
    }
    if (runRec >= 1 && runRec <= d4recCount(run)) d4go(run, runRec);
    return rc;
  };
  if (stockType) {
    // Needs the set's ACCNUM03 for codes 9 and 13, or ACCNUM04 for code 2. Perpetual stock then
    // posts the value pair and the amount pair; otherwise the amount pair takes the place of the
    // value pair.
    if (((code == 9 || code == 13) && Filled(SetAccount(db, 8))) || (code == 2 && Filled(SetAccount(db, 9)))) {
      if (perpetual) line[2] = line[3] = true;
      else line[0] = line[1] = false, line[2] = line[3] = true;
    } else if (!perpetual) {
      // Without perpetual stock, purchases and returns go to the set's ACCNUM05 and ACCNUM06 when
      // filled. Anything else needs both accounts on the line itself, or nothing is posted.
      if ((code == 0 || (code == 5 && cp)) && Filled(SetAccount(db, 10))) {
        debit = SetAccount(db, 10);
        credit = RunOr(db, 12, kSlotPurchase);
      } else if (code == 7 && Filled(SetAccount(db, 11))) {
        credit = SetAccount(db, 11);
        debit = RunOr(db, 13, kSlotPurchaseReturn);
      } else if (!Filled(debit) || !Filled(credit)) {
        return finish(0);
      }
    } else {
      // With perpetual stock the document type's account replaces the one on the line, on the
      // supplier's side only; the inventory side is left alone.
      if ((code == 0 || (code == 5 && cp)) && Filled(RunAccount(db, 12))) credit = RunAccount(db, 12);
      if (code == 7 && Filled(RunAccount(db, 13))) debit = RunAccount(db, 13);
    }
  } else {
    SetNonStockAccounts(db, r);
    debit = std::string(r->accounts[0], 15);
    credit = std::string(r->accounts[1], 15);
    // These codes post the amount pair in any case, and the value pair only when the set names
    // both ACCNUM01 and ACCNUM02.
    if (code == 2 || code == 9 || code == 12 || code == 13) {
      if (Filled(SetAccount(db, 6)) && Filled(SetAccount(db, 7))) line[2] = line[3] = true;
      else line[0] = line[1] = false, line[2] = line[3] = true;
    }
  }
  // Only the change is posted: from 100.00 to 120.00 gives 20.00, and from 100.00 to 80.00 gives
  // -20.00, which add() turns into 20.00 on the opposite side.
  double valueDiff = r->newValue - r->oldValue;
  double amountDiff = r->newAmount - r->oldPosted;
  RoundAmount(&valueDiff);
  RoundAmount(&amountDiff);
  if (code == 3 || code == 4) return finish(0);
  bool four = line[0] && line[1] && line[2] && line[3];
  if (four && GetAmountSign(&valueDiff) == 0 && GetAmountSign(&amountDiff) == 0) return finish(0);
  bool variance = perpetual && code == 7 && itemType < '3';
  // A perpetual purchase return has three lines: a debit, the credit of the value, and the
  // variance between them. For a first posting with newValue 100.00 and oldAmount 90.00 that is
  // debit 90.00, credit 100.00 and variance 10.00. For a change it balances only while oldRemValue
  // plus oldRemUnitCost equals oldValue.
  if (variance) line[0] = line[1] = line[2] = true, line[3] = false;

  char text[50];
  std::memset(text, ' ', sizeof text);
  // The text is built only when one of the pairs is posted for the first time; lines of a later
  // change go out with a blank description. This also keeps a faulty expression from being
  // reported at every change.
  bool describe = AZeroValue(r->oldValue) || ((line[2] || line[3]) && AZeroValue(r->oldPosted));
  if (describe) BuildStockJournalText(db, r, text);
  std::string description(text, 50);
  std::string dept = FieldBytes(c->depcod).substr(0, 4);
  const CodeRow& row = kRows[code];
  // Blank stock accounts take the table's slots.
  auto fill = [&](std::string* account, int slot) {
    // An account already filled stays as it is, and items of other types take no default from
    // here. Slot 0 leaves the account blank, and the pair is then dropped further down.
    if (Filled(*account) || !stockType || slot == 0) return;
    if (slot == kSlotInventory) {
      *account = Filled(SetAccount(db, 6)) ? SetAccount(db, 6) : Slot(slot);
    } else if (slot == kSlotCostOfSales && code != 7) {
      // k is the number of the ISRUN account for the document type: HS gives 8, so ACCNUM08 is
      // read through field 19. The set's ACCNUM02 comes before it, except for code 5 on a CP
      // document, and the link account comes last.
      int k = type == "HS" ? 8 : (type == "IV" || type == "CN") ? 5 : (type == "CA" || type == "JU") ? 2
              : (type == "OU" || type == "CP") ? 1 : 0;
      if (Filled(SetAccount(db, 7)) && !(code == 5 && cp)) *account = SetAccount(db, 7);
      else if (k > 0 && Filled(RunAccount(db, 11 + k))) *account = RunAccount(db, 11 + k);
      else *account = Slot(slot);
    } else {
      *account = Slot(slot);
    }
  };
  fill(&debit, row.debitSlot);
  fill(&credit, row.creditSlot);
  // Here the inventory side is overwritten even when the line carries an account: without one in
  // the set, perpetual stock goes to link account 4. Type '1' is included, although fill() passes
  // it over.
  if (perpetual && itemType < '3' && !Filled(SetAccount(db, 6))) {
    if (row.debitSlot == kSlotInventory) debit = Slot(kSlotInventory);
    if (row.creditSlot == kSlotInventory) credit = Slot(kSlotInventory);
  }
  // The accounts of the second-amount lines (the revenue transfer) and of
  // the purchase-return cost variance.
  std::string account2, account3, source2, source3;
  // The numbers the second-amount lines are written under; the branches below change them by code.
  int no2 = 5, no3 = 1;
  bool silentBlank2 = false;  // the rules name no account here
  if (line[2] && variance) {
    // A set without a cost-of-sales account sends the variance where every
    // other cost of sales goes without one.
    account2 = Filled(SetAccount(db, 7)) ? SetAccount(db, 7) : Slot(kSlotCostOfSales);
    source2 = SlotSource(kSlotCostOfSales), no2 = 2;
  } else if (line[2]) {
    if (code == 7) account2 = RunOr(db, 13, kSlotCostOfSales), source2 = SlotSource(kSlotCostOfSales), no2 = 2;
    else if (code == 9) {
      // HS tries the document type's ACCNUM05 and then the cash sales account, IV its ACCNUM03 and
      // then credit sales. Any other type has no account here, and its amount pair is dropped
      // without a warning.
      account2 = type == "HS" ? RunOr(db, 16, kSlotCashSales)
                 : type == "IV" ? RunOr(db, 14, kSlotCreditSales) : std::string(15, ' ');
      source2 = SlotSource(type == "HS" ? kSlotCashSales : kSlotCreditSales);
      silentBlank2 = type != "HS" && type != "IV";
    } else if (code == 12) account2 = RunOr(db, 16, kSlotDummy), source2 = SlotSource(kSlotDummy);
    else if (code == 13) account2 = RunOr(db, 13, kSlotCreditSales), source2 = SlotSource(kSlotCreditSales);
    else if (code == 2) {
      no2 = 1;
      // The set's ACCNUM04 goes first, then the document type's ACCNUM01; after that a stock item
      // takes the sales returns link account and any other item the set's ACCNUM03.
      account2 = Filled(SetAccount(db, 9)) ? SetAccount(db, 9)
                 : Filled(RunAccount(db, 12)) ? RunAccount(db, 12)
                 : stockType ? Slot(kSlotSalesReturns) : SetAccount(db, 8);
      source2 = stockType ? SlotSource(kSlotSalesReturns) : SetSource(db, 8);
    }
  }
  if (line[3]) {
    bool sales = code == 9 || code == 12 || code == 13;
    no3 = sales ? 5 : 1;
    account3 = sales ? SetAccount(db, 8) : RunOr(db, 12, kSlotSalesReturns);
    source3 = sales ? SetSource(db, 8) : SlotSource(kSlotSalesReturns);
  }
  // A pair of lines one of whose accounts is blank is not written (the
  // amount stays where the document's own posting put it), and the user is
  // told which account is missing: a line to no account would leave the
  // voucher unreadable in the ledger.
  auto missing = [&](const std::string& where, double amount) {
    // No warning for an amount of zero, since nothing would have been posted anyway.
    if (GetAmountSign(&amount) == 0) return;
    if (g_warnedCall != StockCallSerial()) g_warned.clear(), g_warnedCall = StockCallSerial();
    if (!g_warned.insert(FieldBytes(c->stkcod) + where).second) return;
    std::string shown = FixedText(std::fabs(amount), 2);
    ShowWarningBox(kMsgPostingAccountBlank, TrimmedRight(FieldBytes(c->stkcod)).c_str(), where.c_str(), shown.c_str(),
                   TrimmedRight(doc).c_str());
  };
  auto valueSource = [&](int side) {
    if (!stockType) return NonStockSource(db, code, side, f4double(c->trnqty) < 0, perpetual, type);
    int slot = side == 0 ? row.debitSlot : row.creditSlot;
    return slot != 0 ? SlotSource(slot) : std::string(side == 0 ? "STCRD->ACCNUMDR" : "STCRD->ACCNUMCR");
  };
  if (variance) {
    double base = r->oldAmount - r->oldRemValue;
    // The three lines balance only together, so one blank account drops them all. The warning
    // shows the first debit amount, or the value change when that is zero.
    if (!Filled(debit) || !Filled(credit) || !Filled(account2)) {
      missing(!Filled(debit) ? valueSource(0) : !Filled(credit) ? valueSource(1) : source2,
              GetAmountSign(&base) != 0 ? base : valueDiff);
      line[0] = line[1] = line[2] = false;
    }
  } else {
    // Each pair is tested by itself: a blank sales account does not keep the cost lines from being
    // written, nor the other way round.
    if (line[0] && line[1] && (!Filled(debit) || !Filled(credit))) {
      missing(valueSource(Filled(debit) ? 1 : 0), valueDiff);
      line[0] = line[1] = false;
    }
    if (line[2] && line[3] && (!Filled(account2) || !Filled(account3))) {
      if (Filled(account2) || !silentBlank2) missing(Filled(account2) ? source3 : source2, amountDiff);
      line[2] = line[3] = false;
    }
  }
  std::vector<JournalLine> lines;
  // Adds one line with an amount above zero: zero is left out and a negative amount changes sides,
  // '0' being debit and '1' credit. Account and department are copied into buffers ended by a zero
  // byte because NormalizeAccountDepartment may rewrite both.
  auto add = [&](int no, std::string account, std::string department, char side, double amount) {
    if (GetAmountSign(&amount) == 0) return;
    char d[5];
    std::memcpy(d, department.data(), 4);
    d[4] = 0;
    char a[16];
    std::memcpy(a, account.data(), 15);
    a[15] = 0;
    NormalizeAccountDepartment(db, a, d);
    if (amount < 0) {
      amount = -amount;
      side = side == '0' ? '1' : '0';
    }
    lines.push_back(MakeJournalLine(no, TrimmedRight(a).c_str(), TrimmedRight(d).c_str(), side, amount, TrimmedRight(description).c_str()));
  };
  if (line[0]) {
    double amount = variance ? r->oldAmount - r->oldRemValue : valueDiff;
    add(row.debitNo, debit, code == 12 ? "    " : dept, '0', amount);
  }
  if (line[1]) add(row.creditNo, credit, code == 14 ? "    " : dept, '1', valueDiff);
  if (line[2]) {
    if (variance) {
      double amount = r->newValue - r->oldAmount - r->oldRemUnitCost;
      RoundAmount(&amount);
      add(no2, account2, dept, '0', amount);
      double base = r->newValue - r->oldAmount;
      // Keeps the split just posted on the card, 10.00 in remunitpr and 90.00 in remval in the
      // example above. The card is written only when it differs, so posting the same figures again
      // changes nothing.
      if (CompareAmounts(base, r->oldRemUnitCost) != 0 || CompareAmounts(r->oldAmount, r->oldRemValue) != 0) {
        f4assignDouble(c->remunitpr, base);
        f4assignDouble(c->remval, r->oldAmount);
        if (StockWrite(db->STCRD_data) != 0) result = -1;
      }
    } else {
      add(no2, account2, code == 12 ? "    " : dept, '0', amountDiff);
    }
  }
  if (line[3]) add(no3, account3, dept, '1', amountDiff);
  char book[2];
  // The average adjustment below uses the book even when there are no lines here, so this
  // condition has to cover every case that gets there; otherwise the book would be read without
  // having been set.
  if (!lines.empty() || (perpetual && r->sign > 0)) GetStockJournalBook(db, book);
  if (!lines.empty()) {
    std::string bk(book, 2);
    VoucherHeader h = MakeVoucherHeader(bk.c_str(), date.c_str(), TrimmedRight(doc).c_str());
    if (WriteJournalVoucher(db, kJournalMerge, &h, lines.data(), static_cast<int>(lines.size()), writerFlag) != 1)
      result = -1;
  }
  // The average adjustment of a receipt.
  if (result == 0 && perpetual && r->sign > 0 && GetItemCostingMethod(db) == 'A') {
    // The change in revaluation goes between inventory and cost of sales: from 0 to 3.25 debits
    // inventory and credits cost of sales with 3.25, and a fall does the reverse. It is a second
    // write under the same book, date and document, made only after the first has succeeded.
    double adjust = r->newReval - r->oldReval;
    RoundAmount(&adjust);
    if (GetAmountSign(&adjust) != 0) {
      if (g_adjustText.empty()) g_adjustText = TrimmedRight(MessageText(MessageFileKind::Application, 2857));
      description = g_adjustText;
      lines.clear();
      add(1, Filled(SetAccount(db, 6)) ? SetAccount(db, 6) : Slot(kSlotInventory), dept, '0', adjust);
      add(1, Filled(SetAccount(db, 7)) ? SetAccount(db, 7) : Slot(kSlotCostOfSales), dept, '1', adjust);
      std::string bk(book, 2);
      VoucherHeader h = MakeVoucherHeader(bk.c_str(), date.c_str(), TrimmedRight(doc).c_str());
      if (WriteJournalVoucher(db, kJournalMerge, &h, lines.data(), static_cast<int>(lines.size()), writerFlag) != 1)
        result = -1;
    }
  }
  // postamt is left as it was, so posting the line again works out the amount difference from the
  // same starting point.
  if (result != 0) {
    if (runRec >= 1 && runRec <= d4recCount(run)) d4go(run, runRec);
    return -1;
  }
  return finish(0);
}

// Posts all lines of a document in full, as if none had been posted before. ISRUN is not sought
// here: the accounts come from the record it stands on at entry, and PostStockMovement returns it
// there after each line. Returns 0, or -1 when a write fails; skipped lines do not count as
// failures.
int PostStockVoucher(CQVData* db, const char* docNumber, const char* department) {
  if (!Company().ledgerLink) return 0;
  DATA4* cards = db->STCRD_data;
  if (cards == nullptr) return -1;
  ResetStockLockCount();
  STCRD_FLD* c = GetFldSTCRD(*db);
  // The number may be a 12-character field without a zero byte, hence strnlen; the padding makes
  // it comparable with docnum.
  std::string doc = PadText(std::string(docNumber, strnlen(docNumber, 12)), 12);
  TAG4* oldTag = d4tagSelected(cards);
  SelectSTCRD3(*db);
  DATA4* trn = UseSTTRN(*db);
  bool header = false;
  int result = 0;
  if (trn != nullptr) {
    STTRN_FLD* t = GetFldSTTRN(*db);
    // An STTRN record already standing on the document is used as it is; otherwise it is sought.
    // Without one, header stays false and most codes take their accounts from the defaults.
    if (FieldBytes(t->docnum) != doc || d4eof(trn) || d4recNo(trn) < 1) {
      TAG4* old = d4tagSelected(trn);
      SelectSTTRN1(*db);
      header = d4seek(trn, doc.c_str()) == 0;
      d4tagSelect(trn, old);
    } else {
      header = true;
    }
    if (header && db->ISRUN_data != nullptr) {
      SetFieldText(d4fieldJ(trn, 11), RunAccount(db, 12));
      SetFieldText(d4fieldJ(trn, 12), RunAccount(db, 13));
      if (StockWrite(trn) != 0) result = -1;
    }
  }
  int rc = d4seek(cards, doc.c_str());
  for (; rc >= 0 && rc != r4eof && !d4eof(cards) && result == 0; rc = d4skip(cards, 1)) {
    if (FieldBytes(c->docnum) != doc) break;
    std::string item = FieldBytes(c->stkcod);
    DATA4* mas = UseSTMAS(*db);
    TAG4* mt = d4tagSelected(mas);
    SelectSTMAS1(*db);
    bool found = d4seek(mas, item.c_str()) == 0;
    d4tagSelect(mas, mt);
    // A missing item or account set is reported and its line passed over, while the document's
    // other lines are still posted.
    if (!found) {
      if (Filled(item)) ShowErrorBox(kMsgDocumentItemMissing, TrimmedRight(item).c_str(), TrimmedRight(doc).c_str());
      continue;
    }
    char type = f4ptr(GetFldSTMAS(*db)->stktyp)[0];
    if (type == '1' || type == '2') continue;
    if (CheckStockAccountSet(db, 1) != 0) {
      ShowErrorBox(kMsgAccountSetMissing, TrimmedRight(item).c_str(), TrimmedRight(FieldBytes(GetFldSTMAS(*db)->acccod)).c_str());
      continue;
    }
    int code = MovementCodeOf(f4ptr(c->posopr)[0]);
    if (code == 4) continue;
    // Marks the net value as posted in the same write as the accounts; PostStockMovement then
    // finds postamt equal to the new amount and need not write it again.
    if (code == 2 || code == 9 || code == 12 || code == 13) f4assignDouble(c->postamt, f4double(c->netval));
    if (header || code == 1 || code == 6 || code == 8) {
      SetFieldText(c->accnumdr, RunAccount(db, 12));
      SetFieldText(c->accnumcr, RunAccount(db, 13));
      if (header && !Company().lineDescriptionsEditable)
        SetFieldText(c->stkdes, PadText(FieldBytes(GetFldSTTRN(*db)->remark), 60));
      if (Company().perpetualStock) {
        // Clears the inventory side, the debit for codes 1 and 8 and the credit for 6, so that
        // PostStockMovement fills it from the item's set or link account 4 and not from the
        // document type.
        if (code == 1 || code == 8) SetFieldText(c->accnumdr, std::string(15, ' '));
        if (code == 6) SetFieldText(c->accnumcr, std::string(15, ' '));
      }
    } else {
      SetFieldText(c->accnumdr, std::string(15, ' '));
      SetFieldText(c->accnumcr, std::string(15, ' '));
    }
    if (department != nullptr) SetFieldText(c->depcod, PadText(department, 4));
    if (StockWrite(cards) != 0) result = -1;
    StockCardRecord r;
    LoadCardRecord(db, &r);
    // The loaded figures become the new ones before the old ones are zeroed, and that order
    // matters. A card value of 100.00 ends up as new 100.00 against old 0, so the full 100.00 is
    // posted.
    r.newValue = r.oldValue;
    r.newAmount = f4double(c->netval);
    r.newReval = r.oldReval;
    r.oldValue = r.oldPosted = r.oldReval = r.oldRemValue = r.oldRemUnitCost = 0;
    long here = d4recNo(cards);
    if (PostStockMovement(db, &r, 1) < 0) result = -1;
    // The loop skips on from the current record, so the card must be back on this line whatever
    // the posting did.
    d4go(cards, here);
  }
  d4tagSelect(cards, oldTag);
  return result;
}

// The voucher is identified by book, date and document number from the current records, so STTRN
// must still stand on the transfer with the date it was posted under, and ISRUN on its type.
int DeleteTransferVoucher(CQVData* db) {
  if (!Company().ledgerLink || db->STTRN_data == nullptr) return 0;
  STTRN_FLD* t = GetFldSTTRN(*db);
  char book[2];
  GetStockJournalBook(db, book);
  VoucherHeader h = MakeVoucherHeader(std::string(book, 2).c_str(), FieldBytes(t->docdat).c_str(),
                                      TrimmedRight(FieldBytes(t->docnum)).c_str());
  WriteJournalVoucher(db, kJournalDelete, &h, nullptr, 0, 1);
  return 0;
}

// The date comes from the record and not from the card, so a voucher posted under an earlier date
// is still found once the card's docdat has changed. Returns -1 when the ledger does not confirm.
int ClearMovementVoucher(CQVData* db, StockCardRecord* r) {
  if (!Company().ledgerLink) return 0;
  STCRD_FLD* c = GetFldSTCRD(*db);
  char book[2];
  GetStockJournalBook(db, book);
  VoucherHeader h = MakeVoucherHeader(std::string(book, 2).c_str(), std::string(r->date, 8).c_str(),
                                      TrimmedRight(FieldBytes(c->docnum)).c_str());
  return WriteJournalVoucher(db, kJournalCancel, &h, nullptr, 0, 1) == 1 ? 0 : -1;
}

// Removes a document's card lines only; the journal and the STTRN record are not touched. The
// first failure ends it with -1 and leaves the remaining lines in place.
int DeleteDocumentCardLines(CQVData* db, const char* docNumber) {
  DATA4* cards = db->STCRD_data;
  if (cards == nullptr) return -1;
  std::string doc = PadText(std::string(docNumber, strnlen(docNumber, 12)), 12);
  TAG4* old = d4tagSelected(cards);
  SelectSTCRD3(*db);
  int result = 0;
  // Seeks the document's first remaining line again after each deletion instead of skipping on
  // from a deleted record. The loop ends only because a deleted line is no longer found under this
  // tag.
  while (d4seek(cards, doc.c_str()) == 0 && FieldBytes(GetFldSTCRD(*db)->docnum) == doc) {
    if (StockDelete(cards) != 0) {
      result = -1;
      break;
    }
  }
  d4tagSelect(cards, old);
  return result;
}
