// "v_postmsg": the validator a parameter screen gives a field whose value
// other fields show (a code and its name): the value is accepted and the
// form shows its record again once the field is left.
#pragma once

#include "forms/callbacks.h"

int v_postmsg(CallbackCall& call);

// v_postmsg, for the global screen table.
extern const CallbackEntry kPostMessageCallbacks[];
