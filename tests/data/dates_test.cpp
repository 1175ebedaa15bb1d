// The program's own date texts: name tables, pictures with Thai and English
// names, the long date, the Buddhist year and month bounds.
#include "data/dates.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "engine/date4.h"

namespace {

// UTF-8 text from code page 874 bytes, by the C library's converter, so the
// byte escapes of the tables are checked against the names as written.
std::string Utf8FromCp874(const std::string& in) {
  // iconv_open takes the target first and the source second; swapping them would convert the wrong
  // way.
  iconv_t cd = iconv_open("UTF-8", "CP874");
  // Failures come back as readable text, so they appear in the failed comparison instead of
  // passing as an empty name.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no CP874 converter>";
  // A Thai letter is one byte in code page 874 and three in UTF-8, so four bytes for each input
  // byte always suffice.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<not CP874>";
  // dst_left is the unused space. One Latin letter starts with 8 bytes and leaves 7, so the result
  // is cut to 1.
  out.resize(out.size() - dst_left);
  return out;
}

std::string Cp874(const std::string& utf8) {
  iconv_t cd = iconv_open("CP874", "UTF-8");
  // Going this way the text cannot grow, since each character takes at least one byte in UTF-8 and
  // one in the code page.
  std::string out(utf8.size() + 4, '\0');
  char* src = const_cast<char*>(utf8.data());
  size_t src_left = utf8.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

class DatesTest : public ::testing::Test {
 protected:
  // The era is a program-wide setting, so it is reset on both sides: before, in case something
  // else left it on, and after, for the tests that follow.
  void SetUp() override { SetBuddhistEra(0); }
  void TearDown() override { SetBuddhistEra(0); }
};

TEST_F(DatesTest, NameTablesHoldTheThaiNames) {
  const char* const months[12][2] = {
      {"มกราคม", "ม.ค."},   {"กุมภาพันธ์", "ก.พ."}, {"มีนาคม", "มี.ค."},   {"เมษายน", "เม.ย."},
      {"พฤษภาคม", "พ.ค."},  {"มิถุนายน", "มิ.ย."},   {"กรกฎาคม", "ก.ค."},   {"สิงหาคม", "ส.ค."},
      {"กันยายน", "ก.ย."},  {"ตุลาคม", "ต.ค."},      {"พฤศจิกายน", "พ.ย."}, {"ธันวาคม", "ธ.ค."},
  };
  // The week starts with Sunday at index 0. The failure text prints d + 1, so Sunday is reported
  // as day 1.
  const char* const days[7][3] = {
      {"อาทิตย์", "อา.", "Sunday"}, {"จันทร์", "จ.", "Monday"},   {"อังคาร", "อ.", "Tuesday"},
      {"พุธ", "พ.", "Wednesday"},   {"พฤหัส", "พฤ.", "Thursday"}, {"ศุกร์", "ศ.", "Friday"},
      {"เสาร์", "ส.", "Saturday"},
  };
  for (int m = 0; m < 12; ++m) {
    EXPECT_EQ(Utf8FromCp874(kThaiMonthNames[m]), months[m][0]) << m + 1;
    EXPECT_EQ(Utf8FromCp874(kThaiMonthAbbrevs[m]), months[m][1]) << m + 1;
  }
  for (int d = 0; d < 7; ++d) {
    EXPECT_EQ(Utf8FromCp874(kThaiDayNames[d]), days[d][0]) << d + 1;
    EXPECT_EQ(Utf8FromCp874(kThaiDayAbbrevs[d]), days[d][1]) << d + 1;
    EXPECT_STREQ(kEnglishDayNames[d], days[d][2]);
  }
  EXPECT_STREQ(kEnglishMonthNames[0], "January");
  EXPECT_STREQ(kEnglishMonthNames[11], "December");
}

TEST_F(DatesTest, FormatsByPicture) {
  // 20240305 is a Tuesday. Pictures and results in UTF-8 here, cp874 inside.
  struct Case {
    int era;
    const char* date;
    const char* picture;
    const char* expected;
  } cases[] = {
      {1, "20240305", "วว ดดดด ปปปป", "05 มีนาคม 2567"},
      {0, "20240305", "วว ดดดด ปปปป", "05 มีนาคม 2024"},
      {1, "20240305", "D MMM YYYY", "5 Mar 2024"},  // ends with YY: no era
      {1, "20240305", "DD/MM/yy", "05/03/24"},
      {1, "20240305", "DD/MM/ปป", "05/03/67"},
      {1, "20240305", "YYYY.", "2567."},             // ends with another character
      {0, "20240305", "D/M/YYYY", "5/3/2024"},
      {0, "20241115", "D/M/YYYY", "15/11/2024"},
      {0, "20240305", "DDD DD MMMM", "Tue 05 March"},
      {0, "20240305", "dddd", "Tuesday"},
      {0, "20240305", "DDDDDD", "Tuesday"},
      {0, "20240305", "ววว", "อ."},
      {0, "20240305", "วววว", "อังคาร"},
      {0, "20240305", "Dว", "05"},                   // one mixed run of two
      {0, "20240305", "วD", "05"},
      {0, "20240305", "ดดด", "มี.ค."},
      {0, "20240305", "Mด", "03"},
      {0, "20240305", "ดMMM", "มีนาคม"},             // Thai first: Thai name
      {0, "20240305", "Y", "*"},
      {0, "20240305", "YYY", "***"},
      {0, "20240305", "YYYYYY", "002024"},
      {1, "20240305", "ปปปปปป", "002567"},
      {0, "20240305", "[C] X", "[C] X"},             // no C here
      {0, "        ", "DD/MM/YYYY", ""},
      {0, "20240305", "MMMM MMMM MMMM MMMM MMMM", "March March March March March"},
      {0, "20240905", "MMMMM MMMMM MMMMM MMMMM MMMMM", "September September September September"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.picture + " era " + std::to_string(c.era));
    SetBuddhistEra(c.era);
    char out[64];
    // The filler shows whether FormatDate ends its text itself, also for the blank date, where the
    // result must be empty.
    std::memset(out, '#', sizeof out);
    FormatDate(c.date, out, Cp874(c.picture).c_str());
    EXPECT_EQ(Utf8FromCp874(out), c.expected);
    // Callers can rely on 39 characters and a terminator. Four times "September" with three blanks
    // is 39, so the fifth name is dropped whole; five times "March" is 29 and fits.
    EXPECT_LT(std::strlen(out), 40u);
  }
}

TEST_F(DatesTest, LongDate) {
  char out[64];
  SetBuddhistEra(1);
  // The Thai form joins its parts with byte A0, the no-break space, and the English form with
  // plain blanks. The literal is split before 2567 because a hex escape would otherwise take the
  // digits as part of itself.
  EXPECT_EQ(std::string(FormatLongDate("20240305", out)),
            "5\xA0" + Cp874("มีนาคม") + "\xA0" "2567");
  EXPECT_EQ(FormatLongDate("20240305", out), out);
  SetBuddhistEra(0);
  EXPECT_STREQ(FormatLongDate("20240305", out), "5 March 2024");
  EXPECT_STREQ(FormatLongDate("20241231", out), "31 December 2024");

  std::strcpy(out, "untouched");
  // For a blank date the result is a text of one blank that does not lie in the caller's buffer.
  // Callers must use the returned pointer, as out still holds its old content.
  EXPECT_STREQ(FormatLongDate("        ", out), " ");
  EXPECT_STREQ(out, "untouched");
}

TEST_F(DatesTest, MonthNamesAndBuddhistYear) {
  EXPECT_EQ(Utf8FromCp874(GetThaiMonthName("20240305")), "มีนาคม");
  EXPECT_EQ(Utf8FromCp874(GetThaiMonthAbbrev("20241205")), "ธ.ค.");
  // Month 13 and a blank date give an empty string, not null, so the result can be printed without
  // a check.
  EXPECT_STREQ(GetThaiMonthName("20241305"), "");
  EXPECT_STREQ(GetThaiMonthAbbrev("        "), "");
  EXPECT_EQ(GetBuddhistYear("20240305"), 2567);
  EXPECT_EQ(GetBuddhistYear("19000101"), 2443);
}

TEST_F(DatesTest, MonthBounds) {
  // The first six characters decide and a day after them is ignored, as in "20240315". The
  // February cases cover the century rule: 1900 has 28 days, 2000 has 29.
  struct Case {
    const char* month;
    const char* first;
    const char* last;
  } cases[] = {
      {"202402", "20240201", "20240229"}, {"190002", "19000201", "19000228"},
      {"200002", "20000201", "20000229"}, {"202302", "20230201", "20230228"},
      {"202401", "20240101", "20240131"}, {"202404", "20240401", "20240430"},
      {"202412", "20241201", "20241231"}, {"20240315", "20240301", "20240331"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    char first[16] = "unset", last[16] = "unset";
    GetMonthBounds(c.month, first, last);
    EXPECT_STREQ(first, c.first);
    EXPECT_STREQ(last, c.last);
  }
  // A month outside 1 to 12 or a text that is too short leaves both buffers as they were, so
  // callers have to set them beforehand if they want to notice it.
  for (const char* bad : {"202413", "202400", "2024", ""}) {
    SCOPED_TRACE(bad);
    char first[16] = "unset", last[16] = "unset";
    GetMonthBounds(bad, first, last);
    EXPECT_STREQ(first, "unset");
    EXPECT_STREQ(last, "unset");
  }
}

}  // namespace
