// The values the deposit-slip print forms ("bkdep.rl", "bkdep.rn") read of
// each cheque on the slip: the item file is the slip's BKTRNIT lines, and
// "c_bqchq(<what>)" gives the cheque's date, customer, drawer name, drawee
// bank or amount, found through the BKTRN clone "BKTRNX".
#pragma once

#include "report/rwtreport.h"

extern const RwtCallback kDepositSlipPrintCallbacks[];
