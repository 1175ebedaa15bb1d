// The chart of accounts: its tree rules on the tables, and the account
// callbacks of the global screen table.
#include "ledger/glacc.h"

#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/writescope.h"
#include "forms/codetable.h"
#include "forms/remarks.h"
#include "forms/screendef.h"
#include "ledger/balances.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_gljnlit.h"
namespace {

// Empty until SetAccountPickerRunner fills it. RunAccountPicker answers 0 for an empty runner,
// which the field callbacks take as a cancelled choice.
AccountPickerRunner g_picker;
bool g_numberOrder = true;

constexpr int kKeyEnter = 13;
constexpr int kKeyTab = 9;
constexpr int kKeyF9 = 120;

// An empty field reads as a blank, so the later comparisons with '0', '1' or 'M' simply fail and
// need no length check of their own.
char FieldChar(FIELD4* f) {
  const std::string s = FieldBytes(f);
  return s.empty() ? ' ' : s[0];
}

// Opens GLACC on first use and reuses the open table afterwards. The result can be null, so the
// callers test it before they touch a field.
DATA4* Glacc(CQVData* db) { return db->GLACC_data != nullptr ? db->GLACC_data : UseGLACC(*db); }

// Every account below number (through summary children), depth first.
void CollectBranch(CQVData* db, const std::string& number, std::vector<AccountFacts>* out) {
  // ChildAccounts hands back a finished copy and puts GLACC back, so the recursion can seek freely
  // without losing its place in this loop. Posting accounts are not descended into.
  for (const AccountFacts& child : ChildAccounts(db, number)) {
    out->push_back(child);
    if (child.type != '0') CollectBranch(db, child.number, out);
  }
}

// One try per record: a record another user holds is not waited for, so
// that nothing of a move is written while part of its branch is in use.
bool TryLock(DATA4* d, long rec) {
  // The attempt count belongs to the shared CODE4, not to this table. It is put back right after
  // the lock, or every later lock of the session would also give up after one try.
  CODE4* cb = d->codeBase;
  const int attempts = cb->lockAttempts;
  cb->lockAttempts = 1;
  const int rc = d4lock(d, rec);
  cb->lockAttempts = attempts;
  return rc == 0;
}

// Locks every record before anything is written. False, with IS 601 shown,
// when one is held.
bool LockAll(DATA4* glacc, const std::vector<long>& records) {
  // The loop stops at the first record it cannot reach or lock. Callers run it before they assign
  // any field, so a refusal leaves the records as they were.
  for (long rec : records) {
    if (d4go(glacc, rec) != 0 || !TryLock(glacc, rec)) {
      ShowErrorBox(kMsgRecordInUse, "GLACC");
      return false;
    }
  }
  return true;
}

}  // namespace

char BalanceSideOfGroup(char group) { return group == '1' || group == '5' ? '0' : '1'; }

// Cuts first, then pads: "1100" becomes those four digits and 11 blanks. Table fields have the
// same fixed width, so comparing two keys is exact and "11" does not match "1100".
std::string AccountKey(const std::string& number) {
  std::string key = number.substr(0, kAccountWidth);
  key.resize(kAccountWidth, ' ');
  return key;
}

// Leaves GLACC on tag GLACC1 and on another record, even when the account is missing. Code that
// must keep its place or its edited buffer uses ReadAccount instead. The d4seekN result must be 0,
// since a near miss also leaves the table on a record.
bool SeekAccount(CQVData* db, const std::string& number) {
  if (Glacc(db) == nullptr) return false;
  DATA4* glacc = SelectGLACC1(*db);
  return d4seekN(glacc, AccountKey(number).c_str(), kAccountWidth) == 0 && !d4eof(glacc);
}

// Copies the fields into strings, so the facts stay valid when GLACC moves on. The table must
// already be open.
AccountFacts CurrentAccount(CQVData* db) {
  GLACC_FLD* f = GetFldGLACC(*db);
  AccountFacts a;
  a.number = FieldBytes(f->accnum);
  a.parent = FieldBytes(f->parent);
  a.level = static_cast<int>(f4long(f->level));
  a.group = FieldChar(f->group);
  a.type = FieldChar(f->acctyp);
  a.side = FieldChar(f->nature);
  a.useDep = FieldChar(f->usedep);
  a.record = d4recNo(db->GLACC_data);
  a.name = FieldBytes(f->accnam);
  a.englishName = FieldBytes(f->accnam2);
  return a;
}

// A null out turns this into a plain test for existence. When the account is missing, *out keeps
// what it held, so callers rely on the result and not on the facts.
bool ReadAccount(CQVData* db, const std::string& number, AccountFacts* out) {
  if (Glacc(db) == nullptr) return false;
  TablePlace keep(db->GLACC_data);
  if (!SeekAccount(db, number)) return false;
  if (out != nullptr) *out = CurrentAccount(db);
  return true;
}

std::vector<AccountFacts> ChildAccounts(CQVData* db, const std::string& number) {
  std::vector<AccountFacts> children;
  if (Glacc(db) == nullptr) return children;
  TablePlace keep(db->GLACC_data);
  DATA4* glacc = SelectGLACC3(*db);
  const std::string key = AccountKey(number);
  // The tag keeps the children of one parent side by side, so the walk starts at the first and
  // ends at the first record with another parent. A blank number gives a key of 15 blanks and so
  // the top-level accounts.
  for (int rc = d4seekN(glacc, key.c_str(), kAccountWidth); rc == 0 && !d4eof(glacc); rc = d4skip(glacc, 1)) {
    if (FieldBytes(GetFldGLACC(*db)->parent) != key) break;
    children.push_back(CurrentAccount(db));
  }
  return children;
}

bool AccountHasChildren(CQVData* db, const std::string& number) {
  if (Glacc(db) == nullptr) return false;
  TablePlace keep(db->GLACC_data);
  DATA4* glacc = SelectGLACC3(*db);
  return d4seekN(glacc, AccountKey(number).c_str(), kAccountWidth) == 0 && !d4eof(glacc);
}

// Looks at the journal lines first and at the opening balances only when there are none. The
// positions of both tables are moved and not put back.
bool AccountHasPostings(CQVData* db, const std::string& number) {
  const std::string key = AccountKey(number);
  DATA4* lines = SelectGLJNLIT2(*db);
  if (lines != nullptr && d4seekN(lines, key.c_str(), kAccountWidth) == 0 && !d4eof(lines)) return true;
  DATA4* bal = SelectGLBAL1(*db);
  if (bal == nullptr) return false;
  for (int rc = d4seekN(bal, key.c_str(), kAccountWidth); rc == 0 && !d4eof(bal); rc = d4skip(bal, 1)) {
    if (FieldBytes(GetFldGLBAL(*db)->accnum) != key) break;
    // Amounts are floating point, so anything under half a hundredth counts as zero: 0.004 is no
    // posting, 0.01 is one. The sign does not matter.
    if (std::fabs(GetOpeningBalance(db)) >= 0.005) return true;
  }
  return false;
}

// An account that cannot be read gives the blank key, the same answer as no target, which
// MoveAccount takes as the top level.
std::string DropParent(CQVData* db, const std::string& target) {
  if (IsBlank(target)) return AccountKey("");
  AccountFacts t;
  if (!ReadAccount(db, target, &t)) return AccountKey("");
  return t.type == '0' ? t.parent : t.number;
}

// Answers only the question of depth. Where an account cannot be read it says yes, and MoveAccount
// makes its own check and refuses the move.
bool MoveLevelAllowed(CQVData* db, const std::string& target, const std::string& dragged) {
  if (IsBlank(target)) return true;
  AccountFacts t, d;
  if (!ReadAccount(db, target, &t) || !ReadAccount(db, dragged, &d)) return true;
  // The new parent is the target or the target's parent, so it lies above the dragged account's
  // present level. The branch can then only keep its depth or rise.
  if (t.level < d.level) return true;
  const std::string parent = t.type == '0' ? t.parent : t.number;
  if (IsBlank(parent)) return true;
  AccountFacts p;
  if (!ReadAccount(db, parent, &p)) return true;
  // With a parent at level 5 and the dragged account at level 3 the change is 5 - 3 + 1 = 3. The
  // account lands on level 6, but a descendant at level 7 would reach 10, so the branch has to be
  // checked as well.
  const int change = p.level - d.level + 1;
  if (d.level + change > kMaxAccountLevel) return false;
  std::vector<AccountFacts> branch;
  CollectBranch(db, d.number, &branch);
  for (const AccountFacts& a : branch)
    if (a.level + change > kMaxAccountLevel) return false;
  return true;
}

// Works in three stages: read all facts, lock every record, then write them in one WriteScope.
// GLACC gets its tag back but not its record, so a caller that needs its record wraps the call in
// a TablePlace.
int MoveAccount(CQVData* db, const std::string& newParent, const std::string& account, MoveOverrides overrides,
                MoveUndo* undo) {
  DATA4* glacc = Glacc(db);
  if (glacc == nullptr) return 0;
  AccountFacts d;
  if (!ReadAccount(db, account, &d)) return 0;
  const bool top = IsBlank(newParent);
  AccountFacts p;
  if (!top && !ReadAccount(db, newParent, &p)) return 0;
  char group = p.group;
  char side = p.side;
  if (top) {
    group = overrides.group != 0 ? overrides.group : d.group;
    // At the top there is no parent to take the side from, so it is derived from the group,
    // whether that is the override or the account's own.
    side = BalanceSideOfGroup(group);
  }
  // Filled before the locks are tried, so these values are set even when the move is then refused.
  // They count only when the result is 1.
  if (undo != nullptr) {
    undo->group = d.group;
    undo->type = d.type;
  }
  // The top level counts as a parent of level 0. An account at level 3 moved there changes by 0 -
  // 3 + 1 = -2, to level 1, and its children go from 4 to 2.
  const int change = (top ? 0 : p.level) - d.level + 1;
  std::vector<AccountFacts> branch;
  CollectBranch(db, d.number, &branch);

  TAG4* tag = d4tagSelected(glacc);
  WriteScope save;
  // The moved account has to stay first: the write loop gives the new parent and the type override
  // to index 0 only.
  std::vector<long> records{d.record};
  for (const AccountFacts& a : branch) records.push_back(a.record);
  if (!LockAll(glacc, records)) {
    save.Fail();
    save.Commit();
    d4tagSelect(glacc, tag);
    return 0;
  }
  GLACC_FLD* f = GetFldGLACC(*db);
  for (size_t i = 0; i < records.size(); ++i) {
    d4go(glacc, records[i]);
    // The descendants keep their parent field, because the number of the account they hang under
    // does not change.
    if (i == 0) {
      f4assign(f->parent, top ? "" : p.number.c_str());
      if (overrides.type == '0' || overrides.type == '1') f4assignChar(f->acctyp, overrides.type);
    }
    // Adding the same change to each record keeps the shape of the branch, whatever the depth of
    // its parts.
    f4assignLong(f->level, f4long(f->level) + change);
    f4assignChar(f->group, group);
    f4assignChar(f->nature, side);
    // A failed write ends the loop, and Commit then tells whether the move as a whole was done.
    if (save.Write(glacc, records[i]) != 0) break;
  }
  const int rc = save.Commit();
  d4tagSelect(glacc, tag);
  return rc == 0 ? 1 : 0;
}

// The account itself is neither written nor counted; its own field is the caller's business. An
// account with nothing below it gives 0, which is not a refusal.
int PassDepartmentUse(CQVData* db, const std::string& account, char useDep) {
  DATA4* glacc = Glacc(db);
  if (glacc == nullptr) return -1;
  std::vector<AccountFacts> branch;
  CollectBranch(db, account, &branch);
  if (branch.empty()) return 0;
  TablePlace keep(glacc);
  WriteScope save;
  std::vector<long> records;
  for (const AccountFacts& a : branch) records.push_back(a.record);
  if (!LockAll(glacc, records)) {
    save.Fail();
    save.Commit();
    return -1;
  }
  for (long rec : records) {
    d4go(glacc, rec);
    f4assignChar(GetFldGLACC(*db)->usedep, useDep);
    if (save.Write(glacc, rec) != 0) break;
  }
  return save.Commit() == 0 ? static_cast<int>(records.size()) : -1;
}

int AccountDeleteRefusal(CQVData* db, const std::string& account) {
  // Sub-accounts are tested first, so an account with both sub-accounts and postings is refused
  // with the message about sub-accounts.
  if (AccountHasChildren(db, account)) return kMsgAccountHasChildren;
  if (AccountHasPostings(db, account)) return kMsgAccountHasPostings;
  return 0;
}

// Does not ask whether the account may go. Callers ask AccountDeleteRefusal first, or sub-accounts
// and journal lines would be left pointing to a number that is gone.
int DeleteAccount(CQVData* db, const std::string& account) {
  DATA4* glacc = Glacc(db);
  if (glacc == nullptr || !SeekAccount(db, account)) return -1;
  const long rec = d4recNo(glacc);
  const std::string key = AccountKey(account);
  WriteScope save;
  if (!TryLock(glacc, rec)) {
    ShowErrorBox(kMsgRecordInUse, "GLACC");
    save.Fail();
    save.Commit();
    return -1;
  }
  if (DATA4* bal = SelectGLBAL1(*db)) {
    // The record numbers are collected before anything is deleted, so the walk along the tag is
    // not disturbed by the writes.
    std::vector<long> balances;
    for (int rc = d4seekN(bal, key.c_str(), kAccountWidth); rc == 0 && !d4eof(bal); rc = d4skip(bal, 1)) {
      if (FieldBytes(GetFldGLBAL(*db)->accnum) != key) break;
      balances.push_back(d4recNo(bal));
    }
    for (long b : balances) {
      if (d4go(bal, b) != 0 || !TryLock(bal, b) || save.Delete(bal) != 0 || save.Write(bal, b) != 0) {
        save.Fail();
        break;
      }
    }
  }
  if (!save.failed() && DeleteRemarks(db, key.c_str(), kAccountWidth) < 0) save.Fail();
  if (!save.failed()) {
    // Goes back to the remembered record, so the stamp and the delete do not depend on where the
    // steps in between left GLACC. The stamp comes before the delete so that it is written with
    // it.
    d4go(glacc, rec);
    StampAccount(db);
    if (save.Delete(glacc) != 0 || save.Write(glacc, rec) != 0) save.Fail();
  }
  return save.Commit() == 0 ? 0 : -1;
}

bool PlaceNewAccount(CQVData* db, const std::string& caret, NewAccountPlace* place) {
  NewAccountPlace p;
  p.parent = AccountKey("");
  AccountFacts c;
  if (!IsBlank(caret) && ReadAccount(db, caret, &c)) {
    // A posting caret at level 4 gives level 4 under the same parent, a summary caret at level 4
    // gives level 5 under itself. At level 9 only the posting caret still has a place to offer.
    if (c.type == '0') {
      p.level = c.level;
      p.parent = c.parent;
    } else {
      if (c.level >= kMaxAccountLevel) return false;
      p.level = c.level + 1;
      p.parent = c.number;
    }
  }
  if (place != nullptr) *place = p;
  return true;
}

// Changes the record buffer only; the caller has to write or append the record.
void StampAccount(CQVData* db) { StampUserAndDate(GetFldGLACC(*db)->userid, SessionUserId()); }

void SetAccountPickerRunner(AccountPickerRunner runner) { g_picker = std::move(runner); }

int RunAccountPicker(FormScreen* form, FieldDesc* desc, std::string* text, bool summaryOnly, bool expandAll) {
  return g_picker ? g_picker(form, desc, text, summaryOnly, expandAll) : 0;
}

void SetChartNumberOrder(bool on) { g_numberOrder = on; }
bool ChartNumberOrder() { return g_numberOrder; }

// --- The account callbacks --------------------------------------------------------

namespace {

CQVData* FormDb(CallbackCall& call) { return call.form != nullptr ? call.form->db : nullptr; }

// A picture of 1 to 14 characters sets the length; an empty one, or one of 15 and more, gives the
// full field width of 15.
int AccountPictureLength() {
  const int n = static_cast<int>(std::strlen(Company().accountPicture));
  return n > 0 && n < kAccountWidth ? n : kAccountWidth;
}

// v_accnum: a new account's number is not blank and not on file.
int ValidateNewAccountNumber(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || call.text == nullptr || call.form->mode != 1) return 1;
  const int length = AccountPictureLength();
  const char* picture = Company().accountPicture;
  if (IsBlankMasked(call.text->c_str(), picture, length)) {
    ShowErrorBox(kMsgAccountRequired);
    return 0;
  }
  if (static_cast<int>(call.text->size()) > length) call.text->resize(static_cast<size_t>(length));
  if (ReadAccount(db, *call.text, nullptr)) {
    ShowLibErrorBox(kLibMsgAccountExists, TrimmedRight(*call.text).c_str());
    return 0;
  }
  return 1;
}

// l_accsel: the picker of summary accounts at the field.
int SelectSummaryAccount(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || call.text == nullptr || Glacc(db) == nullptr) return 0;
  // The picker may leave GLACC on the chosen account, so the place is kept for the form whose
  // record is being entered.
  TablePlace keep(db->GLACC_data);
  std::string chosen = *call.text;
  if (RunAccountPicker(call.form, call.desc, &chosen, true, false) != 1) return 0;
  *call.text = chosen;
  return 1;
}

// v_parent: a summary account below level 9; the level, group and side
// follow it.
int ValidateParentAccount(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (db == nullptr || call.text == nullptr || Glacc(db) == nullptr) return 1;
  GLACC_FLD* f = GetFldGLACC(*db);
  if (IsBlankMasked(call.text->c_str(), Company().accountPicture, AccountPictureLength())) {
    // Without a parent the account is at the top. Group and side stay as they are, since there is
    // no parent to copy them from.
    f4assignLong(f->level, 1);
    call.form->RequestRedisplay();
    return 1;
  }
  AccountFacts parent;
  bool found = ReadAccount(db, *call.text, &parent);
  if (!found) {
    std::string chosen = *call.text;
    {
      TablePlace keep(db->GLACC_data);
      if (RunAccountPicker(call.form, call.desc, &chosen, true, false) != 1) return 0;
    }
    *call.text = TrimmedRight(chosen);
    // The chosen account is read afresh and then passes the same type and level checks as a typed
    // one.
    found = ReadAccount(db, *call.text, &parent);
    if (!found) return 0;
  }
  if (parent.type != '1') {
    ShowErrorBox(kMsgParentNotSummary);
    return 0;
  }
  if (parent.level >= kMaxAccountLevel) {
    ShowErrorBox(kMsgParentAtLevel9);
    return 0;
  }
  f4assignLong(f->level, parent.level + 1);
  f4assignChar(f->group, parent.group);
  f4assignChar(f->nature, parent.side);
  call.form->RequestRedisplay();
  return 1;
}

// v_group: '1' to '5', and the parent's group below the top.
int ValidateAccountGroup(CallbackCall& call) {
  CQVData* db = FormDb(call);
  if (call.text == nullptr || call.text->empty() || (*call.text)[0] < '1' || (*call.text)[0] > '5') return 0;
  if (db == nullptr || Glacc(db) == nullptr) return 1;
  const std::string parent = FieldBytes(GetFldGLACC(*db)->parent);
  // A top-level account is free in its group. Below the top the group must match, because a whole
  // branch shares the group of its top account.
  if (IsBlank(parent)) return 1;
  AccountFacts p;
  if (ReadAccount(db, parent, &p) && p.group != (*call.text)[0]) {
    ShowErrorBox(kMsgGroupNotParents);
    return 0;
  }
  return 1;
}

// v_acctyp: '0' or '1'; an account in use keeps its type.
int ValidateAccountType(CallbackCall& call) {
  if (call.text == nullptr || call.text->empty()) return 0;
  const char type = (*call.text)[0];
  if (type != '0' && type != '1') return 0;
  CQVData* db = FormDb(call);
  if (db == nullptr || call.form->mode != 2 || Glacc(db) == nullptr) return 1;
  const AccountFacts stored = [&] {
    // Without a current record the facts keep their default type of a blank, and neither refusal
    // below applies.
    AccountFacts a;
    TablePlace keep(db->GLACC_data);
    const long rec = d4recNo(db->GLACC_data);
    if (rec > 0 && d4go(db->GLACC_data, rec) == 0) a = CurrentAccount(db);
    return a;
  }();
  // A posting account cannot be a parent, so the change would leave the children under an account
  // of the wrong type.
  if (stored.type == '1' && type == '0' && AccountHasChildren(db, stored.number)) {
    ShowErrorBox(kMsgSummaryHasChildren);
    return 0;
  }
  // The opposite change would leave journal lines or an opening balance on a summary account.
  if (stored.type == '0' && type == '1' && AccountHasPostings(db, stored.number)) {
    ShowErrorBox(kMsgPostingAccountInUse);
    return 0;
  }
  return 1;
}

// v_level: a digit 1 to 9 when the field is left forward; level 1 has no parent.
int ValidateAccountLevel(CallbackCall& call) {
  if (call.form == nullptr || call.text == nullptr) return 1;
  const int key = call.form->GetLastKey();
  // With any other key the value is not judged, so the user can leave the field backwards or
  // cancel while it is still incomplete.
  if (key != kKeyEnter && key != kKeyF9 && key != kKeyTab) return 1;
  const std::string value = Trimmed(*call.text);
  if (value.empty() || value[0] < '1' || value[0] > '9') {
    ShowErrorBox(kMsgBadLevel);
    return 0;
  }
  CQVData* db = FormDb(call);
  // A blank parent and level 1 mean the same thing, so a parent entered earlier is cleared here to
  // keep the two fields in step.
  if (value[0] == '1' && db != nullptr && Glacc(db) != nullptr) {
    f4assign(GetFldGLACC(*db)->parent, "");
    call.form->RequestRedisplay();
  }
  return 1;
}

}  // namespace

const CallbackEntry kAccountCallbacks[] = {
    {"v_accnum", ValidateNewAccountNumber},
    {"v_parent", ValidateParentAccount},
    {"l_accsel", SelectSummaryAccount},
    {"v_group", ValidateAccountGroup},
    {"v_acctyp", ValidateAccountType},
    {"v_level", ValidateAccountLevel},
    {nullptr, nullptr},
};

int CheckDepartmentOfAccount(CallbackCall& call, const std::string& account) {
  if (call.text == nullptr || call.form == nullptr) return 0;
  CQVData* db = call.form->db;
  AccountFacts facts;
  if (!ReadAccount(db, account, &facts)) {
    ShowErrorBox(kMsgLineAccountMissing, TrimmedRight(account).c_str());
    return 0;
  }
  std::string code = call.text->substr(0, 4);
  code.resize(4, ' ');
  const bool blank = IsBlankText(code.c_str(), 4);
  if (blank) {
    // A blank department is fine unless the account demands one. With 'M' it is not refused at
    // once but falls through to the department list below.
    if (facts.useDep != 'M') return 1;
  } else if (facts.useDep != 'M' && facts.useDep != 'Y') {
    ShowErrorBox(kMsgAccountTakesNoDepartment, TrimmedRight(account).c_str());
    return 0;
  }
  if (!blank && SeekDepartmentCode(db, code.c_str()) == 0) return 1;
  ScreenCallback list = ResolveCallback(call.form->callbacks, "isdepsl");
  // The list decides in the end: only a choice made there is accepted, and a form without the
  // "isdepsl" callback refuses.
  return list != nullptr && list(call) == 1 ? 1 : 0;
}
