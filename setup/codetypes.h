// The code-table types the set-up edits: per type its menu command, screen,
// code width, change-code layout and sub-screen, and the list its code
// change runs; the checks of a new code; the change itself with its
// authorisation and log entry; and the open routines the lists name for
// the tables the set-up filters (stock cards of transfers, received
// cheques, items by unit, orders and quotations).
#pragma once

#include <string>
#include <vector>

#include "data/codechange.h"

struct CQVData;
struct DATA4;

constexpr int kMsgReservedQuoteOrSupplier = 103;
constexpr int kMsgReservedCustomerType = 96;
constexpr int kMsgCodeChangeLogged = 559;
constexpr int kMsgNewCodeExistsForType = 4;

struct CodeTypeInfo {
  const char* type;        // two characters
  unsigned command;        // menu command
  const char* screen;      // screen name
  int width;               // code width (0: no code change)
  int layout;              // change-code dialog template
  const char* subScreen;   // change-code sub-screen
  CodeKind kind;           // the cascade list
  const char* oldField;    // ISFLD fields of the old and the new code
  const char* newField;
};

const CodeTypeInfo* FindCodeType(const char* type);
const CodeTypeInfo* CodeTypeOfCommand(unsigned command);
// Every type in menu order (19).
const std::vector<CodeTypeInfo>& CodeTypes();

// 103, 96 or 0: the reserved codes of two 0xF9 characters cannot change.
int ReservedCodeMessage(const char* type, const char* code);
// The new code of a change: blank in its first width characters refused
// silently; one that exists under the type (ISTAB1) refused with 4. 1 ok.
int ValidateNewTypeCode(CQVData* db, const char* type, const char* code);

// Who may change a code: the form's change-code right (0-2) and the user's
// level; a level below 9 needs a supervisor. The answer of the
// authorisation (1, 2 to log), or -1.
using CodeChangeAuthorizer = int (*)(CQVData* db);
void SetCodeChangeAuthorizer(CodeChangeAuthorizer authorize);
int AuthorizeCodeChange(CQVData* db, int right);
// The first step of every code change, before its sub-screen: the logged-in
// user becomes the authorising one, then AuthorizeCodeChange.
int BeginCodeChange(CQVData* db, int right);

// Changes the code of ISTAB's current record of the type to newCode through
// the type's cascade. right is the form's change-code right. Logs 559 with
// the old and new code when the right (or the authorisation) asks for it.
// kCascadeDone, kCascadeIncomplete (notDone names the tables) or
// kCascadeRefused (nothing changed).
int ChangeTypeCode(CQVData* db, const char* type, const char* newCode, int right,
                   std::vector<std::string>* notDone = nullptr);
// The same once the authorisation was asked for: allowed is its answer (1,
// or 2 to log; -1 refused).
int ChangeTypeCodeAuthorized(CQVData* db, const char* type, const char* newCode, int allowed,
                             std::vector<std::string>* notDone = nullptr);
// The same for the journal book on ISRUN's current record ("GL"): first the
// series that post into it, then the vouchers, then the book itself.
int ChangeBookCode(CQVData* db, const char* newCode, int right, std::vector<std::string>* notDone = nullptr);
// Once the authorisation was asked for, as ChangeTypeCodeAuthorized.
int ChangeBookCodeAuthorized(CQVData* db, const char* newCode, int allowed,
                             std::vector<std::string>* notDone = nullptr);
// The same for the account set on ISACC's current record.
int ChangeAccountSetCode(CQVData* db, const char* newCode, int right, std::vector<std::string>* notDone = nullptr);
// Once the authorisation was asked for, as ChangeTypeCodeAuthorized.
int ChangeAccountSetCodeAuthorized(CQVData* db, const char* newCode, int allowed,
                                   std::vector<std::string>* notDone = nullptr);

// The unit change also renames the items' secondary units: its open routine
// needs the two codes.
void SetUnitChangeCodes(const char* oldCode, const char* newCode);

// Registers OpenStcrdLocationMoves, OpenBktrnBankMoves,
// OpenStmasUnitChange, OpenOesoDeliveryType0 and OpenOesoDeliveryType5.
void RegisterSetupCodeChangeOpeners();
DATA4* OpenStcrdLocationMoves(CQVData& db);
DATA4* OpenBktrnBankMoves(CQVData& db);
DATA4* OpenStmasUnitChange(CQVData& db);
DATA4* OpenOesoDeliveryType0(CQVData& db);
DATA4* OpenOesoDeliveryType5(CQVData& db);
