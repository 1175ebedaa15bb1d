// The print callbacks of the quotation and sales-order forms: the bill-to
// customer's tax identification and the customer's record for the
// templates oeso.rl and oeqt.rl. They read the report's own table set.
#pragma once

#include "report/rwtreport.h"

// "TAXID" and "SeekCus".
extern const RwtCallback kOePrintCallbacks[];
