// Approving sales documents one by one and taking an approval back: the
// approver and the date on the document, written under its lock, with the
// activity log the user's right asks for. A range of them is approved as
// the purchase side's (stock/docapproval.h over TradeApprovalTable).
#pragma once

#include <string>
#include <vector>

struct CQVData;

constexpr int kMsgArNotApprovable = 76;
constexpr int kMsgArRangeInUse = 87;
constexpr int kMsgArRangeApproved = 657;
// The same question the stock documents ask before an unprinted one.
constexpr int kMsgArApproveUnprinted = 8201;

// The series (ISRUN document type and prefix) asks its documents to be
// printed before they are approved (APPROV_MET "1").
bool SeriesApprovesAfterPrinting(CQVData* db, const char* docType, const char* prefix);
constexpr int kLogArApproved = 565;
constexpr int kLogArApprovalToggledOff = 567;
constexpr int kLogArApprovalWithdrawn = 568;

// The current ARTRN document approved (approve: the authorising user and
// today's date when it is not approved yet, blanks when it is: the command
// toggles) or its approval withdrawn (approve false: blanks). rightLevel 2
// logs 565, 567 (toggled off, with the approver and date) or 568. 1
// written, 0 not (the lock refused or a write failed).
int WriteArApproval(CQVData* db, bool approve, int rightLevel);
