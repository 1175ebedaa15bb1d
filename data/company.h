// The program's folders, the working date, the data versions, and the
// opening of the current company's data: the checks of the data folder and
// of the company record, and the company's settings loaded into values the
// whole program reads. Also the stock tables' second handles, which every
// form with stock lines opens with its company data.
#pragma once

#include <cstddef>

struct CQVData;
struct FIELD4;

// ---------------------------------------------------------------------------
// Start-up.

// Sets the program folder (the folder of the program file argv[0]; a
// program in the root gives "/."), the security folder "SECURE" beside it,
// the data folder (the rest of a single argument "-d<path>", else the
// program folder's "DAT", made absolute), the language folder "THAI" and
// the working date (today). Paths are written with '/'. 0, or -1 when a
// folder is longer than the program's path buffers hold (nothing is set).
int SetStartupPaths(int argc, const char* const* argv);
// True when the data folder came from a single "-d" argument: the opening
// then skips its test for unposted vouchers.
bool DataFolderFromCommandLine();

// The working date, CCYYMMDD.
const char* WorkingDate();
void SetWorkingDate(const char* date);

// ---------------------------------------------------------------------------
// Data versions ("DB_VER.REF").

// The program's version from the program folder's "DB_FILES/DB_VER.REF":
// -1 file missing, -2 unreadable, -3 first line not a number above 0. Kept
// as the program database version.
double ReadProgramDbVersion();
double ProgramDbVersion();
void SetProgramDbVersion(double version);
// The version of a data folder's "DB_VER.REF": 1.0 when missing; 92.0 when
// it cannot be opened; 93.0 when its first line reads as 0. With write the
// file is rewritten as "1.22" first (92.0 when that fails).
double ReadDbVersion(const char* folder, int write);

// ---------------------------------------------------------------------------
// The logged-in user as the opening, the activity log and the record stamps
// see it; the login sets these.

void SetSessionUser(const char* userId, int level, char language);
const char* SessionUserId();
int SessionUserLevel();
char SessionLanguage();  // 'T' or 'E'
// The user who authorised the current action; blank or "NotInput" when none.
void SetAuthorizingUser(const char* userId);
const char* AuthorizingUserId();
// The installation's audit mode.
void SetAuditMode(bool on);
bool AuditMode();

// ---------------------------------------------------------------------------
// Company values: loaded from the company record (ISINFO) at every opening.
// Texts are code page 874 bytes ended by a zero byte.

constexpr int kJournalBookSlots = 24;
constexpr int kLinkAccountSlots = 41;
constexpr int kCaptionSlots = 12;

struct CompanyValues {
  // Names: trimmed; a blank English name takes the Thai one.
  char thaiName[51];
  char englishName[51];
  char statusText[101];   // "Thai name (data folder)"
  // The user's language: address lines 1 and 2, and the captions of the
  // item user fields and further options with their use switches.
  char address1[51];
  char address2[51];
  char captions[kCaptionSlots][25];
  bool captionUsed[kCaptionSlots];
  // Texts at field width.
  char telephone[16];
  char businessType[16];
  char taxId[18];
  int languageValue;      // 13 for a Thai user, else 0
  char vatRateText[6];
  char priceType[2];      // '1' VAT included, '2' excluded
  char costingMethod[2];
  char depositBank[3];
  // Branch (data version 1.23 on).
  int branchNumber;
  char branchText[16];
  // Bank of paid cheques: the payment method "QP" of ISRUN when there is
  // one, else the company record's default.
  char paidChequeBank[3];
  // Pictures, trimmed.
  char accountPicture[16];
  char stockPicture[21];
  int stockPictureLength;
  char assetPicture[16];
  char mainLocation[5];
  char journalBooks[kJournalBookSlots][3];
  char linkAccounts[kLinkAccountSlots][16];

  // Switches on when 'Y'.
  bool ledgerLink;
  bool salesAskUnit;
  bool warnBelowCost;
  bool warnBelowReorder;
  bool lineNumbersEditable;
  bool paidChequesClearedAutomatically;
  bool perpetualStock;
  bool purchaseAskUnit;
  bool stockDocumentAskUnit;
  bool lastPricesEditable;
  bool salesItemNamesEditable;
  bool purchaseItemNamesEditable;
  bool salesOrderNeedsLocation;
  bool depreciateNewAssets;
  bool monthlyDepreciationDefault;
  bool lineDescriptionsEditable;
  bool locationsFromCodeTable;
  bool costByLocation;
  bool valuesByDepartment;
  bool printBigSmallUnits;
  bool freeStockCodes;
  bool creditCheckCountsOrders;
  bool overCreditAllowed;
  bool lockOrdersOverCredit;
  bool useBarcodes;
  bool lineVatFromItem;   // default of a series' own switch
  // Switches on unless 'N'.
  bool salesFactorEditable;
  bool purchaseFactorEditable;
  bool stockDocumentFactorEditable;
  // Characters of the switch text.
  bool blankTaxIdAllowed;
  bool billBeforeInactive;
  bool billToInactive;
  bool quotedPriceWithoutAsking;
  bool updateForwardFromLots;
  bool salesOrdersExemptFromPeriodCheck;     // on unless 'Y'
  bool purchaseOrdersExemptFromPeriodCheck;  // on unless 'Y'

  // Digits.
  int customerListKey;
  int supplierListKey;
  int itemListKey;
  int voucherNumbering;  // the journal's number layout (VoucherNumberLayout)
  int customerNoteHandling;
  int supplierNoteHandling;
  int negativeStockLevel;
  int serviceVatBasis;
  int overCreditLevel;    // 0 to 9
  int stockCheckMode;     // 0 none, 1 current balance, 2 balance at the date
  int priceDecimals;
  int quantityDecimals;
  int factorDecimals;

  // Characters.
  int priceChangeRule;    // code of the first character: 'Y', 'N' or a level
  int approvalMethod;     // code of the first character: '1' or '2'
  char purchaseVatProrating;  // 'Y', 'N' or 'A'
  char negativeStockPolicy;   // 'Y', 'N' or 'A'

  // Integers.
  int arDue1, arDue2, arOverdue1, arOverdue2, arOverdue3;
  int apDue1, apDue2, apOverdue1, apOverdue2, apOverdue3;
  int stockAge1, stockAge2, stockAge3;
  int reprintLevel;
  int approvalLevel;
  int creditLevels[5];

  // Numbers.
  double vatRefundablePercent;
  double vatNonRefundablePercent;
  double minimumWithholdingPayment;
  double creditLines[5];

  bool buddhistEra;
  double dataVersion;     // of the data folder
};

const CompanyValues& Company();
// The journal's voucher-number layout from the stored setting: a digit
// 0..9; the set-up screen's 'Y' is 1 (numbered by day), 'N' or blank 0
// (numbers typed by hand).
int VoucherNumberLayout(char setting);
// The link-account slots read again from the company record (after a
// change of account number). 0, or -1 when the record cannot be read.
int ReloadLinkAccounts(CQVData* db);
// Back to the values before the first opening (tests).
void ResetCompanyValues();

// ---------------------------------------------------------------------------
// Opening.

// 1 when the folder's "ISINFO.DBF" can be opened for reading. The path is
// built in pathOut (kPathSize bytes) when given.
int IsCompanyFolder(const char* folder, char* pathOut);
// The field's bytes at its full width, then a zero byte.
void CopyFieldText(char* dest, FIELD4* f);

// Checks the data folder and its version, reads the company record and
// loads the company values; tables this call opened in db are closed
// again. 0 when the company data are usable; -1 after the failure was
// shown (messages 630, 16, 50, or the engine's box), with nothing written.
// At start-up the caller then ends the program; a form closes itself.
int OpenCompanyData(CQVData* db);
// Hook: told after every successful OpenCompanyData with the company values
// and the data and security folders (the report writer takes its decimals,
// work folder and path variables). Filled at start-up; unset: nothing.
using CompanyOpenedHook = void (*)(const CompanyValues& values, const char* dataFolder, const char* secureFolder);
void SetCompanyOpenedHook(CompanyOpenedHook hook);

// The parameter record ISFLD kept in memory: allocated blank by the first
// opening, copied from and into a database object's ISFLD buffer.
void SaveIsfldRecord(CQVData* db);
void RestoreIsfldRecord(CQVData* db);

// Closes every table of db and forgets its handles, so that no member
// points to a closed table.
void CloseAllTables(CQVData* db);

// Second handles of the stock tables: "STLOTX" (stock cards in lot order),
// "STCRDX" on STCRD and "STLOCX" on STLOC, each opened once per database
// object. Library message 5016 with the base table's alias when one cannot
// be opened.
void OpenStockClones(CQVData* db);
// The second handle "STMASX" of the item table (tag 1), for the forms that
// read another item while one is on screen.
void OpenStockItemClone(CQVData* db);

// The second handle on ARTRN a receivables document form keeps for the
// documents its current one refers to: "ARTRNX", or "ARTRNXY" for debit and
// credit notes, on the first tag; opened once per database object. Library
// message 5016 with the alias when it cannot be opened.
void OpenArClones(CQVData* db, bool notes);
// The payables twin on APTRN: "APTRNX", or "APTRNXY" for returns and
// credit notes.
void OpenApClones(CQVData* db, bool notes);
