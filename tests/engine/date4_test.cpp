// The engine's date module: day numbers against the C++ calendar, days of
// the week, picture encoding, formatting and reading with the Buddhist era
// and the Thai picture letters, the two-digit year window.
#include "engine/date4.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr long kUnixEpochDay = 2440588;  // 1 January 1970

// Restores the era flag whatever a test leaves.
class Date4Test : public ::testing::Test {
 protected:
  void SetUp() override { SetBuddhistEra(0); }
  void TearDown() override { SetBuddhistEra(0); }
};

// Eight characters written by fn, with a guard byte that must stay.
template <typename Fn>
std::string EightChars(Fn fn) {
  char buf[10];
  std::memset(buf, '#', sizeof buf);
  fn(buf);
  EXPECT_EQ(buf[8], '#') << "wrote past eight characters";
  return std::string(buf, 8);
}

std::string Assign(long day) {
  return EightChars([&](char* b) { date4assign(b, day); });
}

std::string Init(const char* text, const char* picture) {
  return EightChars([&](char* b) { date4init(b, text, picture); });
}

std::string Format(const char* date, const char* picture) {
  size_t len = std::strlen(picture);
  std::string buf(len + 4, '#');
  date4format(date, buf.data(), picture);
  EXPECT_EQ(buf[len], '\0');
  EXPECT_EQ(buf[len + 1], '#') << "wrote past the picture's length";
  return buf.substr(0, len);
}

// CCYYMMDD of a day number, by the standard library's civil calendar.
std::string CivilText(long day) {
  using namespace std::chrono;
  year_month_day ymd{sys_days{days{day - kUnixEpochDay}}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

TEST_F(Date4Test, DayNumbersOfKnownDates) {
  // Expected values from Python's date.toordinal() + 1721425.
  struct Case {
    const char* date;
    long day;
    int dow;
  } cases[] = {
      {"00010101", 1721426, 2}, {"15821004", 2299150, 2}, {"15821015", 2299161, 6},
      {"18991231", 2415020, 1}, {"19000228", 2415079, 4}, {"19000301", 2415080, 5},
      {"19700101", 2440588, 5}, {"20000101", 2451545, 7}, {"20000229", 2451604, 3},
      {"20000301", 2451605, 4}, {"20240315", 2460385, 6}, {"20991231", 2488069, 5},
      {"99991231", 5373484, 6},
  };
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(date4long(c.date), c.day);
    EXPECT_EQ(Assign(c.day), c.date);
    EXPECT_EQ(date4dow(c.date), c.dow);
    EXPECT_STREQ(date4cdow(c.date), kDays[c.dow - 1]);
  }
}

TEST_F(Date4Test, BlankAndInvalidDates) {
  struct Case {
    const char* date;
    long day;
  } cases[] = {
      {"        ", 0},  {"", 0},          {"20230229", -1}, {"19000229", -1}, {"21000229", -1},
      {"20241301", -1}, {"20240001", -1}, {"20240100", -1}, {"20240230", -1}, {"20240431", -1},
      {"00000101", -1}, {"2024031a", -1}, {"2024 315", -1}, {" 2024031", -1}, {"20240229", 2460370},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.date + "'");
    EXPECT_EQ(date4long(c.date), c.day);
    if (c.day <= 0) {
      EXPECT_EQ(date4dow(c.date), 0);
      EXPECT_STREQ(date4cdow(c.date), "");
      EXPECT_STREQ(date4cmonth(c.date), "");
    }
  }
  EXPECT_EQ(Assign(0), "        ");
  EXPECT_EQ(Assign(-5), "        ");
  EXPECT_EQ(Assign(1721425), "        ");  // the day before 1 January 0001
  EXPECT_EQ(Assign(5373485), "        ");  // the day after 31 December 9999
}

TEST_F(Date4Test, DayNumbersAgreeWithTheCivilCalendar) {
  // Every day from 1890 to 2110 (both turns of the century, 1900 not leap,
  // 2000 leap), then a coarse walk over the whole range of four digits.
  long from = date4long("18900101"), to = date4long("21101231");
  for (long day = from; day <= to; ++day) {
    std::string text = Assign(day);
    ASSERT_EQ(text, CivilText(day)) << day;
    ASSERT_EQ(date4long(text.c_str()), day) << text;
  }
  for (long day = 1721426; day <= 5373484; day += 997) {
    std::string text = Assign(day);
    ASSERT_EQ(text, CivilText(day)) << day;
    ASSERT_EQ(date4long(text.c_str()), day) << text;
  }
}

TEST_F(Date4Test, MonthNames) {
  static const char* const kNames[] = {"January", "February", "March",     "April",
                                       "May",     "June",     "July",      "August",
                                       "September", "October", "November", "December"};
  char date[9] = "20240115";
  for (int m = 1; m <= 12; ++m) {
    date[4] = static_cast<char>('0' + m / 10);
    date[5] = static_cast<char>('0' + m % 10);
    EXPECT_STREQ(date4cmonth(date), kNames[m - 1]);
  }
}

TEST_F(Date4Test, TodayAndTimeFollowTheLocalClock) {
  auto local_text = [](const char* fmt) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf);
  };
  std::string before = local_text("%Y%m%d");
  std::string today = EightChars([](char* b) { date4today(b); });
  std::string after = local_text("%Y%m%d");
  EXPECT_TRUE(today == before || today == after) << today;

  std::string time = EightChars([](char* b) { date4timeNow(b); });
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  int h = std::stoi(time.substr(0, 2)), m = std::stoi(time.substr(3, 2)),
      s = std::stoi(time.substr(6, 2));
  EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 61) << time;
}

TEST_F(Date4Test, EncodesByPicture) {
  struct Case {
    const char* toPicture;
    const char* expected;
  } cases[] = {
      {"DD/MM/YY", "15/03/24"},
      {"CCYY-MM-DD", "2024-03-15"},
      {"MM/DD/CCYY", "03/15/2024"},
      {"YYYY", "2024"},          // four Y without C are the whole year
      {"DD.MM.YYYY", "15.03.2024"},
      {"DDD", "15 "},            // a third D has nothing to take
      {"yy-DD", "yy-15"},        // letters are matched as they are written
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toPicture);
    size_t len = std::strlen(c.toPicture);
    std::string out(len + 1, '#');
    c4encode(out.data(), "20240315", c.toPicture, "CCYYMMDD");
    EXPECT_EQ(out.substr(0, len), c.expected);
    EXPECT_EQ(out[len], '#');
  }
  // Any layout, not only dates.
  char out[4];
  c4encode(out, "ABC", "CBA", "ABC");
  EXPECT_EQ(std::string(out, 3), "CBA");
}

TEST_F(Date4Test, FormatsByPicture) {
  struct Case {
    int era;
    const char* date;
    const char* picture;
    const char* expected;
  } cases[] = {
      {0, "20240315", "DD/MM/YY", "15/03/24"},
      {1, "20240315", "DD/MM/YY", "15/03/67"},
      {1, "20240315", "DD/MM/CCYY", "15/03/2567"},
      {0, "20240315", "DD/MM/CCYY", "15/03/2024"},
      {1, "20240315", "dd/mm/ccyy", "15/03/2567"},
      {1, "20240315", "DD/MM/YYYY", "15/03/2567"},
      {0, "20240315", "CCYYMMDD", "20240315"},
      {0, "20240315", "MMM DD, CCYY", "Mar 15, 2024"},
      {0, "20240915", "MMMMMMMMM", "September"},
      {0, "20240515", "MMMMMMMMM", "May      "},
      {0, "20240915", "MMMMMMMMMMMM", "September   "},
      {0, "20240915", "MMMM", "Sept"},
      {0, "20241315", "MMM", "Dec"},  // months past 12 show December
      {0, "20240015", "MMM", "Jan"},  // and below 1 January
      {0, "        ", "DD/MM/YY", "  /  /  "},
      {1, "        ", "DD/MM/CCYY", "  /  /    "},
      {0, "        ", "DD MMM CCYY", "           "},
      {0, "20240315", "at dd.mm", "AT 15.03"},  // the picture is upper-cased first
      // The Thai picture letters wo waen, do dek and po pla ("วว/ดด/ปป").
      {1, "20240315", "\xC7\xC7/\xB4\xB4/\xBB\xBB", "15/03/67"},
      {0, "20240315", "\xC7\xC7/\xB4\xB4/\xBB\xBB", "15/03/24"},
      {1, "19000101", "DD/MM/CCYY", "01/01/2443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.picture + " era " + std::to_string(c.era));
    SetBuddhistEra(c.era);
    EXPECT_EQ(Format(c.date, c.picture), c.expected);
  }
}

TEST_F(Date4Test, ReadsByPicture) {
  struct Case {
    int era;
    const char* text;
    const char* picture;
    const char* expected;
  } cases[] = {
      {1, "15/03/2567", "DD/MM/CCYY", "20240315"},
      {0, "15/03/2024", "DD/MM/CCYY", "20240315"},
      {1, "15/03/67", "DD/MM/YY", "20240315"},
      {0, "15/03/67", "DD/MM/YY", "20240315"},
      // The two-digit window, whatever the era.
      {0, "15/03/00", "DD/MM/YY", "20000315"},
      {0, "15/03/25", "DD/MM/YY", "20250315"},
      {1, "15/03/25", "DD/MM/YY", "20250315"},
      {0, "15/03/26", "DD/MM/YY", "19830315"},
      {0, "15/03/74", "DD/MM/YY", "20310315"},
      {0, "15/03/75", "DD/MM/YY", "19750315"},
      {0, "15/03/80", "DD/MM/YY", "19800315"},
      {0, "15/03/99", "DD/MM/YY", "19990315"},
      {1, "15/03/2567", "DD/MM/YYYY", "20240315"},  // four Y read as CCYY
      {1, "15/03/0100", "DD/MM/CCYY", "00000315"},  // no year before 1
      {0, "15/03/67", "\xC7\xC7/\xB4\xB4/\xBB\xBB", "20240315"},
      {1, "15/03/67", "\xC7\xC7/\xB4\xB4/\xBB\xBB", "20240315"},
      {0, "15-Mar-24", "DD-MMM-YY", "20240315"},
      {0, "15-mar-24", "dd-mmm-yy", "20240315"},
      {0, "15-SEP-24", "DD-MMM-YY", "20240915"},
      {0, "15-Ju -24", "DD-MMM-YY", "20240615"},  // the first name that fits
      {0, "15-Xyz-24", "DD-MMM-YY", "20240015"},
      {0, "03/24", "MM/YY", "20240301"},            // no D: the first
      {0, "15/03", "DD/MM", "20010315"},            // no Y: "01" in the window
      {0, "15/03", "DD/MM/YY", "20000315"},
      {0, "31/02/24", "DD/MM/YY", "20240231"},      // not checked
      {0, " 5/ 3/24", "DD/MM/YY", "20240305"},      // blanks become zeros
      {0, "15032024", "DDMMCCYY", "20240315"},
      // Nothing under the picture letters.
      {0, "", "DD/MM/YY", "        "},
      {0, "  /  /  ", "DD/MM/YY", "        "},
      {1, "  /  /    ", "DD/MM/CCYY", "        "},
      {0, "15/03/24", "", "        "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.picture + " era " + std::to_string(c.era));
    SetBuddhistEra(c.era);
    EXPECT_EQ(Init(c.text, c.picture), c.expected);
  }
}

TEST_F(Date4Test, FormatAndReadRoundTripInBothEras) {
  // Two-digit years come back within the window: 1975-2025 as Christian
  // years, 1983-2031 as Buddhist ones (2526-2574); four digits always.
  struct Case {
    int era;
    const char* from;
    const char* to;
  } cases[] = {{0, "19750101", "20251231"}, {1, "19830101", "20311231"}};
  for (const Case& c : cases) {
    SetBuddhistEra(c.era);
    for (long day = date4long(c.from); day <= date4long(c.to); day += 5) {
      std::string date = Assign(day);
      std::string shown = Format(date.c_str(), "DD/MM/YY");
      ASSERT_EQ(Init(shown.c_str(), "DD/MM/YY"), date) << shown << " era " << c.era;
    }
    for (long day = date4long("00010101"); day <= date4long("99991231"); day += 331) {
      std::string date = Assign(day);
      if (c.era && date > "94561231") continue;  // Buddhist years past 9999
      std::string shown = Format(date.c_str(), "DD/MM/CCYY");
      ASSERT_EQ(Init(shown.c_str(), "DD/MM/CCYY"), date) << shown << " era " << c.era;
    }
  }
}

TEST_F(Date4Test, EraFlagIsNormalised) {
  EXPECT_EQ(IsBuddhistEra(), 0);
  SetBuddhistEra(5);
  EXPECT_EQ(IsBuddhistEra(), 1);
  SetBuddhistEra(0);
  EXPECT_EQ(IsBuddhistEra(), 0);
}

}  // namespace
