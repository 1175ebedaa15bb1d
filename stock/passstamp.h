// The pass stamp of a whole-range recalculation: one character (49..206)
// written into CALCPASS of the card lines the run has been through, so a
// transfer's destination card is recalculated once in a run. Outside a run
// the stamp is 32, the blank, and marks nothing: every changed transfer out
// then recalculates its twin's card.
#pragma once

constexpr int kBlankPassStamp = 32;

// Starts a whole-range run with a new stamp, drawn from a clock-seeded
// generator and never the one of the run before. Returns it.
int BeginPassStampRun();
// Starts a run with the given stamp (49..206).
void BeginPassStampRun(int stamp);
// Ends the run: the stamp is 32 again.
void EndPassStampRun();

// The current stamp (32 outside a run) and whether a run is on.
int PassStamp();
bool PassStampRunActive();
