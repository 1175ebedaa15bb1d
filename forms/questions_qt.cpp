/*
 * Asks the confirmations and settles the rights a document command needs before it acts. The right
 * checks share one pattern: the form's own right counts only when the user's level is high enough
 * too, and otherwise a supervisor authorisation is requested. The Authority functions pass each
 * request to a hook in one shared AuthorityHooks object, or to the real routine when that member
 * is empty. Document state is read from the form's current table, so the form must stand on the
 * document in question.
 */
#include "forms/questions_qt.h"

#include <algorithm>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/company.h"
#include "forms/dataform_qt.h"
#include "forms/subscreen_qt.h"
#include "qvtable_isfld.h"
#include "shell/rights.h"

namespace {

constexpr int kMsgApproveNeeded = 77;
constexpr int kMsgNotCancelled = 36;
constexpr int kLogEditAuthorised = 558;
constexpr int kMsgNoLedgerLink = 2162;
constexpr int kMsgPostToLedger = 4621;
constexpr int kMsgApprove = 650;
constexpr int kMsgTakeBackApproval = 651;
constexpr int kMsgApprovedGoOn = 652;
constexpr int kApproveRangeDialog = 28430;

// Built on first use with empty members, so the real routines apply until SetAuthorityHooks
// replaces the whole set.
AuthorityHooks& Hooks() {
  static AuthorityHooks hooks;
  return hooks;
}

CQVData* FormDb(CDataForm& form) { return form.db != nullptr ? form.db : &form.formDb; }

// The first character of a field of the current record; blank when the
// table lacks the field or has no record.
char FirstChar(CDataForm& form, const char* name) {
  FIELD4* f = FieldNamed(form.currentTable, name);
  if (f == nullptr) return ' ';
  const char* p = f4ptr(f);
  return p != nullptr && f4len(f) > 0 ? p[0] : ' ';
}

// A table without APPROVE counts as not approved, because FirstChar then gives a blank.
bool IsApproved(CDataForm& form) { return FirstChar(form, "APPROVE") != ' '; }

bool Confirm(int message) { return ConfirmText(MessageText(MessageFileKind::Application, message).c_str()); }

}  // namespace

void SetAuthorityHooks(AuthorityHooks hooks) { Hooks() = std::move(hooks); }

int AuthorityUserLevel() { return Hooks().userLevel ? Hooks().userLevel() : GetUserLevel(); }

int AuthorityApprove(CQVData* db, int level, int messageParameter) {
  return Hooks().approve ? Hooks().approve(db, level, messageParameter) : AuthorizeApprove(db, level, messageParameter, -1);
}

int AuthorityCancelDocument(CQVData* db, int level, int messageParameter) {
  return Hooks().cancelDocument ? Hooks().cancelDocument(db, level, messageParameter)
                                : AuthorizeCancelDoc(db, level, messageParameter);
}

int AuthorityDelete(CQVData* db, int level, int messageParameter) {
  return Hooks().deleteRecord ? Hooks().deleteRecord(db, level, messageParameter)
                              : AuthorizeDelete(db, level, messageParameter);
}

int AuthorityReprint(CQVData* db, int level, int event, const char* text, int count) {
  return Hooks().reprint ? Hooks().reprint(db, level, event, text, count)
                         : AuthorizeReprint(db, level, event, text, count);
}

int ConfirmGlPosting(CDataForm& form) {
  if (!Company().ledgerLink) {
    ShowMessage(kMsgError, kMsgNoLedgerLink);
    return 0;
  }
  // The approve right alone is not enough: a user who has it at level 8 still needs the
  // authorisation, and a result below 1 ends here, before the posting question appears.
  if (!(form.GetApproveRight() > 0 && AuthorityUserLevel() >= 9) && AuthorityApprove(FormDb(form), 9, 573) < 1)
    return 0;
  return Confirm(kMsgPostToLedger) ? 1 : 0;
}

bool ConfirmApproveToggle(CDataForm& form) {
  return Confirm(IsApproved(form) ? kMsgTakeBackApproval : kMsgApprove);
}

bool ConfirmApprovedAction(CDataForm& form) {
  if (!IsApproved(form)) {
    ShowMessage(kMsgError, kMsgApproveNeeded);
    return false;
  }
  return Confirm(kMsgApprovedGoOn);
}

bool AskApproveRange(CDataForm& form, const char* docType, ApproveRangeProcess process) {
  CQVData* db = FormDb(form);
  DATA4* work = db->ISFLD_data;
  if (work == nullptr) work = UseISFLD(*db);
  if (work == nullptr) return false;
  auto* fld = reinterpret_cast<ISFLD_FLD*>(work->pFld);
  // Cut or padded to exactly two characters, so both bounds are 12 long: type "IV" runs from "IV"
  // and ten blanks to "IV" and ten 0xF9 bytes. A null type becomes two blanks.
  std::string type = std::string(docType != nullptr ? docType : "").substr(0, 2);
  type.resize(2, ' ');
  f4assign(fld->docnum1, (type + std::string(10, ' ')).c_str());
  // 0xF9 sorts after every character a document number holds.
  f4assign(fld->docnum2, (type + std::string(10, '\xF9')).c_str());
  f4assign(fld->date1, WorkingDate());
  f4assign(fld->date2, WorkingDate());
  for (FIELD4* f : {fld->chqnum1, fld->amt1, fld->amt2}) f4blank(f);
  return RunSubScreen(form, "GAPPROVE", kApproveRangeDialog, process, 0, nullptr, nullptr, 0) == 1;
}

int SettledApproveRight(CDataForm& form, int level, int event) {
  // Set on both paths, so a return on the user's own right leaves no name from an earlier
  // authorisation in place.
  SetAuthorizingUser(SessionUserId());
  const int right = form.GetApproveRight();
  if (right > 0 && AuthorityUserLevel() >= level) return right;
  const int granted = AuthorityApprove(FormDb(form), level, event);
  return granted < 1 ? 0 : granted;
}

int CheckCancelRight(CDataForm& form) {
  const int right = form.CheckCancelDocRight();
  if (right > 0 && AuthorityUserLevel() >= 5) return right;
  const int granted = AuthorityCancelDocument(FormDb(form), 5, 562);
  // The larger value is returned: right 0 with 1 granted gives 1, and a higher right of the form
  // is not lowered by the grant.
  return granted < 1 ? -1 : std::max(right, granted);
}

bool CancelledForDelete(CDataForm& form) {
  if (FirstChar(form, "DOCSTAT") == 'C') return true;
  ShowMessage(kMsgError, kMsgNotCancelled);
  return false;
}

int CheckDeleteCancelledRight(CDataForm& form) {
  // Tested first, so nobody is asked to authorise deleting a document that is not cancelled.
  if (!CancelledForDelete(form)) return -1;
  const int right = form.CheckDeleteRight();
  if (right > 0 && AuthorityUserLevel() >= 9) return right;
  const int granted = AuthorityDelete(FormDb(form), 9, 563);
  return granted < 1 ? -1 : std::max(right, granted);
}

int CheckLevelNineEditRight(CDataForm& form, const char* key) {
  const int right = form.rights[kRightEdit];
  if (right > 0 && AuthorityUserLevel() >= 9) return right;
  // AuthorityHooks has no member for edits, so this request reaches the real routine even when
  // hooks are set.
  const int granted = AuthorizeEdit(FormDb(form), 9, kLogEditAuthorised);
  if (granted < 1) return -1;
  // Reached only after a granted authorisation; a user with the right at level 9 has returned
  // above and leaves no log entry.
  std::string text = key != nullptr ? key : "";
  while (!text.empty() && text.back() == ' ') text.pop_back();
  WriteActivityLogKey(FormDb(form), kLogEditAuthorised, text.c_str(), text.c_str());
  return std::max(right, granted);
}
