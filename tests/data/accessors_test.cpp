// The generated table accessors: every table opens through its use accessor
// with its fields and tags, in a form's database object and in the global
// one, and reopens after its close accessor.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "qvtables.h"
#include "support/schema_tables.h"
#include "support/tempdir.h"

namespace {

struct Accessors {
  const char* name;
  DATA4* (*use)(CQVData&);
  void (*close)(CQVData&);
  DATA4* CQVData::*member;
};

#define QV_ACCESSORS(T) {#T, Use##T, Close##T, &CQVData::T##_data},
const Accessors kTables[] = {QV_TABLE_LIST(QV_ACCESSORS)};
#undef QV_ACCESSORS

// The tables the build wrote from the schema, copied so tests may open them
// for writing.
class AccessorsTest : public ::testing::Test {
 protected:

  // Opens every table through its accessor and checks its field and tag
  // records against the engine.
  void openAll(CQVData& db) {
    for (const Accessors& t : kTables) {
      SCOPED_TRACE(t.name);
      DATA4* d = t.use(db);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(db.*t.member, d);
      EXPECT_EQ(t.use(db), d);  // open already: the same handle
      EXPECT_STREQ(d4alias(d), t.name);
      auto** fields = static_cast<FIELD4**>(d->pFld);
      ASSERT_NE(fields, nullptr);
      for (int j = 1; j <= d4numFields(d); ++j) EXPECT_EQ(fields[j - 1], d4fieldJ(d, j));
      auto** tags = static_cast<TAG4**>(d->pTag);
      int n = 0;
      for (TAG4* tag = d4tagNext(d, nullptr); tag; tag = d4tagNext(d, tag)) {
        ASSERT_NE(tags, nullptr);
        EXPECT_EQ(tags[n], tag);
        EXPECT_EQ(std::string(t4alias(tag)), std::string(t.name) + std::to_string(n + 1));
        ++n;
      }
      if (n > 0) {
        EXPECT_EQ(d4tagSelected(d), tags[0]);  // tag 1 selected
      }
      EXPECT_EQ(error4code(&db.cb4), 0);
    }
  }

  qvtest::SchemaTables dir;  // every schema table, the folders pointed at it
};

TEST_F(AccessorsTest, EveryTableOpensInAFormDatabase) {
  ASSERT_EQ(sizeof kTables / sizeof kTables[0], 67u);
  CQVData form;
  ASSERT_EQ(InitFormDatabase(form, this), 0);
  openAll(form);
  CloseFormDatabase(form);
}

TEST_F(AccessorsTest, EveryTableOpensInTheGlobalDatabaseAndReopensAfterClose) {
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  openAll(qv);
  for (const Accessors& t : kTables) {
    SCOPED_TRACE(t.name);
    t.close(qv);
    EXPECT_EQ(code4data(&qv.cb4, t.name), nullptr);
    EXPECT_EQ(qv.*t.member, nullptr);  // no handle left behind to misuse
    t.close(qv);                       // closing a closed table does nothing
    DATA4* d = t.use(qv);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(qv.*t.member, d);
  }
  code4initUndo(&qv.cb4);
}

TEST_F(AccessorsTest, SelectOpensAndChoosesTheTag) {
  CQVData form;
  ASSERT_EQ(InitFormDatabase(form, this), 0);
  DATA4* d = SelectARTRN4(form);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(t4alias(d4tagSelected(d)), "ARTRN4");
  EXPECT_EQ(GetTagARTRN(form)->tag4, d4tagSelected(d));
  EXPECT_EQ(GetFldARTRN(form)->docnum, d4field(d, "DOCNUM"));
  CloseARTRN(form);
  EXPECT_EQ(GetFldARTRN(form), nullptr);
  CloseFormDatabase(form);
}

// Tables without an index have no tag record, except the lot table, whose
// record is there with its one member empty.
TEST_F(AccessorsTest, OnlyTheLotTableHasATagRecordWithoutAnIndex) {
  CQVData form;
  ASSERT_EQ(InitFormDatabase(form, this), 0);
  DATA4* lots = UseSTLOT(form);
  ASSERT_NE(lots, nullptr);
  ASSERT_NE(lots->pTag, nullptr);
  EXPECT_EQ(static_cast<TAG4**>(lots->pTag)[0], nullptr);
  DATA4* info = UseISINFO(form);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->pTag, nullptr);
  CloseFormDatabase(form);
}

TEST_F(AccessorsTest, AnOpenFailureLeavesTheMemberAlone) {
  CQVData form;
  ASSERT_EQ(InitFormDatabase(form, this), 0);
  form.cb4.errOpen = 0;
  std::filesystem::remove(dir.file("ISINFO.DBF"));
  EXPECT_EQ(UseISINFO(form), nullptr);
  EXPECT_EQ(form.ISINFO_data, nullptr);
  EXPECT_NE(error4code(&form.cb4), 0);
  // While the error is pending every open fails, even of a good table.
  EXPECT_EQ(UseARMAS(form), nullptr);
  error4set(&form.cb4, 0);
  EXPECT_NE(UseARMAS(form), nullptr);
  CloseFormDatabase(form);
}

// A table whose index file is damaged does not stay open without its field
// and tag records: once the error is cleared the accessors open nothing and
// hand out nothing to dereference.
TEST_F(AccessorsTest, ADamagedIndexLeavesNoHalfOpenTable) {
  {
    std::ofstream damaged(dir.file("ISRUN.CDX"), std::ios::binary | std::ios::trunc);
    damaged << std::string(1024, '\x5A');
  }
  CQVData form;
  ASSERT_EQ(InitFormDatabase(form, this), 0);
  form.cb4.errOpen = 0;
  EXPECT_EQ(UseISRUN(form), nullptr);
  EXPECT_NE(error4code(&form.cb4), 0);
  EXPECT_EQ(code4data(&form.cb4, "ISRUN"), nullptr);
  error4set(&form.cb4, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(UseISRUN(form), nullptr);
    EXPECT_EQ(SelectISRUN2(form), nullptr);
    EXPECT_EQ(GetFldISRUN(form), nullptr);
    EXPECT_EQ(GetTagISRUN(form), nullptr);
    EXPECT_EQ(code4data(&form.cb4, "ISRUN"), nullptr);
    error4set(&form.cb4, 0);
  }
  // The other tables of the engine are not hurt.
  EXPECT_NE(UseARMAS(form), nullptr);
  CloseFormDatabase(form);
}

}  // namespace
