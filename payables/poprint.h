// The purchase-order templates' callbacks: "TAXID" (the billing supplier's
// tax ID, "***" for a billing code no longer on file) and "SeekSup". They
// read the report's own table set.
#pragma once

#include "report/rwtreport.h"

extern const RwtCallback kPoPrintCallbacks[];
