// Commands that change a saved quotation or sales order as a whole:
// approval, cancellation, cancellation of the back-ordered remainder, the
// outstanding quantities worked out again from the stock card, and the
// conversion of a quotation into a sales order. Each works on the current
// OESO record (which the caller has locked and checked the rights for) and
// is one save: the header, every line, the remarks and the back orders
// land together or not at all.
#pragma once

#include <string>

#include "receivables/oedoc.h"

class WriteScope;

constexpr int kMsgNotOpenForApproval = 76;
constexpr int kMsgRangeDocumentBusy = 87;
constexpr int kMsgRangeApprovalDone = 657;
constexpr int kMsgApproveUnprinted = 8101;
constexpr int kMsgAskCancelBackOrder = 615;
constexpr int kMsgAskCancelOeDocument = 617;
constexpr int kMsgPartlyDelivered = 4061;
constexpr int kMsgAskAutoAdjustOrder = 688;
constexpr int kMsgAskAutoAdjustQuote = 694;
constexpr int kMsgOrderBeforeFirstPeriod = 4122;
constexpr int kMsgQuoteBeforeFirstPeriod = 4130;
constexpr int kLogAutoAdjust = 575;
constexpr int kMsgOrderNumberExists = 4113;
constexpr int kMsgQuoteConverted = 4648;
constexpr int kLogApproved = 565;
constexpr int kLogApprovedAgain = 567;
constexpr int kLogApprovalCancelled = 568;

// The authorising user and today's date into the approval fields, the
// header written through save.
int WriteOeApproval(CQVData* db, WriteScope& save);

// Status 'N' or 'M' (76 otherwise); an unprinted document of a type that
// asks first (8101); then locked, logged with right value 2 and approved.
// 1 approved, 0 not.
int ApproveOeDocument(OeDoc& doc, int right, bool askUnprinted);
// The approval taken back (logged with right value 2). 1, or 0.
int CancelOeApproval(OeDoc& doc, int right);

// The numbers (12) and dates (8) of a range approval.
struct OeApprovalRange {
  std::string prefix;
  std::string numberFrom, numberTo;
  std::string dateFrom, dateTo;
};
// Every header of the document's kind and prefix in the range, in date
// order: approved when open and not held by another user (87 for each one
// held, 76 for each one not open). The counts into approved and failed;
// 657 at the end. The form's record and tag are kept.
void ApproveOeRange(OeDoc& doc, const OeApprovalRange& range, bool askUnprinted, int* approved, int* failed);

// The cancellation after its question and rights: a partly delivered
// document asks 4061; declined, only the status becomes 'E'. Otherwise
// every line leaves (numbered "@@@", marked deleted) with its back orders,
// the amounts become zero and the status 'C'. 1 cancelled, 2 declined, 0
// failed (put back).
int CancelOeDocument(OeDoc& doc, int right);
// Every outstanding quantity of a sales order cancelled with the reason
// (2) and date (8): back orders down, the status 'M'. 1, or 0 put back.
int CancelOeBackOrder(OeDoc& doc, const char* reason, const char* date, int right);
// Each line's outstanding quantity = ordered - delivered (the card lines
// that took it) - cancelled; a sales order's back orders follow each
// line's change, so they stay equal to the lines. Logged (575). 1, or 0.
int AutoAdjustBackOrder(OeDoc& doc);

// The quotation on record rec of OESO locked for its conversion: a
// conversion by another user is waited for, then the record is read again;
// one no longer an open quotation (converted meanwhile) is refused (76) and
// let go. 1 locked, 0 not.
int LockQuoteForConversion(CQVData* db, long rec);

// What the conversion prompt decided.
struct QuoteConversion {
  bool keep = false;          // the quotation stays, the order gets copies
  std::string location;       // of the order's lines (4)
  std::string docType;        // running-number series of a new number (2)
};
// The quotation (current OESO record, its buffer already turned into the
// order's header by the prompt) becomes a sales order: numbered (a typed
// number that exists refuses with 4113), its lines with their outstanding
// quantities as ordered ones and their back orders raised, its remarks,
// and a kept quotation's link to the order. quoteRecord: the quotation's
// record. 1 with the order's number (12), or 0 with nothing written.
int ConvertQuoteToOrder(OeDoc& doc, const QuoteConversion& how, long quoteRecord, std::string* orderNumber);
