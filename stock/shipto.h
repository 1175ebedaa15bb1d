// The ship-to code of an address, checked the same way by the customer
// file and by the order forms of sales and purchases that add addresses.
#pragma once

#include "forms/callbacks.h"

// "varship_chkdup": a code of four blanks is refused; otherwise it goes into
// ARSHIP's SHIPTO and the customer code of the ARSHIP buffer with it must
// not be on file (the record being edited excepted): the duplicate-key
// message, and refused.
int varship_chkdup(CallbackCall& call);
