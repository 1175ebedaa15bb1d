// The Thai test print on a fake print queue: the test text through the
// printer's own code table; every code table in turn, sections (11) to (22)
// and (40) to (43) each translated by its own table; a missing test text
// said with its path and the job closed.
#include "setup/printertest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/company_fixture.h"
#include "report/rwtprinter.h"
#include "report/rwtprnsetup.h"

namespace {

struct Queue {
  std::string title, bytes;
  int jobs = 0;
  bool finished = false;
};
Queue* g_queue = nullptr;

class ThaiTestPrint : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    qvtest::CompanyFixture::SetUp();
    std::ofstream(program + "/THAI/IS.TXT", std::ios::app) << "313\tCannot open %s.\n";
    g_queue = &queue;
    SpoolerHooks h;
    h.defaultQueue = [] { return std::string("dotmatrix"); };
    h.queues = [] { return std::vector<std::string>{"dotmatrix"}; };
    h.start = [](const std::string&, const std::string& title, std::string*) {
      ++g_queue->jobs;
      g_queue->title = title;
      return true;
    };
    h.write = [](const char* b, size_t n) {
      g_queue->bytes.append(b, n);
      return true;
    };
    h.finish = [](std::string*) {
      g_queue->finished = true;
      return true;
    };
    h.runProgram = [](const std::vector<std::string>&) { return 0; };
    SetSpoolerHooks(h);
    ResetPrinterSelection();
    ResetPrinterCodeTable();
    ParsePrinterInitCodes("");
    // The printer's own table turns 'A' into 'p'; table n turns it into the
    // character n + 100 (distinct for every section).
    writeTable("EP", 'p');
    for (int n : kTestCodeTables) writeTable(std::to_string(n).substr(0, 2) + "X__", static_cast<char>(n + 100));
    appendRecord(program + "/SECURE/SCPRN.DBF", {{"PRNNUM", "1"}, {"PRNNAM", "dotmatrix"}, {"THICOD", "EP"}});
    SelectReportPrinter("1", false);
  }
  void TearDown() override {
    ResetPrinterSelection();
    ResetPrinterCodeTable();
    SetSpoolerHooks({});
    g_queue = nullptr;
    qvtest::CompanyFixture::TearDown();
  }
  // TAC<suffix>.TBL for tables 11..: "TAC" + two digits + "X__"; the
  // printer's own "TAC11X" + its Thai code.
  void writeTable(const std::string& suffix, char forA) {
    std::string bytes(257, '\0');
    for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i);
    bytes['A'] = forA;
    bytes[256] = 0x3F;
    const std::string name = suffix.size() == 2 ? "TAC11X" + suffix : "TAC" + suffix;
    std::ofstream(program + "/THAI/" + name + ".TBL", std::ios::binary) << bytes;
  }
  void writeTestText(const std::string& text) { std::ofstream(program + "/THAI/TEST.DOC", std::ios::binary) << text; }

  Queue queue;
};

TEST_F(ThaiTestPrint, TheTestTextGoesThroughThePrintersOwnTable) {
  writeTestText("AB\nA\n");
  EXPECT_EQ(PrintThaiTest(false), 0);
  EXPECT_EQ(queue.title, "Print test Thai's codes");
  EXPECT_TRUE(queue.finished);
  EXPECT_NE(queue.bytes.find("pB"), std::string::npos) << queue.bytes;
  EXPECT_EQ(queue.bytes.find('A'), std::string::npos);
  EXPECT_EQ(queue.bytes.back(), '\f');
}

TEST_F(ThaiTestPrint, EveryCodeTablePrintsItsOwnHeadedSectionInOrder) {
  writeTestText("A\n");
  EXPECT_EQ(PrintThaiTest(true), 0);
  size_t at = 0;
  for (int n : kTestCodeTables) {
    SCOPED_TRACE(n);
    const std::string head = "(" + std::to_string(n) + ")";
    const size_t found = queue.bytes.find(head, at);
    ASSERT_NE(found, std::string::npos);
    // The section's text, translated by the section's own table.
    const size_t text = queue.bytes.find(static_cast<char>(n + 100), found + head.size());
    ASSERT_NE(text, std::string::npos);
    at = text;
  }
  size_t sections = 0;
  for (size_t p = queue.bytes.find("\n("); p != std::string::npos; p = queue.bytes.find("\n(", p + 1)) ++sections;
  EXPECT_EQ(sections, 16u);
  EXPECT_EQ(queue.bytes.back(), '\f');
}

TEST_F(ThaiTestPrint, AMissingTestTextIsSaidWithItsPathAndTheJobEnds) {
  EXPECT_EQ(PrintThaiTest(false), -2);
  ASSERT_FALSE(messages.boxes.empty());
  EXPECT_EQ(messages.boxes.back().number, kMsgCannotOpen);
  EXPECT_NE(messages.boxes.back().text.find("TEST.DOC"), std::string::npos);
  EXPECT_TRUE(queue.finished);
  EXPECT_FALSE(SpoolerConnectionOpen());
}

}  // namespace
