// The engine's date module: day numbers, pictures (with the Thai picture
// letters), the Buddhist-era flag and the local clock.
#include "engine/date4.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int g_buddhist_era = 0;

constexpr int kEraOffset = 543;
constexpr long kFirstDay = 1721426;  // 1 January 0001, Gregorian
constexpr long kLastDay = 5373484;   // 31 December 9999
constexpr unsigned char kThaiDay = 0xC7;    // wo waen
constexpr unsigned char kThaiMonth = 0xB4;  // do dek
constexpr unsigned char kThaiYear = 0xBB;   // po pla

const char* const kMonthNames[12] = {"January", "February", "March",     "April",
                                     "May",     "June",     "July",      "August",
                                     "September", "October", "November", "December"};
const char* const kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};

// Callers hand over eight characters, but a short C text must not make us
// read past its end: it counts as blank-padded.
void CopyDate(const char* date, char out[8]) {
  int i = 0;
  if (date)
    for (; i < 8 && date[i]; ++i) out[i] = date[i];
  for (; i < 8; ++i) out[i] = ' ';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Value of n digits, or -1 when any is not a digit.
int Digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (!IsDigit(p[i])) return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

bool AllBlank(const char* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != ' ') return false;
  return true;
}

void PutDigits(char* p, int n, long v) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

bool IsLeap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(long y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Julian day number of a Gregorian date (the usual integer formula, shifted
// so that the year starts in March and leap days fall at its end).
long DayNumber(long y, int m, int d) {
  long a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

void CivilFromDay(long jdn, long* y, int* m, int* d) {
  long a = jdn + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long e = (4 * c + 3) / 1461;
  long f = c - 1461 * e / 4;
  long g = (5 * f + 2) / 153;
  *d = static_cast<int>(f - (153 * g + 2) / 5 + 1);
  *m = static_cast<int>(g + 3 - 12 * (g / 10));
  *y = 100 * b + e - 4800 + g / 10;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper-cased picture with the Thai picture letters read as D, M and Y.
std::string NormalPicture(const char* picture) {
  std::string p = picture ? picture : "";
  for (char& c : p) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == kThaiDay)
      c = 'D';
    else if (u == kThaiMonth)
      c = 'M';
    else if (u == kThaiYear)
      c = 'Y';
    else
      c = AsciiUpper(c);
  }
  return p;
}

// Whether the picture holds a run of at least three M.
bool HasMonthNameRun(const std::string& p) {
  for (size_t i = 0; i < p.size();) {
    if (p[i] != 'M') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < p.size() && p[j] == 'M') ++j;
    if (j - i >= 3) return true;
    i = j;
  }
  return false;
}

// Without a century in the picture, "YYYY" means the whole year.
void ReadFourYearsAsCentury(std::string& p) {
  if (p.find('C') != std::string::npos) return;
  for (size_t i = 0; i < p.size();) {
    if (p[i] != 'Y') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < p.size() && p[j] == 'Y') ++j;
    if (j - i == 4) p[i] = p[i + 1] = 'C';
    i = j;
  }
}

}  // namespace

void SetBuddhistEra(int on) { g_buddhist_era = on ? 1 : 0; }

int IsBuddhistEra() { return g_buddhist_era; }

long date4long(const char* date) {
  char d[8];
  CopyDate(date, d);
  if (AllBlank(d, 8)) return 0;
  int y = Digits(d, 4), m = Digits(d + 4, 2), day = Digits(d + 6, 2);
  if (y < 1 || m < 1 || m > 12 || day < 1 || day > DaysInMonth(y, m)) return -1;
  return DayNumber(y, m, day);
}

void date4assign(char* date, long day) {
  long y = 0;
  int m = 0, d = 0;
  // Days before year 1 or after 9999 have no eight-digit text; a day far
  // beyond would overflow the calendar arithmetic, so it is never converted.
  if (day >= kFirstDay && day <= kLastDay) CivilFromDay(day, &y, &m, &d);
  if (day < kFirstDay || day > kLastDay || y > 9999) {
    std::memset(date, ' ', 8);
    return;
  }
  PutDigits(date, 4, y);
  PutDigits(date + 4, 2, m);
  PutDigits(date + 6, 2, d);
}

int date4dow(const char* date) {
  long day = date4long(date);
  if (day <= 0) return 0;
  return static_cast<int>((day + 1) % 7) + 1;  // day 0 was a Monday
}

const char* date4cdow(const char* date) {
  int dow = date4dow(date);
  return dow ? kDayNames[dow - 1] : "";
}

const char* date4cmonth(const char* date) {
  char d[8];
  CopyDate(date, d);
  if (date4long(d) <= 0) return "";
  return kMonthNames[Digits(d + 4, 2) - 1];
}

void date4today(char* date) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  PutDigits(date, 4, local.tm_year + 1900);
  PutDigits(date + 4, 2, local.tm_mon + 1);
  PutDigits(date + 6, 2, local.tm_mday);
}

void date4timeNow(char* time) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  PutDigits(time, 2, local.tm_hour);
  time[2] = ':';
  PutDigits(time + 3, 2, local.tm_min);
  time[5] = ':';
  PutDigits(time + 6, 2, local.tm_sec);
}

void c4encode(char* to, const char* from, const char* toPicture, const char* fromPicture) {
  std::string to_pic = toPicture ? toPicture : "";
  std::string from_pic = fromPicture ? fromPicture : "";
  if (from_pic.find('C') != std::string::npos) ReadFourYearsAsCentury(to_pic);
  int seen[256] = {};
  for (size_t i = 0; i < to_pic.size(); ++i) {
    unsigned char letter = static_cast<unsigned char>(to_pic[i]);
    if (from_pic.find(static_cast<char>(letter)) == std::string::npos) {
      to[i] = to_pic[i];
      continue;
    }
    int wanted = seen[letter]++;
    char c = ' ';  // more occurrences than the layout has
    for (size_t j = 0; j < from_pic.size(); ++j)
      if (static_cast<unsigned char>(from_pic[j]) == letter && wanted-- == 0) {
        c = from[j];
        break;
      }
    to[i] = c;
  }
}

void date4format(const char* date, char* out, const char* picture) {
  char d[8];
  CopyDate(date, d);
  if (g_buddhist_era && !AllBlank(d, 4)) {
    int year = Digits(d, 4);
    if (year >= 0) PutDigits(d, 4, (year + kEraOffset) % 10000);
  }
  std::string pic = NormalPicture(picture);
  std::memset(out, ' ', pic.size());
  out[pic.size()] = '\0';
  c4encode(out, d, pic.c_str(), "CCYYMMDD");

  // Runs of three or more M show the month's English name.
  for (size_t i = 0; i < pic.size();) {
    if (pic[i] != 'M') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < pic.size() && pic[j] == 'M') ++j;
    if (j - i >= 3) {
      std::memset(out + i, ' ', j - i);
      if (!AllBlank(d + 4, 2)) {
        int month = Digits(d + 4, 2);
        if (month < 1) month = 1;
        if (month > 12) month = 12;
        const char* name = kMonthNames[month - 1];
        std::memcpy(out + i, name, std::min(std::strlen(name), j - i));
      }
    }
    i = j;
  }
}

void date4init(char* date, const char* text, const char* picture) {
  std::memset(date, ' ', 8);
  std::string pic = NormalPicture(picture);
  ReadFourYearsAsCentury(pic);
  if (!text) text = "";

  // Each part takes at most two characters, in the order met.
  int taken[4] = {};  // century, year, month, day
  bool anything = false;
  for (size_t i = 0; i < pic.size() && text[i]; ++i) {
    int part;
    switch (pic[i]) {
      case 'C': part = 0; break;
      case 'Y': part = 1; break;
      case 'M': part = 2; break;
      case 'D': part = 3; break;
      default: continue;
    }
    if (taken[part] >= 2) continue;
    date[part * 2 + taken[part]++] = text[i];
    // Typed blanks take nothing: an empty "  /  /  " is no date.
    if (text[i] != ' ') anything = true;
  }
  if (!anything) {
    std::memset(date, ' ', 8);
    return;
  }
  bool has_century = pic.find('C') != std::string::npos;
  if (!has_century) std::memcpy(date, "19", 2);
  if (pic.find('Y') == std::string::npos) std::memcpy(date + 2, "01", 2);
  if (pic.find('M') == std::string::npos) std::memcpy(date + 4, "01", 2);
  if (pic.find('D') == std::string::npos) std::memcpy(date + 6, "01", 2);

  if (HasMonthNameRun(pic)) {
    size_t first_m = pic.find('M');
    std::memset(date + 4, ' ', 2);
    std::string name;
    size_t text_len = std::strlen(text);
    for (size_t i = first_m; i < first_m + 3 && i < text_len; ++i) name += text[i];
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (size_t i = 0; i < name.size(); ++i)
      name[i] = i == 0 ? AsciiUpper(name[i])
                       : (name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] + 32)
                                                          : name[i]);
    if (!name.empty())
      for (int m = 0; m < 12; ++m)
        if (std::strncmp(kMonthNames[m], name.c_str(), name.size()) == 0) {
          PutDigits(date + 4, 2, m + 1);
          break;
        }
  }

  for (int i = 0; i < 8; ++i)
    if (date[i] == ' ') date[i] = '0';

  if (!has_century) {
    int yy = Digits(date + 2, 2);
    if (yy >= 0 && yy <= 25)
      std::memcpy(date, "20", 2);
    else if (yy >= 26 && yy <= 74)
      // 25YY of the Buddhist era brought back to the Christian era.
      PutDigits(date, 4, yy + 1957);
    // 75 to 99 keep the "19" set above.
  } else if (g_buddhist_era) {
    int year = Digits(date, 4);
    if (year >= 0) PutDigits(date, 4, year >= kEraOffset ? year - kEraOffset : 0);
  }
}
