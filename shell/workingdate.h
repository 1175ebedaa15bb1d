// Whether a working date was accepted in this run of the program: until
// then a date outside the periods also shows message 71.
#pragma once

bool WorkingDateAcceptedOnce();
// false: a new run, for tests.
void MarkWorkingDateAccepted(bool accepted = true);
