// The stock item added or changed from another form's item list: the
// record work after its sub-screen, without a window.
#pragma once

struct CQVData;
struct DATA4;

constexpr int kMsgLocationNotAppended = 2113;  // item code, location
constexpr const char* kQuickAddLocation = "01  ";

// Saves the item in db's STMAS buffer as a new stock item: type '0'
// whatever was typed, a code on file refused, its location "01  " added
// when missing (2113 when that fails), an alternative code of nothing but
// the item picture's literals blanked, user and creation stamps. Item and
// location in one save. 0 added, -1 refused or not written.
int SaveQuickAddedItem(CQVData* db);

// Writes the changed item in db's STMAS buffer (current record): the
// alternative code blanked as above, user stamp. 0 written, -1 not.
int SaveQuickEditedItem(CQVData* db);

// The record a list's Edit stands on, read again as stored; false when the
// table stands on no record.
bool QuickAddOnRecord(DATA4* d);
// A cancelled sub-screen leaves the record as stored.
void QuickAddReread(DATA4* d);
// Writes (record > 0) or appends the buffer in one save. 0 written, -1 not.
int QuickAddWriteOne(DATA4* d, long record);
