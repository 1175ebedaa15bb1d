// The deletion of a cancelled sales document with everything it left: its
// journal voucher, its VAT register entry, a note's withholding-tax slips
// and its remarks, in one save.
#pragma once

struct CQVData;

// Deletes db's current ARTRN document (already found cancelled and the
// deletion authorised): one ledger save over the voucher, the VAT entry,
// the withholding slips of a debit or credit note, the remarks and the
// record, stamped by user. A voucher that cannot go (posted and protected,
// held by another user) refuses the whole deletion. 1 deleted, 0 nothing
// changed.
int DeleteCancelledArDocument(CQVData* db, const char* user);

// The withholding-tax slips of a note, through the ledger's
// DeleteDocumentWhtSlips: 1, or 0 when one could not be deleted.
int DeleteNoteWhtSlips(CQVData* db, const char* number);
