// Printer selection: the set-up record of a code, its code table, type,
// line feeds and program, the destination it prints to, and print jobs
// whose every failure is reported.
#include "report/rwtprnsetup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "data/company_fixture.h"
#include "report/rwtprinter.h"
#include "report/rwtreport.h"

namespace {

// Records what the spooler hooks receive and decides how they answer. The three Ok flags make one
// step of a job fail, and programError is what a printer program returns. jobs counts refused
// starts too, and bytes grows over successive jobs until a test clears it.
struct FakeSpooler {
  std::vector<std::string> queues = {"dotmatrix", "laser"};
  std::string defaultQueue = "laser";
  std::vector<std::vector<std::string>> programs;
  int programError = 0;
  bool startOk = true, writeOk = true, finishOk = true;
  std::string queue, title, bytes;
  bool finished = false;
  int jobs = 0;
};
// The hook functions capture nothing and reach the current test's fake through this pointer, so it
// has to be set before a hook can run and stay set until the hooks are gone.
FakeSpooler* g_fake = nullptr;

SpoolerHooks FakeHooks() {
  SpoolerHooks h;
  h.defaultQueue = [] { return g_fake->defaultQueue; };
  h.queues = [] { return g_fake->queues; };
  h.start = [](const std::string& q, const std::string& t, std::string* error) {
    ++g_fake->jobs;
    g_fake->queue = q;
    g_fake->title = t;
    if (!g_fake->startOk) *error = "lp: not found";
    return g_fake->startOk;
  };
  h.write = [](const char* b, size_t n) {
    g_fake->bytes.append(b, n);
    return g_fake->writeOk;
  };
  h.finish = [](std::string* error) {
    g_fake->finished = true;
    if (!g_fake->finishOk) *error = "lp: Error - The printer or class does not exist.";
    return g_fake->finishOk;
  };
  h.runProgram = [](const std::vector<std::string>& args) {
    g_fake->programs.push_back(args);
    return g_fake->programError;
  };
  return h;
}

// Printer type, font download, line drawing, code table and initial codes outlive a report and a
// test, so both SetUp and TearDown put them back to the same values; a test may then count on type
// 0, line drawing on and no download.
class PrinterSelection : public qvtest::CompanyFixture {
 protected:
  void SetUp() override {
    qvtest::CompanyFixture::SetUp();
    // Appending keeps the messages the file already has. A line is the number, a tab and a printf
    // format, and the tests compare the finished text, so changing a wording here means changing
    // the expected boxes too.
    std::ofstream(program + "/THAI/IS.TXT", std::ios::app)
        << "314\tprogram %s error %d\n2809\tprinter %s not found (%s)\n2811\tNo printer defined.\n"
           "2812\tcannot open printer %s\n2813\tno default printer %s\n2814\tprinting on %s failed: %s\n";
    g_fake = &fake;
    SetSpoolerHooks(FakeHooks());
    ResetPrinterSelection();
    SetPrinterType(0);
    SetFontDownload(false);
    SetLineDrawing(true);
    ResetPrinterCodeTable();
    ParsePrinterInitCodes("");
  }
  void TearDown() override {
    ResetPrinterSelection();
    SetReportWorkFolder("");
    SetSpoolerHooks({});
    SetPrinterType(0);
    SetFontDownload(false);
    SetLineDrawing(true);
    ResetPrinterCodeTable();
    ParsePrinterInitCodes("");
    g_fake = nullptr;
    qvtest::CompanyFixture::TearDown();
  }
  void addPrinter(qvtest::FieldValues values) {
    appendRecord(program + "/SECURE/SCPRN.DBF", values);
  }
  // Writes a table in which byte i holds i for the first 256 bytes, except that 0x41 holds the
  // marker. PrinterTranslation(0x41) therefore tells which table is loaded: 0xC1 for "EP", 0xC2
  // for "SH". With size 257 the last byte stays 0.
  void writeTable(const std::string& suffix, size_t size, unsigned char marker) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size && i < 256; ++i) bytes[i] = static_cast<char>(i);
    if (size > 0x41) bytes[0x41] = static_cast<char>(marker);
    std::ofstream(program + "/THAI/TAC11X" + suffix + ".TBL", std::ios::binary) << bytes;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const MessageBoxRequest& b : messages.boxes) t.push_back(b.text);
    return t;
  }

  FakeSpooler fake;
};

// Code 7 matches neither record, so record 1 is taken with its page length 33, type 3 and queue,
// and message 2809 gets the code asked for and the code taken. The order of the addPrinter calls
// matters, as it makes dotmatrix the fallback.
TEST_F(PrinterSelection, UnknownCodeTakesTheFirstRecordAndNamesBoth) {
  addPrinter({{"PRNNUM", "1"}, {"PRNNAM", "dotmatrix"}, {"PRNLEV", "3"}, {"LPP", "33"}, {"RESERVE1", "0"}});
  addPrinter({{"PRNNUM", "2"}, {"PRNNAM", "laser"}, {"LPP", "66"}, {"RESERVE1", "1"}});
  SelectReportPrinter("7", false);
  EXPECT_STREQ(GetSelectedPrinterCode(), "1");
  EXPECT_EQ(PrinterPageLength(), 33);
  EXPECT_EQ(texts(), std::vector<std::string>{"printer 7 not found (1)"});
  EXPECT_EQ(SpoolerPrinterName(), "dotmatrix");
  EXPECT_EQ(PrinterType(), 3);

  messages.boxes.clear();
  SelectReportPrinter("2", false);
  EXPECT_STREQ(GetSelectedPrinterCode(), "2");
  EXPECT_EQ(SelectedPrintMode(), 1);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(SpoolerPrinterName(), "laser");

  // Query only: code, page length and mode, nothing applied or opened.
  CloseSpoolerConnection();
  SelectReportPrinter("1", true);
  EXPECT_STREQ(GetSelectedPrinterCode(), "1");
  EXPECT_EQ(PrinterPageLength(), 33);
  EXPECT_EQ(SelectedPrintMode(), 0);
  EXPECT_FALSE(SpoolerConnectionOpen());
}

// Message 2811 becomes the second argument of 2809. The selected code is one blank rather than an
// empty text, and the job is refused before the start hook is called: that hook would have set
// queue even when failing.
TEST_F(PrinterSelection, EmptyTableSaysNoPrinterDefined) {
  SelectReportPrinter("3", false);
  EXPECT_EQ(texts(), std::vector<std::string>{"printer 3 not found (No printer defined.)"});
  EXPECT_FALSE(SpoolerConnectionOpen());
  EXPECT_STREQ(GetSelectedPrinterCode(), " ");
  EXPECT_FALSE(StartPrinterJob("Corvane"));
  EXPECT_TRUE(fake.queue.empty());
}

// The cases share one state and must run in this order. Digit 4 leaves the type alone: 3 after
// digit 9, 1 after digit 1. It does clear the download flag that 9 has set. Each case gets a
// record and a code of its own, A to H.
TEST_F(PrinterSelection, PrinterTypeDigits) {
  struct {
    const char* digit;
    int type;
    bool download;
  } cases[] = {{"0", 0, false}, {"6", 1, false}, {"7", 2, false}, {"8", 3, false},
               {"9", 3, true},  {"4", 3, false}, {"1", 1, false}, {"4", 1, false}};
  char code = 'A';
  for (const auto& c : cases) {
    addPrinter({{"PRNNUM", std::string(1, code)}, {"PRNLEV", c.digit}});
    SelectReportPrinter(std::string(1, code).c_str(), false);
    EXPECT_EQ(PrinterType(), c.type) << c.digit;
    EXPECT_EQ(FontDownload(), c.download) << c.digit;
    ++code;
  }
}

TEST_F(PrinterSelection, CodeTableOfExactly257BytesIsInstalled) {
  writeTable("EP", 257, 0xC1);
  writeTable("SH", 256, 0xC2);
  addPrinter({{"PRNNUM", "1"}, {"THICOD", "EP"}, {"FRAME", "N"}, {"SPACE_H", "10"}, {"SPACE_M", "20"}, {"SPACE_L", "5"},
              {"ESCSEQ", "\\27\\64"}});
  addPrinter({{"PRNNUM", "2"}, {"THICOD", "SH"}});
  addPrinter({{"PRNNUM", "3"}, {"THICOD", "ZZ"}});
  SelectReportPrinter("1", false);
  EXPECT_EQ(PrinterTranslation(0x41), 0xC1);
  EXPECT_EQ(PrinterTranslation(0x9D), '|');  // no line-drawing glyphs
  int u, b, l;
  GetLineFeedAmounts(&u, &b, &l);
  EXPECT_EQ(std::vector<int>({u, b, l}), std::vector<int>({10, 20, 5}));
  // Three amounts separated by commas; an empty or negative one keeps its old value, so 10, 20, 5
  // becomes 7, 20, 5.
  SetFeedLevel("7,,-1");
  GetLineFeedAmounts(&u, &b, &l);
  EXPECT_EQ(std::vector<int>({u, b, l}), std::vector<int>({7, 20, 5}));

  SelectReportPrinter("2", false);  // 256 bytes: the table stays
  EXPECT_EQ(PrinterTranslation(0x41), 0xC1);
  EXPECT_TRUE(messages.boxes.empty());
  SelectReportPrinter("3", false);  // missing: a box, the table stays
  EXPECT_EQ(PrinterTranslation(0x41), 0xC1);
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_NE(messages.boxes[0].text.find("TAC11XZZ.TBL"), std::string::npos);
}

TEST_F(PrinterSelection, PrinterProgramRunsWithoutShellAndItsFailureIsReported) {
  addPrinter({{"PRNNUM", "1"}, {"PRNNAM", "dotmatrix"}, {"BATFILE", "setup-printer --mode thai;rm x"}});
  fake.programError = ENOENT;
  SelectReportPrinter("1", false);
  ASSERT_EQ(fake.programs.size(), 1u);
  // The command is split at blanks and no shell reads it, so the semicolon is an ordinary
  // character inside the argument "thai;rm". The message shows the command unsplit with ENOENT,
  // which is 2.
  EXPECT_EQ(fake.programs[0], (std::vector<std::string>{"setup-printer", "--mode", "thai;rm", "x"}));
  EXPECT_EQ(texts(), std::vector<std::string>{"program setup-printer --mode thai;rm x error 2"});
  // Printing goes on.
  EXPECT_TRUE(SpoolerConnectionOpen());
  ASSERT_TRUE(StartPrinterJob("Corvane"));
  EXPECT_TRUE(WritePrinterJob("ab", 2));
  EXPECT_TRUE(FinishPrinterJob());
  EXPECT_EQ(fake.bytes, "ab");
  // A template's printer choice never starts the program.
  SelectReportPrinter("1", false, true);
  EXPECT_EQ(fake.programs.size(), 1u);
}

TEST_F(PrinterSelection, DestinationOfTheRecord) {
  addPrinter({{"PRNNUM", "1"}, {"PRNNAM", "Office printer"}, {"COMPORT", "dotmatrix"}, {"RESERVE1", "0"}});
  addPrinter({{"PRNNUM", "2"}, {"PRNNAM", "Office printer"}, {"COMPORT", "dotmatrix"}, {"RESERVE1", "1"}});
  // A file named without its folder: in the report work folder, whatever
  // the working folder (a full path would not fit the name's field).
  addPrinter({{"PRNNUM", "3"}, {"PRNNAM", "file:OUT.PRN"}, {"SPACE_H", "19"}, {"SPACE_M", "19"}, {"SPACE_L", "7"}});
  unsetenv("TMP");
  SetReportWorkFolder(program.c_str());
  SelectReportPrinter("1", false);
  EXPECT_EQ(SpoolerPrinterName(), "dotmatrix");  // text mode: the port
  SelectReportPrinter("2", false);
  EXPECT_EQ(SpoolerPrinterName(), "laser");  // graphic: the default queue
  fake.defaultQueue.clear();
  SelectReportPrinter("2", false);
  EXPECT_FALSE(SpoolerConnectionOpen());
  EXPECT_EQ(texts(), std::vector<std::string>{"no default printer "});
  char name[8];
  int size = sizeof name;
  EXPECT_EQ(GetDefaultPrinterName(name, &size), 0);
  // The name has 17 characters and the buffer 8, so the call returns 0 and puts the size needed in
  // size: 17 plus the closing zero.
  fake.defaultQueue = "a-long-queue-name";
  EXPECT_EQ(GetDefaultPrinterName(name, &size), 0);
  EXPECT_EQ(size, 18);

  SelectReportPrinter("3", false);
  ASSERT_TRUE(StartPrinterJob("Corvane"));
  SetPrinterType(3);
  EXPECT_TRUE(WritePrinterJob("\xA1\xD4\xE8\xA7\n", 5));
  EXPECT_TRUE(FinishPrinterJob());
  std::ifstream in(program + "/OUT.PRN", std::ios::binary);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Type 3 prints a line in three passes. The marks D4 and E8 merge into the code 84 on the upper
  // pass, A1 and A7 follow on the middle one, and the lower one is empty. The feeds are SPACE_H
  // 19, SPACE_M 19 and SPACE_L 7, in hexadecimal 13, 13 and 07.
  EXPECT_EQ(got, "\x84\r\x1bJ\x13\xA1\xA7\r\x1bJ\x13\r\x1bJ\x07");
  EXPECT_EQ(AvailablePrinters(), (std::vector<std::string>{"dotmatrix", "laser", "file"}));
}

TEST_F(PrinterSelection, EveryFailedJobIsReportedWithThePrinter) {
  addPrinter({{"PRNNUM", "1"}, {"PRNNAM", "dotmatrix"}});
  struct {
    const char* what;
    bool start, write, finish;
  } cases[] = {{"start", false, true, true}, {"write", true, false, true}, {"lp's exit", true, true, false}};
  for (const auto& c : cases) {
    messages.boxes.clear();
    fake.startOk = c.start;
    fake.writeOk = c.write;
    fake.finishOk = c.finish;
    SelectReportPrinter("1", false);
    bool ok = StartPrinterJob("Corvane");
    if (ok) {
      std::string text(10000, 'x');
      // The write's result is not looked at: a failed write has to come back from FinishPrinterJob
      // as well, and still give one box and not two.
      WritePrinterJob(text.data(), text.size());
      ok = FinishPrinterJob();
    }
    EXPECT_FALSE(ok) << c.what;
    ASSERT_EQ(messages.boxes.size(), 1u) << c.what;
    EXPECT_EQ(messages.boxes[0].text.rfind("printing on dotmatrix failed", 0), 0u) << c.what;
  }
}

TEST_F(PrinterSelection, FontsGoOnceBeforeTheFirstOutputThenTheLaserRewrite) {
  addPrinter({{"PRNNUM", "9"}, {"PRNNAM", "dotmatrix"}, {"PRNLEV", "9"}});
  ResetFontsDownloaded();
  // A missing file stops the download with message 1; printing goes on
  // without the rewrite, and the download is not tried again.
  for (int n = 0; n <= 2; ++n) std::ofstream(program + "/FONT0" + std::to_string(n)) << "F" << n;
  SelectReportPrinter("9", false);
  ASSERT_TRUE(StartPrinterJob("Corvane"));
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_NE(messages.boxes[0].text.find("FONT03"), std::string::npos);
  EXPECT_TRUE(WritePrinterJob("\x1bJ\x05", 3));
  EXPECT_TRUE(FinishPrinterJob());
  // The length is given because the text holds zero bytes: 6 bytes of fonts, the 3 bytes written,
  // unchanged, and three feeds of 4 bytes with amount 0, 21 together.
  EXPECT_EQ(fake.bytes, std::string("F0F1F2\x1bJ\x05\r\x1bJ\x00\r\x1bJ\x00\r\x1bJ\x00", 21));
  EXPECT_FALSE(FontsDownloaded());

  // All eleven files: each its own job, then the output rewritten for them.
  ResetFontsDownloaded();
  for (int n = 3; n <= 10; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "/FONT%02d", n);
    std::ofstream(program + name) << "F" << n;
  }
  fake.bytes.clear();
  fake.jobs = 0;
  messages.boxes.clear();
  ASSERT_TRUE(StartPrinterJob("Corvane"));
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(fake.jobs, 12);
  EXPECT_TRUE(FontsDownloaded());
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x escape.
  EXPECT_TRUE(WritePrinterJob("\x1b" "E", 2));
  EXPECT_TRUE(FinishPrinterJob());
  EXPECT_EQ(fake.bytes.substr(0, 6), "F0F1F2");
  EXPECT_NE(fake.bytes.find("F10\x1b(3X"), std::string::npos);
  ResetFontsDownloaded();
  SetFontDownload(false);
}

}  // namespace
