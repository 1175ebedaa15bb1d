// The program's own date texts: pictures with Thai and English day and month
// names, the long date, the Buddhist year and the bounds of a month. Dates
// are the engine's CCYYMMDD texts; Thai texts are code page 874 bytes.
#pragma once

#include <string>

// Name tables, January and Sunday first.
extern const char* const kThaiMonthNames[12];
extern const char* const kThaiMonthAbbrevs[12];
extern const char* const kEnglishMonthNames[12];
extern const char* const kThaiDayNames[7];
extern const char* const kThaiDayAbbrevs[7];
extern const char* const kEnglishDayNames[7];

// Formats by a picture of D, M and Y (any case) or the Thai picture letters:
// one or two letters give a number, three an abbreviation, four or more the
// full name; a year run gives the year in that many characters. A blank date
// gives "". out holds at least 40 bytes.
void FormatDate(const char* date, char* out, const char* picture);

// The picture with its Latin year letters turned into the Thai ones, so
// that the year it gives follows the company's era setting (Latin year
// letters at the end of a picture always give the Christian year). Printed
// documents format their dates by it: one era a document.
std::string EraDatePicture(std::string picture);
// A month held as CCYYMM as the company writes it (YYYYMM in its era: 256901
// for January 2026 in a Buddhist-era company), and a month so written back
// as CCYYMM. Blank stays blank; a typed Christian year is taken as it is.
std::string EraMonthText(const std::string& month);
std::string MonthOfEraText(const std::string& text);

// "5 March 2024", or with the Buddhist era the Thai month name and year
// joined by no-break spaces. A date starting with a blank gives the static
// text " " and leaves out untouched.
const char* FormatLongDate(const char* date, char* out);

// Names of the month in characters 5-6 of date; "" for a month outside 1..12.
const char* GetThaiMonthName(const char* date);
const char* GetThaiMonthAbbrev(const char* date);

// The year of date (first four characters) in the Buddhist era.
int GetBuddhistYear(const char* date);

// First and last day of the month "CCYYMM" as CCYYMMDD texts with a NUL
// (nine bytes each); nothing is written for a month outside 1..12.
void GetMonthBounds(const char* yyyymm, char* first, char* last);
