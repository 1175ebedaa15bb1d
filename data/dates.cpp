// The program's own date texts (see dates.h).
#include "data/dates.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/date4.h"

// Entries are found by position, month - 1, so their order is the index. The names are single-byte
// texts written as hex escapes, so their bytes do not depend on the encoding this source is saved
// in.
const char* const kThaiMonthNames[12] = {
    "\xC1\xA1\xC3\xD2\xA4\xC1",                  // มกราคม
    "\xA1\xD8\xC1\xC0\xD2\xBE\xD1\xB9\xB8\xEC",  // กุมภาพันธ์
    "\xC1\xD5\xB9\xD2\xA4\xC1",                  // มีนาคม
    "\xE0\xC1\xC9\xD2\xC2\xB9",                  // เมษายน
    "\xBE\xC4\xC9\xC0\xD2\xA4\xC1",              // พฤษภาคม
    "\xC1\xD4\xB6\xD8\xB9\xD2\xC2\xB9",          // มิถุนายน
    "\xA1\xC3\xA1\xAE\xD2\xA4\xC1",              // กรกฎาคม
    "\xCA\xD4\xA7\xCB\xD2\xA4\xC1",              // สิงหาคม
    "\xA1\xD1\xB9\xC2\xD2\xC2\xB9",              // กันยายน
    "\xB5\xD8\xC5\xD2\xA4\xC1",                  // ตุลาคม
    "\xBE\xC4\xC8\xA8\xD4\xA1\xD2\xC2\xB9",      // พฤศจิกายน
    "\xB8\xD1\xB9\xC7\xD2\xA4\xC1",              // ธันวาคม
};

// A hex escape takes in every hex digit that follows it. The dots and backslashes after each one
// end it here; a digit or a letter A to F placed right behind would change the byte.
const char* const kThaiMonthAbbrevs[12] = {
    "\xC1.\xA4.",      // ม.ค.
    "\xA1.\xBE.",      // ก.พ.
    "\xC1\xD5.\xA4.",  // มี.ค.
    "\xE0\xC1.\xC2.",  // เม.ย.
    "\xBE.\xA4.",      // พ.ค.
    "\xC1\xD4.\xC2.",  // มิ.ย.
    "\xA1.\xA4.",      // ก.ค.
    "\xCA.\xA4.",      // ส.ค.
    "\xA1.\xC2.",      // ก.ย.
    "\xB5.\xA4.",      // ต.ค.
    "\xBE.\xC2.",      // พ.ย.
    "\xB8.\xA4.",      // ธ.ค.
};

const char* const kEnglishMonthNames[12] = {"January", "February", "March",     "April",
                                            "May",     "June",     "July",      "August",
                                            "September", "October", "November", "December"};

// Indexed by date4dow minus 1, so Sunday has to stay first.
const char* const kThaiDayNames[7] = {
    "\xCD\xD2\xB7\xD4\xB5\xC2\xEC",  // อาทิตย์
    "\xA8\xD1\xB9\xB7\xC3\xEC",      // จันทร์
    "\xCD\xD1\xA7\xA4\xD2\xC3",      // อังคาร
    "\xBE\xD8\xB8",                  // พุธ
    "\xBE\xC4\xCB\xD1\xCA",          // พฤหัส
    "\xC8\xD8\xA1\xC3\xEC",          // ศุกร์
    "\xE0\xCA\xD2\xC3\xEC",          // เสาร์
};

const char* const kThaiDayAbbrevs[7] = {
    "\xCD\xD2.",  // อา.
    "\xA8.",      // จ.
    "\xCD.",      // อ.
    "\xBE.",      // พ.
    "\xBE\xC4.",  // พฤ.
    "\xC8.",      // ศ.
    "\xCA.",      // ส.
};

const char* const kEnglishDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};

namespace {

constexpr int kEraOffset = 543;
constexpr unsigned char kThaiDay = 0xC7;    // wo waen
constexpr unsigned char kThaiMonth = 0xB4;  // do dek
constexpr unsigned char kThaiYear = 0xBB;   // po pla
// Counts the terminating NUL, so at most 39 characters of text reach the caller.
constexpr size_t kFormatBuffer = 40;

// The number in n characters the way atoi reads it: leading blanks, then
// digits up to the first other character.
int ReadNumber(const char* p, int n) {
  // Blanks alone give 0, which the callers then treat as a month or day out of range. There is no
  // sign handling, and with at most four characters read the value cannot overflow.
  int i = 0;
  while (i < n && p[i] == ' ') ++i;
  int v = 0;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// A short C text counts as blank-padded to eight characters.
void CopyDate(const char* date, char out[9]) {
  // A null date comes out as eight blanks, so callers need no null check of their own before
  // reading the parts at fixed offsets. Characters past the eighth are ignored.
  int i = 0;
  if (date)
    for (; i < 8 && date[i]; ++i) out[i] = date[i];
  for (; i < 8; ++i) out[i] = ' ';
  out[8] = '\0';
}

// The month comes from unchecked text and can be 0 or 99, so the range test has to come before the
// table is indexed.
const char* MonthEntry(const char* const table[12], int month) {
  return month >= 1 && month <= 12 ? table[month - 1] : "";
}

// Changes ASCII letters only, whatever the locale, so Thai bytes in a picture pass through as they
// are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Where char is signed, the byte 0xC7 is negative and would not equal the constant 199; the cast
// makes them comparable.
bool IsDayLetter(char c) { return Upper(c) == 'D' || static_cast<unsigned char>(c) == kThaiDay; }
bool IsMonthLetter(char c) {
  return Upper(c) == 'M' || static_cast<unsigned char>(c) == kThaiMonth;
}
bool IsYearLetter(char c) { return Upper(c) == 'Y' || static_cast<unsigned char>(c) == kThaiYear; }

// A number for a run of one or two letters: zero-padded only for two.
std::string RunNumber(int value, size_t run) {
  char buf[16];
  std::snprintf(buf, sizeof buf, run == 2 ? "%02d" : "%d", value);
  return buf;
}

// A name for a run of three letters (abbreviation) or more (full name).
std::string RunName(size_t run, bool latin, const char* english, const char* thai_abbrev,
                    const char* thai_full) {
  // The English abbreviation is cut from the full name, "September" giving "Sep". The Thai one has
  // its own table because it is not a prefix of the name.
  if (latin) return run == 3 ? std::string(english).substr(0, 3) : std::string(english);
  return run == 3 ? thai_abbrev : thai_full;
}

// For 2567, a run of 2 gives "67", 4 gives "2567" and 5 gives "02567". A run of 3 is too narrow
// and gives "***" rather than a wrong year.
std::string YearText(int year, size_t run) {
  if (run == 2) year %= 100;
  std::string digits = std::to_string(year);
  if (digits.size() > run) return std::string(run, '*');
  return std::string(run - digits.size(), '0') + digits;
}

}  // namespace

void FormatDate(const char* date, char* out, const char* picture) {
  char d[9];
  // The date is copied before out is touched, so date and out may be the same buffer. The picture
  // is read after that and must not overlap out.
  CopyDate(date, d);
  out[0] = '\0';
  if (std::strcmp(d, "        ") == 0) return;

  int year = ReadNumber(d, 4);
  int month = ReadNumber(d + 4, 2);
  int day = ReadNumber(d + 6, 2);
  size_t pic_len = std::strlen(picture);
  // A picture ending in Latin Y letters always shows the Christian year.
  bool latin_year_end =
      pic_len >= 2 && Upper(picture[pic_len - 1]) == 'Y' && Upper(picture[pic_len - 2]) == 'Y';
  // With the Buddhist era on, 20240305 by "DD/MM/YYYY" gives 05/03/2024, while "YYYY/MM/DD" gives
  // 2567/03/05, as that picture does not end in Latin year letters.
  if (IsBuddhistEra() && !latin_year_end) year += kEraOffset;
  // Zero means no weekday could be found; a day name run then adds nothing, while a day number is
  // still shown.
  int dow = date4dow(d);

  std::string text;
  for (size_t i = 0; i < pic_len;) {
    char c = picture[i];
    // The matcher chosen here both measures the run and tells its kind in the comparisons below.
    // Latin and Thai letters of one kind may share a run; its first letter decides the language.
    bool (*same)(char) = IsDayLetter(c)     ? IsDayLetter
                         : IsMonthLetter(c) ? IsMonthLetter
                         : IsYearLetter(c)  ? IsYearLetter
                                            : nullptr;
    if (!same) {
      text += c;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < pic_len && same(picture[j])) ++j;
    size_t run = j - i;
    bool latin = Upper(c) == 'D' || Upper(c) == 'M';
    if (same == IsDayLetter) {
      if (run <= 2)
        text += RunNumber(day, run);
      else if (dow)
        text += RunName(run, latin, kEnglishDayNames[dow - 1], kThaiDayAbbrevs[dow - 1],
                        kThaiDayNames[dow - 1]);
    } else if (same == IsMonthLetter) {
      // Month 13 is shown as "13" by a short run but leaves a name run empty.
      if (run <= 2)
        text += RunNumber(month, run);
      else if (month >= 1 && month <= 12)
        text += RunName(run, latin, kEnglishMonthNames[month - 1], kThaiMonthAbbrevs[month - 1],
                        kThaiMonthNames[month - 1]);
    } else {
      text += YearText(year, run);
    }
    i = j;
  }
  if (text.size() > kFormatBuffer - 1) text.resize(kFormatBuffer - 1);
  std::memcpy(out, text.c_str(), text.size() + 1);
}

std::string EraDatePicture(std::string picture) {
  // Day and month letters stay Latin, so the names remain English while the year follows the era.
  for (char& c : picture)
    if (c == 'Y' || c == 'y') c = static_cast<char>(kThaiYear);
  return picture;
}

namespace {
// The year and month of "YYYYMM" text, false when it holds anything else.
bool ReadYearMonth(const std::string& text, int* year, int* month) {
  // Requiring exactly six digits keeps blanks, signs and short input out of atoi; callers hand
  // such text back unchanged. The month is not range-checked, so "256913" is accepted.
  if (text.size() != 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *year = std::atoi(text.substr(0, 4).c_str());
  *month = std::atoi(text.substr(4).c_str());
  return true;
}
}  // namespace

std::string EraMonthText(const std::string& month) {
  int year = 0, m = 0;
  if (!IsBuddhistEra() || !ReadYearMonth(month, &year, &m)) return month;
  char out[16];
  std::snprintf(out, sizeof out, "%04d%02d", year + kEraOffset, m);
  return out;
}

std::string MonthOfEraText(const std::string& text) {
  int year = 0, m = 0;
  // Buddhist-era years begin at 2400 in any date the books hold.
  if (!IsBuddhistEra() || !ReadYearMonth(text, &year, &m) || year < 2400) return text;
  char out[16];
  // 256901 becomes 202601, while 202601 was already returned above because its year is under 2400.
  std::snprintf(out, sizeof out, "%04d%02d", year - kEraOffset, m);
  return out;
}

const char* FormatLongDate(const char* date, char* out) {
  if (!date || date[0] == ' ' || date[0] == '\0') return " ";
  char d[9];
  CopyDate(date, d);
  int year = ReadNumber(d, 4);
  int month = ReadNumber(d + 4, 2);
  int day = ReadNumber(d + 6, 2);
  // Nothing limits the length written, so out needs 20 bytes for the longest result: a two-digit
  // day, a ten-byte Thai month, a five-digit year, two separators and the NUL.
  if (IsBuddhistEra())
    std::sprintf(out, "%d\xA0%s\xA0%d", day, MonthEntry(kThaiMonthNames, month),
                 year + kEraOffset);
  else
    std::sprintf(out, "%d %s %d", day, MonthEntry(kEnglishMonthNames, month), year);
  return out;
}

const char* GetThaiMonthName(const char* date) {
  char d[9];
  CopyDate(date, d);
  // The result points into the static table and must not be freed; a null or blank date reads as
  // month 0 and gives "".
  return MonthEntry(kThaiMonthNames, ReadNumber(d + 4, 2));
}

const char* GetThaiMonthAbbrev(const char* date) {
  char d[9];
  CopyDate(date, d);
  return MonthEntry(kThaiMonthAbbrevs, ReadNumber(d + 4, 2));
}

int GetBuddhistYear(const char* date) {
  char d[9];
  CopyDate(date, d);
  // A null or blank date reads as year 0 and gives 543.
  return ReadNumber(d, 4) + kEraOffset;
}

void GetMonthBounds(const char* yyyymm, char* first, char* last) {
  int year = 0, month = 0;
  // Unreadable text leaves both buffers as they were, so a caller cannot tell from a return value
  // that nothing was written.
  if (std::sscanf(yyyymm, "%4d%2d", &year, &month) != 2) return;
  if (month < 1 || month > 12) return;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The rule needs a Christian year: 202402 ends on the 29th, but the same month written 256702
  // would end on the 28th.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days = month == 2 && leap ? 29 : kDays[month - 1];
  std::sprintf(first, "%04d%02d%02d", year, month, 1);
  std::sprintf(last, "%04d%02d%02d", year, month, days);
}
