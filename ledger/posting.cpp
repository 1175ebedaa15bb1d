/*
 * Turns the current receivable, payable, bank or petty cash record into a journal voucher, driven
 * by rule lists that pair an account and a side with the field holding the amount. The public
 * posting calls lead to PostAr or PostAp, which choose the list, build the header, resolve the
 * accounts and compose the description; PostDocument then applies the ISRUN overrides, reads the
 * amounts and calls WriteJournalVoucher. Fields are read from whatever record a table stands on,
 * so callers position the tables first. The description, number and flag of the last posting stay
 * in file-level variables for later queries.
 */
#include "ledger/posting.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/custcheck.h"
#include "ledger/journal.h"
#include "qvtable_apmas.h"
#include "qvtable_aptrn.h"
#include "qvtable_armas.h"
#include "qvtable_artrn.h"
#include "qvtable_glptt.h"
#include "qvtable_isinfo.h"
namespace {

// Account numbers up to 40 in a rule are slots of Company().linkAccounts; these constants mark
// accounts resolved at posting time. A rule holds account, side, line number and amount field, and
// the empty {} ends a list through its null field. Row position matters: ACCNUM01 can replace row
// 0, ACCNUM02 row 1, and cashRow and skipRow also go by index, so inserting or moving a row shifts
// all of these.
constexpr int D1 = kRuleDocAccount1, D2 = kRuleDocAccount2, D3 = kRuleDocAccount3;
constexpr int ADV = kRuleAdvance, CLR = kRuleChequeClearing;
constexpr char DR = '0', CR = '1';

// clang-format off
const PostingRule kAr0[] = {{0, DR, 2, "ARTRN->CSHRCV"}, {24, DR, 1, "ARTRN->CHQRCV"}, {5, DR, 3, "ARTRN->TAX"},
    {ADV, DR, 4, "ARTRN->ADVAMT"}, {11, CR, 5, "ARTRN->NETVAL"}, {10, CR, 6, "ARTRN->VATAMT"},
    {15, CR, 7, "ARTRN->INTRCV"}, {}};
// With NETVAL 1000 and VATAMT 70, the debits of 1000 and 70 meet one credit of NETAMT 1070.
const PostingRule kAr1[] = {{D1, DR, 1, "ARTRN->NETVAL"}, {D2, DR, 2, "ARTRN->VATAMT"}, {D3, CR, 3, "ARTRN->NETAMT"}, {}};
// Slot 24 stands on both sides here, in rows 1 and 4. They can still post to different accounts,
// because ACCNUM02 and ACCNUM05 replace them separately.
const PostingRule kAr2[] = {{0, DR, 2, "ARTRN->CSHRCV"}, {24, DR, 1, "ARTRN->CHQRCV"}, {5, DR, 3, "ARTRN->TAX"},
    {14, DR, 4, "ARTRN->DISCAMT"}, {24, CR, 5, "ARTRN->NETVAL"}, {10, CR, 6, "ARTRN->VATAMT"},
    {15, CR, 7, "ARTRN->INTRCV"}, {}};
// Rows 6 and 7 post the same VATAMT to both sides, so they move VAT from one account to another
// without changing the voucher's balance. PostAr skips the pair by these indexes.
const PostingRule kAr3[] = {{0, DR, 2, "ARTRN->CSHRCV"}, {24, DR, 1, "ARTRN->CHQRCV"}, {14, DR, 5, "ARTRN->DISCAMT"},
    {5, DR, 3, "ARTRN->TAX"}, {D1, CR, 6, "ARTRN->NETAMT"}, {15, CR, 7, "ARTRN->INTRCV"},
    {D2, DR, 8, "ARTRN->VATAMT"}, {D3, CR, 9, "ARTRN->VATAMT"}, {ADV, DR, 4, "ARTRN->ADVAMT"}, {}};
// Here the charge is part of AMOUNT: net 990 and charge 10 are debited against 1000. In kAr7 it
// comes on top: 1000 and 10 are debited against a NETAMT of 1010.
const PostingRule kAr4[] = {{D1, DR, 1, "BKTRN->NETAMT"}, {22, DR, 2, "BKTRN->CHARGE"}, {D2, CR, 5, "BKTRN->AMOUNT"}, {}};
const PostingRule kAr5[] = {{D1, DR, 1, "BKTRN->AMOUNT"}, {0, CR, 5, "BKTRN->AMOUNT"}, {}};
const PostingRule kAr6[] = {{0, DR, 1, "BKTRN->AMOUNT"}, {D1, CR, 5, "BKTRN->AMOUNT"}, {}};
const PostingRule kAr7[] = {{D1, DR, 1, "BKTRN->AMOUNT"}, {D2, CR, 5, "BKTRN->NETAMT"}, {22, DR, 2, "BKTRN->CHARGE"}, {}};
const PostingRule kAr8[] = {{D1, DR, 1, "BKTRN->AMOUNT"}, {16, CR, 5, "BKTRN->AMOUNT"}, {}};
const PostingRule kAr9[] = {{22, DR, 1, "BKTRN->AMOUNT"}, {D1, CR, 5, "BKTRN->AMOUNT"}, {}};
const PostingRule kAr11[] = {{25, DR, 2, "BKTRN->AMOUNT"}, {D1, CR, 5, "BKTRN->AMOUNT"}, {}};
const PostingRule kAr12[] = {{D1, DR, 2, "BKTRN->REMCUT"}, {26, CR, 5, "BKTRN->REMCUT"}, {}};
const PostingRule kAr13[] = {{CLR, DR, 2, "ARRCPCQ->RCVAMT"}, {24, CR, 1, "ARRCPCQ->RCVAMT"}, {}};
// The amount is read through the alias BKTRNX, while the header of this type is built from
// BKTRN_data.
const PostingRule kAr14[] = {{24, DR, 1, "BKTRNX->AMOUNT"}, {D1, CR, 5, "BKTRNX->AMOUNT"}, {}};
const PostingRule kAr15[] = {{D1, DR, 2, "ARTRN->NETAMT"}, {ADV, DR, 4, "ARTRN->ADVAMT"}, {12, CR, 5, "ARTRN->NETVAL"},
    {D2, CR, 6, "ARTRN->VATAMT"}, {}};
const PostingRule kAr16[] = {{D1, DR, 1, "BKTRN->NETAMT"}, {22, DR, 2, "BKTRN->CHARGE"}, {6, DR, 3, "BKTRN->VATAMT"},
    {24, CR, 4, "BKTRN->AMOUNT"}, {9, CR, 5, "BKTRN->REMCUT"}, {}};
const PostingRule kAr17[] = {{0, DR, 1, "BKTRN->AMOUNT"}, {D1, CR, 5, "BKTRN->AMOUNT"}, {}};
const PostingRule kAr18[] = {{0, DR, 2, "ARTRN->CSHRCV"}, {24, DR, 1, "ARTRN->CHQRCV"}, {31, CR, 4, "ARTRN->NETVAL"},
    {10, CR, 6, "ARTRN->VATAMT"}, {5, DR, 3, "ARTRN->TAX"}, {}};
const PostingRule kAr19[] = {{D1, DR, 2, "ARTRN->NETAMT"}, {12, CR, 5, "ARTRN->NETVAL"}, {D2, CR, 6, "ARTRN->VATAMT"}, {}};
const PostingRule kAr20[] = {{24, DR, 1, "BKTRN->AMOUNT"}, {D1, CR, 5, "BKTRN->AMOUNT"}, {}};

const PostingRule kAp0[] = {{18, DR, 2, "APTRN->NETVAL"}, {6, DR, 3, "ISVAT->VAT01"}, {21, DR, 5, "APTRN->INTPAY"},
    {0, CR, 6, "APTRN->CSHPAY"}, {24, CR, 1, "APTRN->CHQPAY"}, {9, CR, 7, "APTRN->TAX"}, {ADV, CR, 8, "APTRN->ADVAMT"},
    {34, DR, 4, "ISVAT->VAT02"}, {}};
// Purchase VAT is split between two ISVAT fields: a NETAMT of 1070 is matched by NETVAL 1000,
// VAT01 50 and VAT02 20.
const PostingRule kAp1[] = {{D1, DR, 1, "APTRN->NETAMT"}, {D2, CR, 6, "APTRN->NETVAL"}, {D3, CR, 7, "ISVAT->VAT01"},
    {34, CR, 8, "ISVAT->VAT02"}, {}};
const PostingRule kAp2[] = {{24, DR, 2, "APTRN->NETVAL"}, {6, DR, 3, "ISVAT->VAT01"}, {21, DR, 5, "APTRN->INTPAY"},
    {0, CR, 6, "APTRN->CSHPAY"}, {24, CR, 1, "APTRN->CHQPAY"}, {9, CR, 7, "APTRN->TAX"},
    {20, CR, 8, "APTRN->DISCAMT"}, {34, DR, 4, "ISVAT->VAT02"}, {}};
// The VAT moved is debited as VAT01 and VAT02 but credited as one APTRN VATAMT, so the sides agree
// when the two parts add up to it, such as 50 and 20 against 70.
const PostingRule kAp3[] = {{D1, DR, 2, "APTRN->NETAMT"}, {21, DR, 3, "APTRN->INTPAY"}, {0, CR, 4, "APTRN->CSHPAY"},
    {24, CR, 1, "APTRN->CHQPAY"}, {20, CR, 5, "APTRN->DISCAMT"}, {9, CR, 6, "APTRN->TAX"},
    {D2, DR, 8, "ISVAT->VAT01"}, {D3, CR, 9, "APTRN->VATAMT"}, {ADV, CR, 7, "APTRN->ADVAMT"},
    {34, DR, 4, "ISVAT->VAT02"}, {}};
const PostingRule kAp4[] = {{D1, DR, 1, "BKTRN->AMOUNT"}, {D2, CR, 5, "BKTRN->AMOUNT"}, {}};
const PostingRule kAp6[] = {{24, DR, 1, "APRCPCQ->PAYAMT"}, {CLR, CR, 5, "APRCPCQ->PAYAMT"}, {}};
// Same rows as kAp6; types 6 and 7 differ in PostAp, where type 7 takes its header and description
// from GLPTT.
const PostingRule kAp7[] = {{24, DR, 1, "APRCPCQ->PAYAMT"}, {CLR, CR, 5, "APRCPCQ->PAYAMT"}, {}};
const PostingRule kAp8[] = {{18, DR, 1, "APTRN->NETVAL"}, {D1, DR, 3, "ISVAT->VAT01"}, {D2, CR, 6, "APTRN->NETAMT"},
    {ADV, CR, 8, "APTRN->ADVAMT"}, {34, DR, 4, "ISVAT->VAT02"}, {9, CR, 7, "APTRN->TAX"}, {}};
const PostingRule kAp9[] = {{29, DR, 2, "BKTRN->REMCUT"}, {D1, CR, 5, "BKTRN->REMCUT"}, {}};
const PostingRule kAp10[] = {{30, DR, 2, "APTRN->NETVAL"}, {6, DR, 4, "ISVAT->VAT01"}, {21, DR, 5, "APTRN->INTPAY"},
    {0, CR, 6, "APTRN->CSHPAY"},
    {24, CR, 1, "APTRN->CHQPAY"}, {9, CR, 7, "APTRN->TAX"}, {34, DR, 4, "ISVAT->VAT02"}, {}};
const PostingRule kAp11[] = {{D1, DR, 1, "APTRN->NETVAL"}, {D2, DR, 3, "ISVAT->VAT01"}, {D3, CR, 6, "APTRN->NETAMT"},
    {34, DR, 4, "ISVAT->VAT02"}, {}};
// clang-format on

const PostingRule* const kArLists[21] = {kAr0,  kAr1,  kAr2,  kAr3,  kAr4,  kAr5,  kAr6,
                                         kAr7,  kAr8,  kAr9,  nullptr, kAr11, kAr12, kAr13,
                                         kAr14, kAr15, kAr16, kAr17, kAr18, kAr19, kAr20};
// Type 5 has no list, like type 10 in the AR table. The null makes PostAp report an invalid type
// before anything is posted.
const PostingRule* const kApLists[12] = {kAp0, kAp1, kAp2, kAp3, kAp4, nullptr, kAp6, kAp7, kAp8, kAp9, kAp10, kAp11};

// What the last posting leaves for the VAT writer that follows it: the
// description it built and the voucher it was for.
std::string g_description(200, ' ');
// For vouchers headed by a bank record this is the CHQNUM, not a document number.
std::string g_postedNumber;
// Set before the journal is written, so it shows that a posting was attempted, not that it
// succeeded.
int g_posted = 0;
struct UnenteredVat {
  std::string number;  // 12 characters; empty: none
  double vat01 = 0, vat02 = 0;
} g_unenteredVat;

// An account field that holds only the picture's separators counts as blank.
bool BlankByPicture(const std::string& s) {
  // One letter or digit is enough to make the field count as filled; "-  -" is blank here although
  // it holds more than spaces.
  for (char c : s)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
  return true;
}

// The width applies only to the blank result given for a missing record or field. A field that
// exists comes back at its own full length, which is why callers cut JNLTYP to two characters.
std::string FieldOf(DATA4* d, const char* name, size_t width) {
  if (!IsOnRecord(d)) return std::string(width, ' ');
  FIELD4* f = d4field(d, name);
  if (f == nullptr) return std::string(width, ' ');
  return std::string(f4ptr(f), static_cast<size_t>(f4len(f)));
}

// An ISRUN field of the current running-number record, blank without one.
std::string Isrun(CQVData* db, const char* name) { return FieldOf(db->ISRUN_data, name, 15); }
// Account numbering starts at 1 and is zero-padded: n = 4 reads ACCNUM04.
std::string IsrunAccount(CQVData* db, int n) {
  char name[16];
  std::snprintf(name, sizeof name, "ACCNUM%02d", n);
  return PadText(Isrun(db, name).c_str(), 15);
}

std::string Slot(int n) { return PadText(Company().linkAccounts[n], 15); }
std::string Either(const std::string& first, const std::string& otherwise) {
  return IsBlank(first) ? otherwise : first;
}

// The amount a rule names. A purchase entry counts only when it is this
// document's own: side 'P' and the document's number.
double ReadAmount(CQVData* db, const char* spec, const std::string& docNumber) {
  // "ARTRN->CSHRCV" splits into the alias ARTRN and the field CSHRCV. A table, record or field
  // that cannot be found gives 0, which makes PostDocument drop the row.
  const char* arrow = std::strstr(spec, "->");
  if (arrow == nullptr) return 0;
  std::string alias(spec, static_cast<size_t>(arrow - spec));
  // Amounts handed over through SetUnenteredPurchaseVat take the place of the ISVAT record, but
  // only for the document they were given for.
  if (alias == "ISVAT" && !g_unenteredVat.number.empty() && g_unenteredVat.number == docNumber) {
    const std::string name(arrow + 2);
    return name == "VAT01" ? g_unenteredVat.vat01 : name == "VAT02" ? g_unenteredVat.vat02 : 0;
  }
  DATA4* d = code4data(&db->cb4, alias.c_str());
  if (!IsOnRecord(d)) return 0;
  FIELD4* f = d4field(d, arrow + 2);
  if (f == nullptr) return 0;
  if (alias == "ISVAT") {
    // ISVAT may be standing on another document's entry or on a deleted one; without this test
    // that VAT would land in this voucher.
    if (FieldOf(d, "VATTYP", 1) != "P" || FieldOf(d, "DOCNUM", 12) != docNumber || d4deleted(d)) return 0;
  }
  return f4double(f);
}

// The message evaluated against the customer or supplier table; the text
// itself when that gives nothing.
std::string Evaluate(DATA4* master, const std::string& text) {
  // A plain message that is not a valid expression therefore still serves as the description.
  const char* value = master != nullptr ? EvalExpression(master, text.c_str()) : nullptr;
  if (value == nullptr || *value == 0) return text;
  return value;
}
std::string MessageDescription(DATA4* master, int number) {
  char text[320];
  GetMessageText(number, text);
  return Evaluate(master, text);
}

// Accounts a posting is handed by its caller rather than reading them from
// the document: the cheque line's clearing account, a transfer's two
// accounts and its description.
struct GivenAccounts {
  std::string clearing;
  std::string transferDebit, transferCredit;
  std::string description;
};

// Filled by PostAr or PostAp and consumed by PostDocument. Both row arrays are indexed by position
// in the rule list, not by the rule's line number.
struct Document {
  VoucherHeader header{};
  std::string department;
  std::string docNumber;
  std::string accounts[4];  // document accounts 1..3 (index 1..3)
  std::string advance;      // the account of the deposit the document applies
  std::string clearing;
  bool cashRow[16] = {};    // rows whose account payment kind '3' chose
  bool skipRow[16] = {};    // rows left out
  bool override = false;
  std::string description;
};

// The book is left empty here, so SetBook has to follow. A null dept gives a blank department, as
// for the petty cash header.
void HeaderFrom(Document& doc, DATA4* d, const char* date, const char* number, const char* dept) {
  doc.header = MakeVoucherHeader("", FieldOf(d, date, 8).c_str(), FieldOf(d, number, 12).c_str());
  doc.docNumber = FieldOf(d, number, 12);
  doc.department = dept != nullptr ? FieldOf(d, dept, 4) : std::string(4, ' ');
}

void SetBook(Document& doc, const char* book) { SetFixed(doc.header.book, 2, book); }

int PostDocument(CQVData* db, int mode, const PostingRule* rules, Document& doc, DATA4* master) {
  // Running-number overrides of book and description.
  if (doc.override) {
    // A book set on the running-number record wins over the one chosen by type; a blank one leaves
    // that choice alone.
    const std::string book = Isrun(db, "JNLTYP").substr(0, 2);
    if (!IsBlank(book)) SetBook(doc, book.c_str());
    std::string expr = FieldOf(db->ISRUN_data, "JNLEXP", 100);
    while (!expr.empty() && expr.back() == ' ') expr.pop_back();
    if (!expr.empty()) {
      // If the expression yields nothing, the error names the running-number prefix and posting
      // goes on with the description already built.
      const char* value = master != nullptr ? EvalExpression(master, expr.c_str()) : nullptr;
      if (value != nullptr && *value != 0)
        doc.description = value;
      else
        ShowErrorBox(kMsgBadDescriptionExpression, Isrun(db, "PREFIX").substr(0, 2).c_str(), expr.c_str());
    }
  }
  g_description = PadText(doc.description.c_str(), 200);
  g_postedNumber = doc.docNumber;
  g_posted = 1;
  // Removing or cancelling needs only the header, so no amounts or accounts are read.
  if (mode == kJournalDelete || mode == kJournalCancel)
    return WriteJournalVoucher(db, mode, &doc.header, nullptr, 0, 1);

  // Every row with an amount is kept: no fixed line buffer.
  std::vector<JournalLine> lines;
  for (int row = 0; rules[row].field != nullptr; ++row) {
    const PostingRule& r = rules[row];
    if (doc.skipRow[row]) continue;
    double amount = ReadAmount(db, r.field, doc.docNumber);
    // A zero amount leaves no line, so one rule list serves documents with and without cash,
    // cheque, tax or deposit.
    if (GetAmountSign(&amount) == 0) continue;
    std::string account;
    if (r.account <= 40)
      account = Slot(r.account);
    else if (r.account == kRuleAdvance)
      account = doc.advance;
    else if (r.account == kRuleChequeClearing)
      account = doc.clearing;
    else
      account = doc.accounts[r.account - kRuleDocAccount1 + 1];
    // The override goes by row index: row 2 takes ACCNUM03, whatever its line number. Only the
    // first ten rows have such an account, and a row chosen by payment kind keeps its own.
    if (doc.override && row <= 9 && !doc.cashRow[row]) {
      const std::string over = IsrunAccount(db, row + 1);
      if (!IsBlank(over)) account = over;
    }
    JournalLine l = MakeJournalLine(r.line, "", "", r.side, amount, "");
    std::memcpy(l.account, PadText(account.c_str(), 15).data(), 15);
    std::memcpy(l.department, PadText(doc.department.c_str(), 4).data(), 4);
    // Account and department are adjusted as a pair, so both must be in the line before this call.
    NormalizeAccountDepartment(db, l.account, l.department);
    std::memcpy(l.description, g_description.data(), 50);
    lines.push_back(l);
  }
  // With no amounts the journal is not touched and the result is 1, the same value PostAr and
  // PostAp return when the ledger link is off.
  if (lines.empty()) return 1;
  return WriteJournalVoucher(db, mode, &doc.header, lines.data(), static_cast<int>(lines.size()), 1);
}

bool HasRow(const PostingRule* rules, int account) {
  for (int row = 0; rules[row].field != nullptr; ++row)
    if (rules[row].account == account) return true;
  return false;
}

// Moves ISINFO to record 1 and leaves it there. A missing or empty table counts as no.
bool PurchaseReturnsToCostOfSales(CQVData* db) {
  DATA4* info = UseISINFO(*db);
  if (info == nullptr || d4recCount(info) < 1) return false;
  const long rec = d4recNo(info);
  if (rec != 1 && d4go(info, 1) != 0) return false;
  return FieldOf(info, "PRETCOGS", 1) == "Y";
}

}  // namespace

// The amounts stay in force until the next call; a null number ends them. Call this before
// posting, since ReadAmount looks at them while the lines are built.
void SetUnenteredPurchaseVat(const char* docNumber, double vat01, double vat02) {
  g_unenteredVat.number = docNumber != nullptr ? PadText(docNumber, 12) : std::string();
  g_unenteredVat.vat01 = vat01;
  g_unenteredVat.vat02 = vat02;
}
// The pointer is good only until the next posting, which reassigns the string behind it.
const char* PostingDescription() { return g_description.c_str(); }
// The number is padded to 12 characters before comparing, so a trimmed number matches too.
bool PostedFor(const char* number) {
  return g_posted != 0 && number != nullptr && g_postedNumber == PadText(number, 12);
}
int PostedFlag() { return g_posted; }
// Only the flag is reset; the description and number of the last posting remain readable.
void ClearPostedFlag() { g_posted = 0; }

// Null means either out of range or a type without a list. PostAr relies on this check before
// using the type as an index into its book table.
const PostingRule* ArPostingRules(int type) { return type >= 0 && type <= 20 ? kArLists[type] : nullptr; }
const PostingRule* ApPostingRules(int type) { return type >= 0 && type <= 11 ? kApLists[type] : nullptr; }

int ArPostingType(char kind) {
  switch (kind) {
    case '1': return 0;
    case '3': return 15;
    case '7': return 2;
    case '0': return 18;
    case '9': return 3;
    case '4': return 19;
    case '5': return 1;
    default: return -1;
  }
}
int ApPostingType(char kind) {
  switch (kind) {
    case '1': return 0;
    case '3': return 8;
    case '7': return 2;
    case '0': return 10;
    case '9': return 3;
    case '5': return 1;
    case '4': return 11;
    default: return -1;
  }
}
// A 0 in the table becomes -1. Of those types, 7 gets its description from the caller, 13 has its
// message chosen in PostAr, and 10 has no rules.
int ArPostingMessage(int type) {
  static const int m[21] = {4502, 4504, 4517, 4501, 4505, 4506, 4507, 0,    4513, 4514, 0,
                            4515, 4518, 0,    4505, 4503, 4505, 4522, 4523, 4526, 4505};
  return type >= 0 && type <= 20 && m[type] != 0 ? m[type] : -1;
}
int ApPostingMessage(int type) {
  static const int m[12] = {4509, 4511, 4516, 4512, 4525, 0, 0, 0, 4510, 4519, 4524, 4527};
  return type >= 0 && type <= 11 && m[type] != 0 ? m[type] : -1;
}

namespace {

int PostAr(CQVData* db, int mode, int type, const GivenAccounts& given) {
  if (!Company().ledgerLink) return 1;
  const PostingRule* rules = ArPostingRules(type);
  if (rules == nullptr) {
    ShowTextBox("Invalid AR trx!");
    return 1;
  }
  DATA4* artrn = UseARTRN(*db);
  DATA4* armas = UseARMAS(*db);
  DATA4* bktrn = db->BKTRN_data;
  Document doc;
  // These types take date, number and department from the bank record. Type 13, a cheque line, is
  // headed by its ARTRN document instead.
  const bool bankHeader = (type >= 4 && type <= 12) || type == 14 || type == 16 || type == 17 || type == 20;
  if (bankHeader)
    HeaderFrom(doc, bktrn, "TRNDAT", "CHQNUM", "DEPCOD");
  else
    HeaderFrom(doc, artrn, "DOCDAT", "DOCNUM", "DEPCOD");
  static const char* const kBooks[21] = {"03", "03", "02", "02", "02", "00", "00", "00", "00", "00", "",
                                         "03", "02", "",   "02", "03", "02", "00", "02", "03", "02"};
  SetBook(doc, kBooks[type]);
  // The excluded types read ACCNUM01 for one particular row or have no use for row overrides. In
  // type 4 it is the credit account of row 2; with overrides on, it would also replace the bank
  // account in row 0.
  doc.override = !(type == 4 || type == 11 || type == 12 || type == 13 || type == 14 || type == 20);

  const char kind = FieldOf(artrn, "RECTYP", 1)[0];
  const bool cashKind = FieldOf(artrn, "DNTYP", 1) == "3";
  const bool noTaxDate = IsBlank(FieldOf(artrn, "VATDAT", 8));
  // The customer's own account comes first, and slot 2 serves customers without one.
  const std::string customerAccount = Either(FieldOf(armas, "ACCNUM", 15), Slot(2));
  const std::string bankAccount = FieldOf(db->BKMAS_data, "ACCNUM", 15);
  const std::string runAccount1 = IsrunAccount(db, 1);

  int message = ArPostingMessage(type);
  switch (type) {
    case 1:
      doc.accounts[1] = Either(runAccount1, Slot(13));
      // Without a tax date the VAT goes to slot 27 rather than slot 10; type 3 later moves such
      // VAT from 27 to 10.
      doc.accounts[2] = noTaxDate ? Slot(27) : Slot(10);
      doc.accounts[3] = cashKind ? Either(IsrunAccount(db, 6), Slot(0)) : customerAccount;
      // Row 2 holds the cash account taken from ACCNUM06 or slot 0. Without this mark a filled
      // ACCNUM03 would replace it.
      doc.cashRow[2] = cashKind;
      break;
    case 3:
      doc.accounts[1] = customerAccount;
      doc.accounts[2] = Slot(27);
      doc.accounts[3] = Slot(10);
      // Without a tax invoice there is no VAT to transfer.
      doc.skipRow[6] = doc.skipRow[7] = noTaxDate;
      break;
    case 4:
      doc.accounts[1] = bankAccount;
      doc.accounts[2] = runAccount1;
      break;
    case 5: case 6: case 8: case 9: case 16: case 17:
      // Only a default, since these types allow overrides: in type 6 the bank stands in row 1, so
      // a filled ACCNUM02 replaces it.
      doc.accounts[1] = bankAccount;
      break;
    case 7:
      doc.accounts[1] = PadText(given.transferDebit.c_str(), 15);
      doc.accounts[2] = PadText(given.transferCredit.c_str(), 15);
      break;
    case 11: case 12: case 14: case 20:
      doc.accounts[1] = runAccount1;
      break;
    case 15:
      doc.accounts[1] = customerAccount;
      // The choice between the two VAT slots rests on SRV_VATTYP here, not on the tax date.
      doc.accounts[2] = FieldOf(artrn, "SRV_VATTYP", 1) == "2" ? Slot(27) : Slot(10);
      break;
    case 19:
      doc.accounts[1] = cashKind ? Either(IsrunAccount(db, 4), Slot(0)) : customerAccount;
      doc.accounts[2] = noTaxDate ? Slot(27) : Slot(10);
      doc.cashRow[0] = cashKind;
      break;
    default:
      break;
  }
  // Book and description of the cheque lines and the clone bank documents.
  if (type == 13 || type == 14 || type == 20) {
    // Types 13, 14 and 20 have overrides off, so PostDocument will not look at JNLTYP and it has
    // to be applied here.
    const std::string book = Isrun(db, "JNLTYP").substr(0, 2);
    if (!IsBlank(book)) {
      SetBook(doc, book.c_str());
    } else if (type == 13) {
      // A cheque line without a book of its own goes to its document's book.
      int docType = ArPostingType(kind);
      // A cheque line of a kind '1' document maps to type 0 and so to book 03; an unknown kind
      // falls back to 02.
      SetBook(doc, docType >= 0 ? kBooks[docType] : "02");
    }
    // The cheque line borrows the message of its document's posting type: 4523, 4502 and 4517 are
    // those of types 18, 0 and 2.
    if (type == 13) message = kind == '0' ? 4523 : kind == '1' ? 4502 : kind == '7' ? 4517 : 4501;
  }
  doc.clearing = PadText(given.clearing.c_str(), 15);
  // The deposit's account is looked up only when lines will be built and the list has a row for
  // it.
  if (mode != kJournalDelete && mode != kJournalCancel && HasRow(rules, kRuleAdvance))
    doc.advance = PadText(ArDepositAccount(db, FieldOf(artrn, "ADVNUM", 12).c_str()).c_str(), 15);
  if (type == 7) {
    doc.description = given.description;
  } else {
    // Types 13 and 14 read JNLEXP here because their overrides are off. If it evaluates to
    // nothing, its text becomes the description, without the error box PostDocument shows.
    std::string expr = type == 13 || type == 14 ? FieldOf(db->ISRUN_data, "JNLEXP", 100) : "";
    while (!expr.empty() && expr.back() == ' ') expr.pop_back();
    doc.description = !expr.empty() ? Evaluate(armas, expr) : MessageDescription(armas, message);
  }
  return PostDocument(db, mode, rules, doc, armas);
}

int PostAp(CQVData* db, int mode, int type, const GivenAccounts& given) {
  if (!Company().ledgerLink) return 1;
  const PostingRule* rules = ApPostingRules(type);
  if (rules == nullptr) {
    ShowTextBox("Invalid AP trx!");
    return 1;
  }
  DATA4* aptrn = UseAPTRN(*db);
  DATA4* apmas = UseAPMAS(*db);
  Document doc;
  if (type == 4 || type == 9)
    HeaderFrom(doc, db->BKTRN_data, "TRNDAT", "CHQNUM", "DEPCOD");
  else if (type == 7)
    HeaderFrom(doc, UseGLPTT(*db), "DOCDAT", "DOCNUM", nullptr);
  else
    HeaderFrom(doc, aptrn, "DOCDAT", "DOCNUM", "DEPCOD");
  static const char* const kBooks[12] = {"04", "04", "01", "01", "01", "", "", "01", "04", "01", "01", "04"};
  SetBook(doc, kBooks[type]);
  // Type 9 shows why: ACCNUM01 is its row 1 account, and with overrides on it would replace slot
  // 29 in row 0 as well.
  doc.override = !(type == 4 || type == 6 || type == 7 || type == 9);

  const char kind = FieldOf(aptrn, "RECTYP", 1)[0];
  const bool cashKind = FieldOf(aptrn, "DNTYP", 1) == "3";
  const bool noTaxDate = IsBlank(FieldOf(aptrn, "VATDAT", 8));
  const std::string supplierAccount = Either(FieldOf(apmas, "ACCNUM", 15), Slot(7));
  const std::string bankAccount = FieldOf(db->BKMAS_data, "ACCNUM", 15);
  // A cash document uses ACCNUM04, else slot 0, in place of the supplier. Types 1 and 11 mark the
  // row in cashRow so that the row override leaves it alone.
  const std::string cashOrSupplier = cashKind ? Either(IsrunAccount(db, 4), Slot(0)) : supplierAccount;
  const bool toCostOfSales = (type == 1 || type == 11) && PurchaseReturnsToCostOfSales(db);

  int message = ApPostingMessage(type);
  switch (type) {
    case 1: {
      doc.accounts[1] = cashOrSupplier;
      doc.cashRow[0] = cashKind;
      const std::string returns = IsrunAccount(db, 2);
      doc.accounts[2] = toCostOfSales ? Slot(17) : (BlankByPicture(returns) ? Slot(19) : returns);
      doc.accounts[3] = noTaxDate ? Slot(28) : Slot(6);
      break;
    }
    case 3:
      doc.accounts[1] = supplierAccount;
      // Mirrors the receivable side: the VAT is debited to slot 6 and credited to slot 28, where
      // types 1 and 11 put it when there was no tax date.
      doc.accounts[2] = Slot(6);
      doc.accounts[3] = Slot(28);
      // Rows 6 and 7 are the VAT01 debit and the VATAMT credit; without a tax date neither is
      // posted.
      doc.skipRow[6] = doc.skipRow[7] = noTaxDate;
      break;
    case 4:
      doc.accounts[1] = IsrunAccount(db, 1);
      doc.accounts[2] = bankAccount;
      break;
    case 8:
      doc.accounts[1] = FieldOf(aptrn, "SRV_VATTYP", 1) == "2" ? Slot(28) : Slot(6);
      doc.accounts[2] = supplierAccount;
      break;
    case 9:
      doc.accounts[1] = IsrunAccount(db, 1);
      break;
    case 11:
      doc.accounts[1] = toCostOfSales ? Slot(17) : Slot(18);
      doc.accounts[2] = noTaxDate ? Slot(28) : Slot(6);
      doc.accounts[3] = cashOrSupplier;
      doc.cashRow[2] = cashKind;
      break;
    default:
      break;
  }
  std::string expr;
  if (type == 6 || type == 7) {
    // Overrides are off for types 6 and 7, so the book is read here. If it is blank, type 6 takes
    // its document's book and type 7 keeps 01.
    const std::string book = Isrun(db, "JNLTYP").substr(0, 2);
    if (!IsBlank(book)) {
      SetBook(doc, book.c_str());
    } else if (type == 6) {
      int docType = ApPostingType(kind);
      SetBook(doc, docType >= 0 ? kBooks[docType] : "01");
    }
  }
  if (type == 6) {
    message = kind == '0' ? 4524 : kind == '1' ? 4509 : kind == '7' ? 4516 : 4512;
    expr = FieldOf(db->ISRUN_data, "JNLEXP", 100);
    while (!expr.empty() && expr.back() == ' ') expr.pop_back();
  }
  doc.clearing = PadText(given.clearing.c_str(), 15);
  if (mode != kJournalDelete && mode != kJournalCancel && HasRow(rules, kRuleAdvance))
    doc.advance = PadText(ApDepositAccount(db, FieldOf(aptrn, "ADVNUM", 12).c_str()).c_str(), 15);
  if (type == 7) {
    // The remark is used as it stands, without being evaluated as an expression; the standard
    // message fills in when it is blank.
    std::string remark = FieldOf(db->GLPTT_data, "REMARK", 50);
    if (IsBlank(remark)) {
      char text[320];
      GetMessageText(kMsgPettyCashChequeDescription, text);
      remark = text;
    }
    doc.description = remark;
  } else {
    doc.description = !expr.empty() ? Evaluate(apmas, expr) : MessageDescription(apmas, message);
  }
  return PostDocument(db, mode, rules, doc, apmas);
}

}  // namespace

// Types 7 and 13 need accounts from the caller, so they have entry points of their own below.
int PostArVoucher(CQVData* db, int mode, int type) { return PostAr(db, mode, type, {}); }
int PostApVoucher(CQVData* db, int mode, int type) { return PostAp(db, mode, type, {}); }

// Type 13 is the one receivable list with a clearing row. A null account is passed on as blank.
int PostArChequeVoucher(CQVData* db, int mode, const char* clearingAccount) {
  GivenAccounts given;
  given.clearing = clearingAccount != nullptr ? clearingAccount : "";
  return PostAr(db, mode, 13, given);
}
// Only types 6 and 7 have a row that uses the clearing account; other types ignore it.
int PostApChequeVoucher(CQVData* db, int mode, int type, const char* clearingAccount) {
  GivenAccounts given;
  given.clearing = clearingAccount != nullptr ? clearingAccount : "";
  return PostAp(db, mode, type, given);
}

// Both account pointers must be non-null with 15 readable characters, because exactly 15 are
// copied without looking for a terminator. Type 7 allows overrides, so ISRUN can still replace
// these accounts and the description.
int PostBankTransferVoucher(CQVData* db, const char* debitAccount, const char* creditAccount,
                            const char* description) {
  GivenAccounts given;
  given.transferDebit = std::string(debitAccount, 15);
  given.transferCredit = std::string(creditAccount, 15);
  given.description = description != nullptr ? description : "";
  return PostAr(db, 0, 7, given);
}
