// Dates of the engine: CCYYMMDD texts (eight blanks for no date), day
// numbers counted as Julian days (1 Jan 0001 = 1721426), pictures with the
// Thai picture letters, and the process-wide Buddhist-era flag.
#pragma once

// Writes strlen(picture) characters and a NUL to out.
void date4format(const char* date, char* out, const char* picture);
// Writes exactly eight characters to date (no NUL).
void date4init(char* date, const char* text, const char* picture);
long date4long(const char* date);           // 0 blank, -1 invalid
void date4assign(char* date, long day);     // eight characters, no NUL; day <= 0 gives blanks
int date4dow(const char* date);             // 1 Sunday .. 7, 0 invalid
const char* date4cdow(const char* date);    // English day name, "" when invalid
const char* date4cmonth(const char* date);  // English month name, "" when invalid
void date4today(char* date);                // eight characters, no NUL
void date4timeNow(char* time);              // "HH:MM:SS", no NUL
// For every letter of toPicture, the k-th occurrence of that letter takes the
// character of the k-th occurrence of the same letter in fromPicture's layout.
// Writes strlen(toPicture) characters, no NUL; characters that are no letter
// of fromPicture are copied, occurrences the layout lacks become blanks.
void c4encode(char* to, const char* from, const char* toPicture, const char* fromPicture);

void SetBuddhistEra(int on);
int IsBuddhistEra();
