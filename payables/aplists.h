// The select lists of a purchase document's reference fields: the
// supplier's open deposits (APADVSL), the receiving documents (APRCVSL,
// credit purchases only) and the supplier's purchase orders (POPRSL). Each
// puts back the table's place, buffer and tag; 1 when one was chosen.
#pragma once

#include "forms/callbacks.h"

int apadvsl(CallbackCall& call);
int aprcvsl(CallbackCall& call);
int poprsl(CallbackCall& call);
