// The demonstration company's purchasing, saved through the payables' own
// routines (see demo.h): an approved order partly received on a credit
// purchase, a return, a cash purchase, an other expense with tax withheld,
// a payment by cheque, an invoice brought forward and a billing slip.
#pragma once

#include "tools/qvdemo/demo.h"

namespace qvdemo {

bool Purchases(DemoContext& c);

}  // namespace qvdemo
