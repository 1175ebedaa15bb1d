// The recalculation of partner balances from their documents, the same on
// the supplier and the customer side: the balance records and masters are
// rebuilt, every document and payment is checked and repaired on the way,
// and the cheques not yet presented are counted into each partner's total.
// One routine serves both sides through a map of tables, fields, texts and
// messages (PartySide); the names of either side wrap it.
#pragma once

struct CQVData;
struct DATA4;
class ProgressPanelLogic;

// Who runs the recalculation: the window (its partner range, with checks
// and a run log of its own), the data conversion (all partners, no checks,
// the caller's log) or the recalculation after a transfer merge (all
// partners, checks, the caller's log).
constexpr int kRecalcWindow = 0;
constexpr int kRecalcConversion = 1;
constexpr int kRecalcAfterMerge = 3;
// The year end's own steps (after the periods were rolled).
constexpr int kRecalcYearEnd = 2;

struct PartyLock {
  DATA4* (*use)(CQVData&);
  void (*close)(CQVData&);
  const char* tag;  // selected before the lock; null keeps the first
  int message;      // shown when the table cannot be locked
};

struct PartySide {
  // Document, partner, balance, settling-item and cheque-line tables.
  DATA4* (*trn)(CQVData&);
  DATA4* (*mas)(CQVData&);
  DATA4* (*bal)(CQVData&);
  DATA4* (*items)(CQVData&);
  DATA4* (*cheques)(CQVData&);
  const char *trnByNumber, *trnByPaying, *trnByPartner;
  const char *masByCode, *balByCode, *itemsByPaying, *itemsBySettled, *chequesByDoc;
  const PartyLock* locks;  // ended by a null use
  // Field names that differ between the sides.
  const char* partner;        // document's and master's partner code
  const char* partnerType;    // master: blank or two 0xF9 mark a temporary partner
  const char* masCheques;     // master: cheques not yet presented
  const char* trnCheques;     // document: total of its cheque lines
  const char* trnDocuments;   // paying document: total of the documents it settles
  const char* trnKeptDate;    // an earlier year's document keeps this date with its settlement; null: none
  const char* trnLineCode;    // a code the document check copies into its stock lines; null: none
  const char* lineCode;       // the stock line's field that takes it
  const char* chequeType;     // bank record type of the partner's cheques
  bool creditLessTax;         // a credit document posts its net less withholding tax
  bool roundBroughtForward;   // the brought-forward balance is kept to two decimals
  bool followedChequesOnly;   // a cheque not followed against documents (REMAMT -1) is not counted
  // Balance groups by record type: cash, credit, the increasing note ('4'),
  // the decreasing note ('5'), paying documents.
  int groupCash, groupCredit, groupNoteUp, groupNoteDown, groupPaying;
  // Messages: run-log heading; missing balance record at the year end;
  // partner code twice; document without partner (box, log); paying
  // document items total, net, cheque total.
  int msgHeading, msgBalanceMade, msgTwice, msgNoPartnerBox, msgNoPartnerLog, msgItemsTotal, msgNet,
      msgChequeTotal;
  // Progress texts, English and Thai (code page 874).
  const char *textCheques[2], *textBroughtForward[2], *textPaying[2], *textDocuments[2];
  // The side's own routines.
  int (*updateBalance)(CQVData* db, int group, int sign, double amount, const char* date, const char* number);
  void (*calcAmounts)(CQVData* db, int kind);
  int (*calcPayingNet)(CQVData* db);
  int (*setPaidDates)(CQVData* db, const char* payingNumber);  // 0, or -1 when a write failed
  double (*vatRate)(CQVData* db);
  // The year end's purges: billing slips (and the document tag by slip),
  // orders and their lines; their progress texts, and those of the
  // temporary partners and the unused balance records.
  DATA4* (*bills)(CQVData&);
  const char* trnByBill;
  DATA4* (*orders)(CQVData&);
  DATA4* (*orderLines)(CQVData&);
  const char *textBills[2], *textOrders[2], *textTemporary[2], *textUnused[2];
  // The customer side's year end also clears old cheques, VAT entries and
  // withholding-tax slips.
  bool closesBankAndTax;
  // The supplier side's cheque lines may belong to a petty-cash voucher.
  bool chequesOfPettyCash;
};

extern const PartySide kApSide;
extern const PartySide kArSide;

// mode kRecalcWindow, kRecalcConversion or kRecalcAfterMerge over the
// partners from..to (10 characters each). All of it is one write scope: a
// failure or a kill leaves every balance and document as it was. 0 when
// the run reached its end; -1 when the tables could not be locked or a step
// or a write failed.
int RecalcPartyBalances(const PartySide& side, CQVData* db, int mode, const char* from, const char* to,
                        ProgressPanelLogic* panel);
// Opens and locks the side's tables whole, each with its message on
// failure: 0, or -1 on the first refused. CloseApTables/CloseArTables close
// them and the period table.
int LockPartyTables(const PartySide& side, CQVData* db);
void ClosePartyTables(const PartySide& side, CQVData* db);

// The two document checks, on the side's current document (a paying
// document, or any other with or without the checks of its settling items
// and cheques). Findings go to the run log; what can be derived is
// repaired through the open write scope. The window's METHOD and ROUNDUP
// are read from db's ISFLD. 0 consistent, -1 otherwise.
int CheckPartyPayment(const PartySide& side, CQVData* db);
int CheckPartyDocument(const PartySide& side, CQVData* db, int withPayments);

// The side's part of the year end, on the tables of db: the balances
// brought forward, the paying and other documents of the closed year
// deleted when finished (else marked brought forward), the new year's
// documents posted again, then temporary partners without live documents,
// balance records without a partner, old billing slips and finished orders
// removed. One save: a failure leaves the tables as they were. 0 or -1.
int ClosePartyYear(const PartySide& side, CQVData* db, ProgressPanelLogic* panel);
// After the year end's index rebuild: settling items whose document and
// paying document are both gone, and cheque lines whose cheque and document
// (and petty-cash voucher) are all gone, are deleted; one save. 0 or -1.
int PurgePartyPaymentLinks(const PartySide& side, CQVData* db, ProgressPanelLogic* panel);
int PurgeApPaymentLinks(CQVData* db, ProgressPanelLogic* panel);
int PurgeArReceiptLinks(CQVData* db, ProgressPanelLogic* panel);

// The payables names.
int RecalcApBalances(CQVData* db, int mode, const char* from, const char* to, ProgressPanelLogic* panel);
int RecalcApRange(CQVData* db, const char* from, const char* to, ProgressPanelLogic* panel);
int RecalcApAll(CQVData* db, ProgressPanelLogic* panel);
int RecalcApAfterMerge(CQVData* db, ProgressPanelLogic* panel);
int LockApTables(CQVData* db);
void CloseApTables(CQVData* db);
int CheckApPayment(CQVData* db);
int CheckApDocument(CQVData* db, int withPayments);
int CloseApYear(CQVData* db, ProgressPanelLogic* panel);
// Adds the current BKTRN cheque's amount to its supplier's cheque total.
void AddApChequeOutstanding(CQVData* db);

// The receivables names.
int RecalcArBalances(CQVData* db, int mode, const char* from, const char* to, ProgressPanelLogic* panel);
int RecalcArRange(CQVData* db, const char* from, const char* to, ProgressPanelLogic* panel);
int RecalcArAll(CQVData* db, ProgressPanelLogic* panel);
int RecalcArAfterMerge(CQVData* db, ProgressPanelLogic* panel);
int LockArTables(CQVData* db);
void CloseArTables(CQVData* db);
int CheckArReceipt(CQVData* db);
int CheckArDocument(CQVData* db, int withPayments);
void AddArChequeOutstanding(CQVData* db);
int CloseArYear(CQVData* db, ProgressPanelLogic* panel);
