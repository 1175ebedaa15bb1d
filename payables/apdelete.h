// The deletion of a cancelled purchase document with what it left: its
// journal voucher, its purchase VAT entry, a note's withholding-tax slips
// and its remarks, in one save.
#pragma once

struct CQVData;

// Deletes db's current APTRN document (found cancelled and the deletion
// authorised), stamped by user. The voucher goes as posting type 8 whatever
// the kind. A voucher or entry that cannot go refuses the whole deletion.
// 1 deleted, 0 nothing changed.
int DeleteCancelledApDocument(CQVData* db, const char* user);
