// The location-group check when the stock-location list closes: either
// every location has a group or none has, and the company's switch that
// splits stock values by location group follows what the list holds.
#pragma once

struct CQVData;

// 1 when the list may close (the framework's own check follows), 0 when it
// stays open: groups on some locations only (84), a question answered
// Cancel, or the company record that could not be locked or written.
int CheckLocationGroupsOnClose(CQVData* db);
// The switch as last read or written here ('Y' on).
bool LocationGroupSwitch();
