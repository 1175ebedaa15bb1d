// The record work a customer file and a supplier file share: a new partner
// saved with its balance record under an automatic code, an edited partner
// whose opening balance moves its balance, the check of a new code for a
// code change, and the remark lines following a completed code change.
#pragma once

#include <string>

struct CQVData;
struct CallbackCall;
struct DATA4;
struct FIELD4;

struct PartyFileRecords {
  DATA4* master = nullptr;
  FIELD4 *code = nullptr, *balance = nullptr, *account = nullptr;
  FIELD4 *userid = nullptr, *chgdat = nullptr, *creby = nullptr, *credat = nullptr;
  const char* codeTag = nullptr;
  DATA4* balances = nullptr;
  FIELD4 *balanceCode = nullptr, *opening = nullptr;
  const char* balanceTag = nullptr;
  int (*nextCode)(CQVData*, char*) = nullptr;  // the running-number set-up's next code
};

constexpr int kPartyCodeWidth = 10;
constexpr int kMsgPartyCodeExists = 4;

// Adds the partner in the master buffer with the opening balance typed into
// the balance buffer: a code of prefix + "**NEW** " takes the next code,
// passing over codes on file; an account of nothing but the picture's
// literals is blanked; a code on file is refused (message 4). The partner
// and, unless one is on file, its balance record go in one save, the
// balance set to the opening balance. 1 added, -1 refused or not written
// (the typed buffer is kept).
int SaveNewParty(CQVData* db, const PartyFileRecords& r);

// Writes the edited partner: an opening balance (in the balance buffer)
// changed from storedOpening at two decimals moves the balance by the
// difference, and both records go in one save. 1 written, -1 not.
int SaveEditedParty(const PartyFileRecords& r, double storedOpening, const char* user);

// A new code for a code change: blank, or on file on tag (message 4 with
// the code), is refused; master is not moved.
int NewPartyCodeCheck(CallbackCall& call, DATA4* master, const char* tag);

// The remark lines (ARTRNRM, key = code padded to 12) of oldCode take
// newCode, in one save. 1, or -1 when that failed.
int RenamePartyRemarks(CQVData* db, const std::string& oldCode, const std::string& newCode);

constexpr int kMsgPartyTaxIdInvalid = 4314;  // code, tax ID
constexpr int kMsgPartyTaxIdMissing = 4316;  // code

// The customer or supplier of a VAT document dated 1 January 2014 or later
// needs a valid tax ID (the company's VAT rate at least 0.01, VAT type above
// '0'). 1 accepted; 0 with 4316 (blank, unless the company allows that) or
// 4314.
int CheckDocumentPartyTaxId(const char* partyCode, const char* taxId, char vatType, const char* docDate);
