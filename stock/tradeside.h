// The customer side and the supplier side run the same rules over tables of
// the same shape: document amounts, the party file and its balances by
// period, the party lock, the party a printed document shows, the paying
// documents (receipts and payments). What differs between the two (tables,
// fields, tags, messages, display fields) is named here and in
// tradeside.cpp, side by side, and the shared rules take it as data;
// neither side may include the other.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/docamounts.h"
#include "data/partybalance.h"
#include "forms/partyfile.h"
#include "stock/docapproval.h"

struct CQVData;
struct DATA4;
class WriteScope;

enum class TradeSide { Receivables, Payables };

// The balance record's groups every side has in the same place: the cash
// group, whose amounts never move the balance, and the credit group; with
// the cash group it moves the latest trading date.
constexpr int kPartyGroupCash = 3;
constexpr int kPartyGroupCredit = 27;

// A document dated outside the year's periods (document reference, date).
constexpr int kMsgArDateOutsideYear = 4094;
constexpr int kMsgApDateOutsideYear = 4096;

// The amount fields of db's current ARTRN or APTRN buffer by their roles,
// with the settling items (ARRCPIT, APRCPIT) and the display fields the
// alternative screens show the VAT base and the part without VAT in: the
// sales screens use the supplier record's buffer (APMAS fields 20 and 21),
// the purchase screens the customer record's (ARMAS fields 27 and 28).
DocAmountFields TradeDocAmountFields(TradeSide side, CQVData* db);

// A deposit amount is entered only behind a deposit number (its ten
// characters after the prefix not blank).
bool TradeDepositAmountEnterable(TradeSide side, CQVData* db);

constexpr int kMsgDepositTooHigh = 4070;  // available amount

// The deposit amount a document may apply from deposit number (12): up to
// the deposit's open amount, plus what this document applied at the start
// of the edit when it is the same deposit. No number, or the placeholder:
// any amount. 1, or 0 with 4070 and the available amount. The document
// table's tag, position and buffer are put back.
int CheckTradeDepositAmount(TradeSide side, CQVData* db, const char* depositNumber, double amount,
                            const char* numberAtStart, double appliedAtStart);

// The party file's records by their roles (ARMAS and ARBAL, APMAS and
// APBAL) for the new and edited party's saves; all null when a table cannot
// be opened.
PartyFileRecords TradePartyFileRecords(TradeSide side, CQVData* db);

// The opening balance of the party db's ARMAS or APMAS stands on, as its
// edit begins: its related balance record's, 0 when that record is another
// party's (the party has none on file).
double TradePartyOpeningOnFile(TradeSide side, CQVData* db);

constexpr int kMsgPartyCodeChanged = 559;  // old code, new code

// The code change of the party db's ARMAS or APMAS stands on to newCode
// through every table of the side's code-change list, then its remark
// lines once every table took it. logged: the change goes to the activity
// log (559, the old code as key, the old and the new code), only once the
// party's record holds the new code; a refused or unfinished change is not
// logged. The cascade's answer (data/codechange.h); notDone names the
// tables left behind.
int ChangeTradePartyCode(TradeSide side, CQVData* db, const char* newCode, bool logged,
                         std::vector<std::string>* notDone = nullptr);

// For a print run's party fields: the party table the run has open (the
// template's or the form's, else opened now) stood on the party of the
// run's current ARTRN or APTRN record, its tag put back; at the end of file
// when that party is not on file.
void SeekDocumentParty(TradeSide side, CQVData* db);

// The tax ID a printed document shows for party, or for the party it is
// billed to (billTo) when one is given: "***" for a billed party not on
// file, blank for another party not on file or, where the company allows
// it, for an ID of zeros. The party table's tag and position are put back.
std::string PrintedPartyTaxId(TradeSide side, CQVData* db, const std::string& party, const std::string& billTo);

// Posts amount for the party db's ARMAS or APMAS stands on, into its balance
// record (ARBAL, APBAL); see UpdatePartyBalance. 0 when a table cannot be
// opened.
int UpdateTradePartyBalance(TradeSide side, CQVData* db, int group, int sign, double amount, const char* date,
                            const char* docRef);
// The waiting lock on db's current ARMAS or APMAS record: 1 locked, 0 when
// the user gave up waiting.
int LockTradeParty(TradeSide side, CQVData* db);
// Lets go of every lock of db on the side's master table and, with the
// ledger link on, of db's journal locks. Always 1.
int UnlockTradeParty(TradeSide side, CQVData* db);

// The party of db's current ARTRN or APTRN buffer held for the document's
// save: unless a party is held already (held not empty), the document has
// none (a blank code) or its kind takes none (takesParty false), the party
// table is stood on it through the relations of docs and its record locked
// (LockTradeParty); held takes the code. False when the party is not in
// its file (said: the side's message with the code and the document's
// number) or the user gave up waiting for the lock.
constexpr int kMsgTradeCustomerMissing = 4058;  // customer, document
constexpr int kMsgTradeSupplierMissing = 4059;  // supplier, document
bool HoldTradeDocumentParty(TradeSide side, CQVData* db, DATA4* docs, bool takesParty, std::string* held);

// A new document's header, on db's ARTRN or APTRN buffer, as it is first
// saved: not settled (CMPLAPP 'N'). A paying document (a receipt or a
// payment) takes status 'R' and its due date as its date; any other drops
// an order or deposit number that is only a prefix, and one paid at once
// (dueOnDate) falls due on its date.
void PrepareNewTradeDocument(TradeSide side, CQVData* db, bool paying, bool dueOnDate);

// The side's documents (ARTRN, APTRN) as approvals write them, in date
// order (tag ARTRN5, APTRN5).
DocApprovalTable TradeApprovalTable(TradeSide side, CQVData* db);

// A paying document's status from what the documents it settles total
// against what it pays (net): 'R', not complete and the difference kept open
// when the two differ (true); else 'N', complete and nothing open.
bool SetPayingDocMatchStatus(FIELD4* documents, FIELD4* netamt, FIELD4* docstat, FIELD4* cmplapp, FIELD4* remamt);

// A payment line's cheque number sought in the bank file (BKTRN on its
// cheque-number tag, left selected: the caller puts its own tag back):
// 1 found. Not found, notOnFile is shown with the number and, when the line
// is being taken back (sign < 0), the user may let it go without its cheque:
// askRemove confirmed and the removal authorised (logged as logEvent)
// answers 2; else 0.
int SeekPaidCheque(CQVData* db, const std::string& number, int sign, int notOnFile, int askRemove, int logEvent);

// A paying document (a receipt or a payment) on db's current ARTRN or APTRN
// buffer: the header fields its settled totals are kept in, its items
// (ARRCPIT, APRCPIT: the documents it settles and the deposits it applies)
// and its payment lines (ARRCPCQ, APRCPCQ).
struct PayingDocFields {
  DATA4* doc = nullptr;
  FIELD4 *docnum = nullptr, *docstat = nullptr, *documents = nullptr, *netamt = nullptr, *cash = nullptr,
         *cheques = nullptr, *tax = nullptr, *advamt = nullptr, *total = nullptr, *netval = nullptr,
         *exempt = nullptr, *vatamt = nullptr, *advnum = nullptr, *vatdat = nullptr;
  PayingItemFields items;  // on the tag by paying number
  FIELD4* itemVat = nullptr;  // the VAT part of what an item pays
  DATA4* lines = nullptr;
  const char* linesTag = nullptr;  // by paying number
  FIELD4* linePaying = nullptr;
};
PayingDocFields TradePayingDocFields(TradeSide side, CQVData* db);

// The paying document settles documents and pays nothing for them: no
// cash, cheque, withholding or discount and no deposit applied.
bool PayingDocPaysNothing(const PayingDocFields& f);
// A new paying document whose header carries money (cash, cheques,
// withholding, a net or a deposit applied) posts it at its first save:
// what it picks later is then measured against an image that holds it.
bool PayingDocHeaderCarriesAmounts(const PayingDocFields& f);
// Such a paying document on file, not cancelled, with no payment line under
// its number: what a program stopped after picking the documents and before
// paying for them leaves (its documents stand paid by nothing).
bool PayingDocStoppedAfterPick(const PayingDocFields& f);

// The deposits the items of paying document number apply.
ItemDeposits DepositsOfPayingDoc(const PayingDocFields& f, const std::string& number);

// Every live item of paying document number, in tag order, given back to
// the document it settles (giveBack: the side's routine, with the amount
// the item paid and the settled number, writing through save) and deleted
// through save. false at the first that fails; the items table's tag is
// put back.
bool GiveBackPayingItems(const PayingDocFields& f, const std::string& number, WriteScope& save,
                         const std::function<bool(double paid, const std::string& doc)>& giveBack);

// What giving back every settled document leaves of the paying document:
// its settled totals, VAT and deposit cleared, the deposit number cut to
// its prefix and no VAT date. The buffer only; the caller writes it.
void ClearPayingDocTotals(const PayingDocFields& f);

// A paying document on file that settles no document, has no payment line,
// no amount and is not cancelled keeps no number: its voucher is taken back
// (unpost, the side's posting routine), its remarks and header deleted, in
// one save. 1 deleted, 0 kept (it holds something, or the save failed:
// shown).
int DropEmptyPayingDoc(const PayingDocFields& f, CQVData* db, const std::function<int()>& unpost);

// A sales or purchase document on db's current ARTRN or APTRN buffer that
// holds nothing: no line counted, no amount, no payment line and no item
// on file under its number, not cancelled.
bool TradeDocIsEmpty(TradeSide side, CQVData* db);
// Such a document, added and never posted, keeps no number: its remarks
// and header are deleted in one save, and its number given back to its
// series (docType) when no later one was issued. 1 dropped, 0 kept.
int DropEmptyTradeDoc(TradeSide side, CQVData* db, const char* docType);

// What the documents a paying document settles add up to. A credit
// document or a note that adds to what is owed (type '3' or '4') counts
// up, every other down; a deposit ('0') is applied, the last one's number
// kept.
struct PaidTotals {
  double settled = 0, base = 0, exempt = 0, vat = 0, deposits = 0;
  std::string depositDoc;
  void Add(char kind, const std::string& doc, double paid, double vatPart, double vatBase, double exemptPart);
};
// The paying document's buffer takes totals as its whole settlement: the
// documents settled, VAT base (also as the value before VAT), exempt part,
// VAT and deposits, and the last deposit's number (with none, the deposit
// number cut to its prefix).
void SetPaidTotals(const PayingDocFields& f, const PaidTotals& totals);
// The picked document doc of type kind, paid amount with vatPart in it,
// counted into totals (its VAT base when it has VAT) and its item appended
// through save: 0, or the failed append's answer.
int AppendPickedItem(const PayingDocFields& f, WriteScope& save, const std::string& number, const std::string& doc,
                     char kind, double amount, double vatPart, PaidTotals* totals);
// The paying document's buffer takes the picked documents' totals on top
// of what it settled before (the exempt part aside).
void AddPaidTotals(const PayingDocFields& f, const PaidTotals& totals);
