// The questions every document form asks in the same words: posting to the
// ledger, approving or taking an approval back, approving a range, the
// rights to cancel a document or delete a cancelled one. The fixed choice
// boxes are in forms/choiceboxes.h.
#pragma once

#include <functional>

struct CQVData;
class CDataForm;

// --- Questions on the form's current document ------------------------------
// Fields read: APPROVE (blank: not approved), DOCSTAT ('C': cancelled).

// 1 when the ledger link is on, the user may approve (or a supervisor
// authorises) and confirms the posting; else 0.
int ConfirmGlPosting(CDataForm& form);
// Whether the user confirms approving (APPROVE blank) or taking back the
// approval of the current document.
bool ConfirmApproveToggle(CDataForm& form);
// An approved document: whether the user confirms going on; not approved:
// message 77 and false.
bool ConfirmApprovedAction(CDataForm& form);
// The approval-range sub-screen "GAPPROVE" (dialog 28430) on the work
// record, documents of type docType (two characters) dated the working
// day; process approves the range on OK. True when closed with OK.
using ApproveRangeProcess = void (*)(CDataForm& form);
bool AskApproveRange(CDataForm& form, const char* docType, ApproveRangeProcess process);
// The right (above 0) an approval command runs with, the clerk set as the
// authorising user first: the approve right where the user's level reaches
// level, else a supervisor's approval authorisation at level for event; 0
// when refused.
int SettledApproveRight(CDataForm& form, int level, int event);
// The right (above 0) with which the current document may be cancelled,
// or -1.
int CheckCancelRight(CDataForm& form);
// The right (above 0) with which the current cancelled document may be
// deleted, or -1 (message 36 when it is not cancelled).
int CheckDeleteCancelledRight(CDataForm& form);
// Whether the current document is cancelled, as a delete needs; message 36
// when it is not. The document forms ask it before the delete question.
bool CancelledForDelete(CDataForm& form);

// The right (above 0) with which the user may change what only level 9
// changes (the page of a saved document, a document's amounts): the edit
// right at user level 9, else an edit authorisation at level 9, which is
// logged as event 558 with key; -1 when refused.
int CheckLevelNineEditRight(CDataForm& form, const char* key);

// Who the questions ask: the logged-in user's level and the supervisor's
// authorisations of shell/rights.h. A test seam: the program leaves it
// unset, and unset members are the real routines; tests put stand-ins here.
struct AuthorityHooks {
  std::function<int()> userLevel;
  std::function<int(CQVData* db, int level, int messageParameter)> approve;
  std::function<int(CQVData* db, int level, int messageParameter)> cancelDocument;
  std::function<int(CQVData* db, int level, int messageParameter)> deleteRecord;
  std::function<int(CQVData* db, int level, int event, const char* text, int count)> reprint;
};
// Test seam: only tests call this; unset is the real routine.
void SetAuthorityHooks(AuthorityHooks hooks);
// Through the hooks (or the real routines).
int AuthorityUserLevel();
int AuthorityApprove(CQVData* db, int level, int messageParameter);
int AuthorityCancelDocument(CQVData* db, int level, int messageParameter);
int AuthorityDelete(CQVData* db, int level, int messageParameter);
int AuthorityReprint(CQVData* db, int level, int event, const char* text, int count);
