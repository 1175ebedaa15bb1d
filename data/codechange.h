// The change of a master code (a customer, a supplier, an item, a bank
// account, a typed code of the code table ...) in every table that refers to
// it. Each kind of code has its list of {table, field, how to find the
// records}; a module that owns a table on a list, or that adds a table of its
// own, registers its open routine or its entry at start-up.
//
// The cascade never leaves a table half done: each table's changes are one
// write scope, and the master keeps its old code until every table of the
// list has been done. A table it could not do (an engine error, a record
// another user holds, an open routine no module has registered yet) is named
// to the user; running the change again finishes it.
#pragma once

#include <string>
#include <vector>

struct CQVData;
struct DATA4;
struct FIELD4;

enum class CodeKind {
  Customer,
  Salesman,
  StockItem,
  Supplier,
  LedgerAccount,
  Area,
  CustomerType,
  StockGroup,
  AssetGroup,
  Department,
  StockAccount,
  AssetAccount,
  JournalType,
  Location,
  Bank,
  Unit,
  StockLevel,
  DeliveryMethod,
  SalesOrderDelivery,
  SalesOrderCancelType,
  PurchaseOrderCancelType,
  SupplierType,
  SalesmanType,
  PettyCashStatus,
  BankAccount,
};

// How an entry finds the records that hold the old code:
// 0 every record in record order; 1 every record the table's record filter
// keeps; 2 the old code sought again and again on the selected tag; 3 the
// same through the record filter, up to the first record whose field
// differs.
constexpr int kMatchAll = 0;
constexpr int kMatchFiltered = 1;
constexpr int kMatchSeek = 2;
constexpr int kMatchSeekFiltered = 3;

// Opens the table in db when needed and prepares it (tag, record filter);
// null when it cannot.
using CodeChangeOpener = DATA4* (*)(CQVData& db);

struct CodeChangeEntry {
  const char* alias;   // the table; null ends a list
  const char* field;   // the field that holds the code
  int mode;            // kMatch*
  int tag;             // tag number selected (alias + number); 0: the table's first tag
  const char* opener;  // a registered open routine by name; null: the table by alias and tag
};

// The compare width of a kind's codes.
int CodeChangeWidth(CodeKind kind);
// The kind's list: the program's own entries, then those added.
std::vector<CodeChangeEntry> CodeChangeList(CodeKind kind);
// A later module's table on a kind's list; the texts must live as long as the program.
void AddCodeChangeEntry(CodeKind kind, const CodeChangeEntry& entry);
// The open routine a list names (such as "OpenStcrdCustomerMoves"), filled
// by the module that owns the table's record filter. Null removes it.
void RegisterCodeChangeOpener(const char* name, CodeChangeOpener open);
CodeChangeOpener FindCodeChangeOpener(const char* name);
// Back to the program's own lists and openers (tests).
void ResetCodeChangeRegistry();

// The first table of the kind's list that holds code (its list's width),
// or "" when none does: a code in use is not deleted. Tables are left as
// they were found.
std::string CodeInUse(CQVData* db, CodeKind kind, const char* code);

// Results of the cascade.
constexpr int kCascadeDone = 0;
constexpr int kCascadeRefused = -1;    // equal codes, or the master could not be locked: nothing changed
constexpr int kCascadeIncomplete = 1;  // tables named in notDone kept the old code; the master too

// Changes the code of the master record (the current record of codeField's
// table) to newCode (its first width characters are compared and copied) in
// every table of the list, then in the master. The master is locked for the
// whole run (LIB 5015 when it cannot be); a table it cannot lock as a whole
// has each matching record locked before it is changed. The tables that
// could not be done are named to the user (LIB 5037) and in notDone.
int ChangeCodeCascade(CQVData* db, const std::vector<CodeChangeEntry>& list, FIELD4* codeField,
                      const char* newCode, int width, std::vector<std::string>* notDone = nullptr);
int ChangeCodeCascade(CQVData* db, CodeKind kind, FIELD4* codeField, const char* newCode,
                      std::vector<std::string>* notDone = nullptr);

// The bank-account list's own open routines (record filters on field 0):
// ISRUN of the cheque types "ZR" and "ZP", BKTRN of type "BT" and of type "Bx".
DATA4* OpenIsrunChequeTypes(CQVData& db);
DATA4* OpenBktrnBT(CQVData& db);
DATA4* OpenBktrnBx(CQVData& db);
