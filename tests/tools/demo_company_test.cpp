// The demonstration company of a fresh installation opens as the program
// opens a company, with the values the seed gives it.
#include <gtest/gtest.h>

#include <cstring>

#include "base/rounding.h"
#include "data/company.h"
#include "qvtables.h"
#include "support/installation.h"

namespace {

TEST(DemoCompanyTest, OpensWithItsSettings) {
  qvtest::Installation install;
  ASSERT_TRUE(install.ok());
  ResetCompanyValues();
  CQVData db;
  ASSERT_EQ(InitFormDatabase(db, nullptr), 0);
  ASSERT_EQ(OpenCompanyData(&db), 0);
  const CompanyValues& c = Company();
  EXPECT_GT(std::strlen(c.thaiName), 0u);
  EXPECT_TRUE(c.ledgerLink);
  EXPECT_TRUE(IsBuddhistEra());
  EXPECT_EQ(GetCompanyPriceDecimals(), 2);
  EXPECT_STREQ(c.mainLocation, "01  ");
  for (int slot = 0; slot < kJournalBookSlots; ++slot) EXPECT_EQ(std::strlen(c.journalBooks[slot]), 2u) << slot;
  EXPECT_EQ(error4code(&db.cb4), 0);
  CloseFormDatabase(db);
  SetBuddhistEra(0);
}

}  // namespace
