// The chart of accounts (table GLACC) and the rules that keep it a tree: an
// account's level is its parent's plus one (1 at the top, never above 9),
// a parent is a summary account, every account of a top-level branch has
// that branch's group and balance side, and an account with postings or
// sub-accounts is neither removed nor turned into the other type. Moves,
// deletes and the passing down of the department use work here on the
// tables; the tree window only shows them. And the account callbacks of
// the global screen table.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/callbacks.h"

struct CQVData;
struct DATA4;

constexpr int kAccountWidth = 15;
constexpr int kMaxAccountLevel = 9;

// Messages of the chart (IS unless marked LIB).
constexpr int kMsgCodeExists = 4;
constexpr int kMsgBadLevel = 1004;
constexpr int kMsgAccountHasChildren = 1007;
constexpr int kMsgAccountHasPostings = 1008;
constexpr int kMsgParentNotSummary = 1020;
constexpr int kMsgPostingAccountInUse = 1025;
constexpr int kMsgSummaryHasChildren = 1026;
constexpr int kMsgParentAtLevel9 = 1027;
constexpr int kMsgGroupNotParents = 1028;
constexpr int kMsgPassDepartmentUse = 1307;
constexpr int kMsgAccountRequired = 2642;
constexpr int kMsgRecordInUse = 601;
constexpr int kLibMsgAccountExists = 1029;
constexpr int kMsgAccountTakesNoDepartment = 1034;
constexpr int kMsgLineAccountMissing = 4217;

// The balance side of a group: '0' (debit) for assets and expenses, else '1'.
char BalanceSideOfGroup(char group);
// The account number blank-padded or cut to 15 characters.
std::string AccountKey(const std::string& number);

// One account as the rules read it.
struct AccountFacts {
  std::string number;  // 15
  std::string parent;  // 15, blank at the top
  int level = 0;
  char group = ' ';
  char type = ' ';  // '0' posting, '1' summary
  char side = ' ';
  char useDep = ' ';
  long record = 0;
  std::string name;         // Thai
  std::string englishName;
};

// GLACC on the account (tag GLACC1); false when there is none.
bool SeekAccount(CQVData* db, const std::string& number);
// The account's facts, GLACC kept where it was; false when there is none.
bool ReadAccount(CQVData* db, const std::string& number, AccountFacts* out);
// The facts of GLACC's current record.
AccountFacts CurrentAccount(CQVData* db);
// The accounts whose parent is number, in number order (tag GLACC3).
std::vector<AccountFacts> ChildAccounts(CQVData* db, const std::string& number);
bool AccountHasChildren(CQVData* db, const std::string& number);
// Journal lines of the account, or a balance record whose opening balance
// is not zero.
bool AccountHasPostings(CQVData* db, const std::string& number);

// The parent a drop on target gives: target itself when it is a summary
// account, else its parent; blank for no target (the top level).
std::string DropParent(CQVData* db, const std::string& target);
// Whether a move of dragged onto target (blank: the top level) keeps every
// account of its branch no deeper than level 9.
bool MoveLevelAllowed(CQVData* db, const std::string& target, const std::string& dragged);

// Group and type that a move sets instead of the ones it would take (0:
// none), and the group and type the account had before (for the undo).
struct MoveOverrides {
  char group = 0;
  char type = 0;
};
struct MoveUndo {
  char group = 0;
  char type = 0;
};
// Puts account under newParent (blank: the top level): its parent, its
// level and the level of its whole branch, and the group and balance side
// of the branch (the new parent's, or at the top the override's or its
// own). Every record it rewrites is locked first; when another user holds
// one, nothing is written and IS 601 says so. 1 moved, 0 refused.
int MoveAccount(CQVData* db, const std::string& newParent, const std::string& account, MoveOverrides overrides,
                MoveUndo* undo = nullptr);

// The department use of the account passed on to every account below it
// (through summary children). Every record is locked first; a record
// another user holds leaves all of them unchanged and IS 601 says so. The
// number of accounts written, or -1 when refused.
int PassDepartmentUse(CQVData* db, const std::string& account, char useDep);

// Whether the account may be deleted: 0, or the message that refuses it
// (1007 with sub-accounts, 1008 with postings).
int AccountDeleteRefusal(CQVData* db, const std::string& account);
// Deletes the account with its balance records and remarks, its user and
// date stamped, in one save. 0, or -1 when nothing was deleted.
int DeleteAccount(CQVData* db, const std::string& account);

// Where a new account goes by the tree's caret: its level and parent. A
// summary caret gives a child, a posting caret a sibling, none the top
// level. False for a child of a level-9 account.
struct NewAccountPlace {
  int level = 1;
  std::string parent;  // blank at the top
};
bool PlaceNewAccount(CQVData* db, const std::string& caret, NewAccountPlace* place);

// The user and date of GLACC's current record (fields USERID and CHGDAT).
void StampAccount(CQVData* db);

// A department typed on a line that posts to account: the account's
// department use decides ('M' needs one, 'Y' allows one, anything else
// refuses one with 1034); a blank department passes unless 'M'. A code not
// on file goes to the field's department list ("isdepsl"). An account not in
// the chart refuses (4217). *text is the department typed. 1 accepted.
int CheckDepartmentOfAccount(CallbackCall& call, const std::string& account);

// The account picker for a field, filled by the ledger's windows: the
// summary accounts (or all) in a tree beside the field, text the start
// account and, on OK, the chosen one. 1 chosen, 0 cancelled.
using AccountPickerRunner =
    std::function<int(FormScreen* form, FieldDesc* desc, std::string* text, bool summaryOnly, bool expandAll)>;
void SetAccountPickerRunner(AccountPickerRunner runner);
int RunAccountPicker(FormScreen* form, FieldDesc* desc, std::string* text, bool summaryOnly, bool expandAll);

// Whether the chart's form shows the tree in number order (where the
// parent, group and department use may be entered and moves are made).
// The form sets it; other forms that bind the callbacks leave it on.
void SetChartNumberOrder(bool on);
bool ChartNumberOrder();

// The account callbacks of the global screen table: v_accnum, v_parent,
// v_group, v_acctyp, v_level and l_accsel.
extern const CallbackEntry kAccountCallbacks[];
