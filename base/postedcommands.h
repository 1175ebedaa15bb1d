// Commands a window posted to itself that have not run yet, in the order
// posted. An error shown meanwhile drops a Save the user already asked for
// (F9 typed ahead), so that the error stops it.
#pragma once

constexpr int kPostedSave = 53507;

// Notes a posted command; the ticket asks for it when its turn comes.
long QueuePostedCommand(int command);
// True when the command is still due (it leaves the queue); false when it
// was dropped.
bool TakePostedCommand(long ticket);
// Drops the first waiting command when it is Save; true when one was.
bool DropPendingSave();
