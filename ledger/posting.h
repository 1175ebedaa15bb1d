// Posting of receivable, payable, bank and petty-cash documents: a posting
// type picks a fixed rule list; each row names a default account, a side, a
// line number and the document field holding the amount. The accounts are
// resolved (link accounts, the customer's, supplier's or bank's account, the
// running-number record's overrides), and the voucher goes to the journal
// writer. Nothing is posted while the company's ledger link is off.
//
// Before a call the document's tables are positioned: ARTRN or APTRN on the
// document, ARMAS or APMAS on its customer or supplier, BKTRN and BKMAS on a
// bank document and its bank account, ARRCPCQ or APRCPCQ on a cheque line,
// ISVAT on the document's purchase entry, ISRUN on the document type.
#pragma once

struct CQVData;

constexpr int kMsgBadDescriptionExpression = 44;
constexpr int kMsgPettyCashChequeDescription = 1501;

// Writer mode (0 add, 1 rewrite, 2 delete, 3 add or merge, 4 cancel) and
// posting type (0..20 receivable and bank, 0..11 payable; 10 and 5 are
// not types). The writer's answer, or 1 when nothing was to be written.
// A document's deposit rows post to the account of the deposit its ADVNUM
// names (the deposit type's account, else the link slot of deposits),
// looked up by each posting: what an earlier command loaded plays no part.
int PostArVoucher(CQVData* db, int mode, int type);
int PostApVoucher(CQVData* db, int mode, int type);
// A transfer between two bank accounts (15 characters each): type 7, mode 0.
int PostBankTransferVoucher(CQVData* db, const char* debitAccount, const char* creditAccount, const char* description);
// One cheque line of a receipt (receivable type 13) or of a payment or
// petty-cash document (payable types 6 and 7), moved between the Dummy
// Account and the account the line is cleared to.
int PostArChequeVoucher(CQVData* db, int mode, const char* clearingAccount);
int PostApChequeVoucher(CQVData* db, int mode, int type, const char* clearingAccount);
// The VAT a purchase voucher reads as "ISVAT->VAT01" and "ISVAT->VAT02" for
// a document that has no register entry (its VAT waits for its tax
// invoice); a null number ends it.
void SetUnenteredPurchaseVat(const char* docNumber, double vat01, double vat02);
// The description of the last posting (200 characters) and the flag set
// whenever a posting reached the writer; the VAT writers reuse the one and
// clear the other.
const char* PostingDescription();
// Whether the last posting was the voucher of this document number.
bool PostedFor(const char* number);
int PostedFlag();
void ClearPostedFlag();

// The posting type of a receivable or payable document kind (ARTRN / APTRN
// field RECTYP), and the description message handed to the VAT writer; -1
// for a kind that posts nothing.
int ArPostingType(char kind);
int ApPostingType(char kind);
int ArPostingMessage(int type);
int ApPostingMessage(int type);

// The rule lists as data, for tests and the journal comparison.
struct PostingRule {
  int account;        // link slot 0..40, or one of the codes below
  char side;          // '0' debit, '1' credit
  int line;
  const char* field;  // "ALIAS->FIELD"
};
constexpr int kRuleDocAccount1 = 101;  // the type's own document accounts
constexpr int kRuleDocAccount2 = 102;
constexpr int kRuleDocAccount3 = 103;
constexpr int kRuleAdvance = 110;
constexpr int kRuleChequeClearing = 111;
// Rows of a list (ended by a row with a null field); null for a type
// outside the lists.
const PostingRule* ArPostingRules(int type);
const PostingRule* ApPostingRules(int type);
