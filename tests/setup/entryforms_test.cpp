// The blank data-entry forms: a code picture as the pattern written on the
// form, and the template of each command.
#include "setup/entryforms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EntryForms, PicturesBecomeWritingPatterns) {
  struct Case {
    const char* picture;
    const char* pattern;
  } cases[] = {
      {"99-999", "..-..."},      // digits become dots, the hyphen stays
      {"9999-99", "....-.."},
      {"!!-999", "..-..."},      // '!' is a mark of its own and still a place to write
      {"XX/99.9", "../...."},  // letters too; the slash and the point stay
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WritingPattern(c.picture), c.pattern) << c.picture;
}

TEST(EntryForms, EachCommandHasItsTemplate) {
  EXPECT_STREQ(EntryFormTemplate(45534), "GLACC_F");
  EXPECT_STREQ(EntryFormTemplate(45538), "STMAS_F");
  EXPECT_STREQ(EntryFormTemplate(45543), "FAMAS_F");
  EXPECT_EQ(EntryFormTemplate(45533), nullptr);
  EXPECT_EQ(EntryFormTemplate(45544), nullptr);
}

}  // namespace
