// Billing slips of the payables: the open documents of one supplier billed
// together, held on APBIL; a document belongs to a slip through its billing
// reference (APTRN BILREF: the slip's number, or "~" while on none). The
// rules work on the current APBIL and APTRN records of a table set, without
// a window; each change is one save.
#pragma once

#include <string>
#include <vector>

struct CQVData;

constexpr int kMsgSlipNoDocuments = 4028;
constexpr int kMsgSlipEmptySupplier = 4006;
constexpr int kMsgSlipChangeSupplier = 4308;
constexpr int kMsgSlipAskCancel = 617;
constexpr int kMsgSlipDocumentsSkipped = 9860;

// Whether the current APTRN document, not deleted, may go on a slip
// (IsBillableTradeDocument), as the pick list's record filter (30 keep, 40
// skip); data is the table set.
int BillableFilter(void* data);

// The open amount of the current document as it counts on a slip: added
// for credit purchases and credit notes, taken off for every other kind.
double SlipShare(CQVData* db);
// The total of the documents on slip (12), at 2 decimals.
double SlipTotal(CQVData* db, const std::string& slip);

// The documents (APTRN record numbers) put on the current slip: each read
// again under its lock and taken only while it is on no slip; the slip's
// total worked out again, stamped and written, all in one save. skipped
// names the documents another slip took meanwhile. 1, or 0 with nothing
// changed.
int PickSlipDocuments(CQVData* db, const std::vector<long>& records, std::vector<std::string>* skipped);
// The current document off the current slip: its reference "~", the slip's
// total again, both written in one save. 1, or 0.
int RemoveSlipDocument(CQVData* db);
// The current slip cancelled: every document on it freed and the slip 'C',
// in one save; a document that cannot be locked changes nothing. right 2
// logs the cancellation. 1, or 0.
int CancelSlip(CQVData* db, int right);

// The supplier typed on a slip (mode 1 adding, 2 editing; before: the
// supplier when the edit began; hasDocuments: the slip holds some). A
// supplier without a billable document warns 4028: refused on a new slip,
// on an empty saved one too (4006), asked (4308) on one with documents.
// 1 accepted, 0 refused.
int CheckSlipSupplier(CQVData* db, int mode, const std::string& before, const std::string& supplier,
                      bool hasDocuments);
