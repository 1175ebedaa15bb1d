// The select list of journal templates (lookup "GLTPLSL"), for the journal
// books' template field and the journal-voucher form.
#pragma once

#include "forms/callbacks.h"

// 1 when a template was chosen; its code is then in the field's text.
int gltplsl(CallbackCall& call);

// The set-up's callbacks other modules' screens name: "gltplsl",
// "v_fiscal" and "v_pdate".
extern const CallbackEntry kSetupCallbacks[];
