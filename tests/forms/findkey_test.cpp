// Find by key without a window: the search description's words and defaults, the
// last-search texts per kind, and the key made of a typed text.
#include "forms/findkey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Words are split at commas and lose the blanks around them, so "8,1" and " sn1" read like the
// rest. Numbers left off the end read as 0 and texts as "", but the prefix length reads as -1. An
// empty word keeps its place: in "Item code, , 1, 2" the picture is "" and 1 and 2 still reach the
// prefix fields.
TEST(SearchDescription, ReadsItsWordsWithDefaultsForMissingOnes) {
  struct Case {
    const char* description;
    SearchDescription want;
  };
  const Case cases[] = {
      {"IV, ARBIL1, 12, 2, Document No. , @@", {"IV", "ARBIL1", 12, 2, "Document No.", "@@", 0, -1}},
      {"cc, ARMAS1, 10, 1, Customer code, ", {"cc", "ARMAS1", 10, 1, "Customer code", "", 0, -1}},
      {"dt, GLJNL4, 8,1, Date, DD/MM/YY, 1", {"dt", "GLJNL4", 8, 1, "Date", "DD/MM/YY", 1, -1}},
      {" sn1, ISTAB1, 4, 1, Code, !!, 1, 2", {"sn1", "ISTAB1", 4, 1, "Code", "!!", 1, 2}},
      {"nm, ARMAS2", {"nm", "ARMAS2", 0, 0, "", "", 0, -1}},
      {"cc, CODE, 6, 1, Item code, , 1, 2", {"cc", "CODE", 6, 1, "Item code", "", 1, 2}},
  };
  for (const Case& c : cases) {
    const SearchDescription s = ParseSearchDescription(c.description);
    EXPECT_EQ(s.kind, c.want.kind) << c.description;
    EXPECT_EQ(s.tag, c.want.tag) << c.description;
    EXPECT_EQ(s.keyWidth, c.want.keyWidth) << c.description;
    EXPECT_EQ(s.mode, c.want.mode) << c.description;
    EXPECT_EQ(s.caption, c.want.caption) << c.description;
    EXPECT_EQ(s.picture, c.want.picture) << c.description;
    EXPECT_EQ(s.prefixFlag, c.want.prefixFlag) << c.description;
    EXPECT_EQ(s.prefixLength, c.want.prefixLength) << c.description;
  }
}

TEST(LastSearch, KnownKindsStartFilledAndUnknownOnesShareOneText) {
  // The texts persist between calls, so the starting values hold only after a reset.
  ResetLastSearches();
  struct Case {
    const char* kind;
    int width;
    std::string start;
  };
  // A filled text is as long as its width: "IV" and 10 blanks make 12. "BQ" has no row and gets
  // width 54 and an empty text.
  const Case cases[] = {{"IV", 12, "IV" + std::string(10, ' ')}, {"st", 12, "OU" + std::string(10, ' ')},
                        {"VC", 12, "JV" + std::string(10, ' ')}, {"cc", 10, std::string(10, ' ')},
                        {"nm", 30, std::string(30, ' ')},        {"dt", 8, std::string(8, ' ')},
                        {"BQ", 54, ""}};
  for (const Case& c : cases) {
    const LastSearch l = LastSearchOf(c.kind);
    EXPECT_EQ(l.width, c.width) << c.kind;
    EXPECT_EQ(*l.text, c.start) << c.kind;
  }
  EXPECT_EQ(LastSearchOf("SN").picture, "!-99!-999999");
  // Kinds compare exactly: "SN1" is neither "SN" nor "sn1", and shares the
  // text of every kind without a row.
  *LastSearchOf("BQ").text = "typed under BQ";
  EXPECT_EQ(*LastSearchOf("SN1").text, "typed under BQ");
  // These compare pointers, not contents: equal texts in separate storage still pass.
  EXPECT_NE(LastSearchOf("SN1").text, LastSearchOf("sn1").text);
  EXPECT_NE(LastSearchOf("SN1").text, LastSearchOf("SN").text);
  ResetLastSearches();
  EXPECT_EQ(*LastSearchOf("BQ").text, "");
}

TEST(SearchKey, IsCutUpperCasedLaidOutAndTrimmed) {
  struct Case {
    std::string typed;
    int width, mode;
    std::string key;
  };
  // Mode 0 keeps the case, mode 1 raises it, and mode 2 also pads a plain number to seven digits,
  // "iv12" giving "IV0000012"; "IV 0045-1" stays as typed. The last literal is split because
  // "\x95B" would read B as another hex digit.
  const Case cases[] = {
      {"ar01  ", 10, 0, "ar01"},
      {"ar01", 10, 1, "AR01"},
      {"iv12", 12, 2, "IV0000012"},
      {"iv   45", 12, 2, "IV0000045"},
      {"IV 0045-1", 12, 2, "IV 0045-1"},
      {"ABCDEFGHIJ", 8, 1, "ABCDEFGH"},
      {"A\x95" "B", 10, 0, "A\xA0" "B"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeSearchKey(c.typed, c.width, c.mode), c.key) << c.typed;
}

}  // namespace
