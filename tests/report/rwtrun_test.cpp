// Report runs over small tables into text and SDF files: each case a short
// template over a fixture of a few records, compared with the exact page
// text the run writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "report/rwtdialogs.h"
#include "report/rwtreport.h"
#include "support/files.h"
#include "support/installation.h"
#include "support/processes.h"
#include "support/supervisor.h"
#include "support/tempdir.h"

#include <sys/stat.h>

using qvtest::ReadFile;
using qvtest::WriteFile;

namespace {

// Collects the numbers of the boxes shown; answers with a preset.
class Boxes : public MessagePresenter {
 public:
  std::vector<int> shown;
  std::vector<std::string> texts;  // of the numbered boxes
  std::vector<std::string> plain;
  // Given to any box, questions included, so a run that finds its output file already there goes
  // on unless a test sets kButtonCancel.
  int answer = kButtonOk;
  int showBox(const MessageBoxRequest& r) override {
    if (getenv("QV_SHOW_BOXES")) fprintf(stderr, "box %d: %s\n", r.number, r.text.c_str());
    if (r.number != 0) {  // not the missing message file's box
      shown.push_back(r.number);
      texts.push_back(r.text);
    } else {
      plain.push_back(r.text);
    }
    return answer;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
};

class Script : public RwtDialogs {
 public:
  int pagesFirst = 0, pagesLast = 0;
  bool fileTypeAsked = false;
  int AskScope(RwtScopeRequest& r) override {
    if (pagesFirst) {
      r.firstPage = pagesFirst;
      r.lastPage = pagesLast;
    }
    return RwtDialogs::AskScope(r);
  }
};

// The value is returned as a pointer, so it has to outlive the call: c_hello and n_double keep it
// in a static, which the next call overwrites, and c_echo hands back its argument. The c_
// functions return text and n_double a double. The null entry ends the table.
const RwtCallback kCallbacks[] = {
    {"c_hello", [](CRwtReport*, const char* arg) -> const void* {
       static std::string s;
       s = std::string("hi ") + arg;
       return s.c_str();
     }},
    {"c_echo", [](CRwtReport*, const char* arg) -> const void* { return arg; }},
    {"n_double", [](CRwtReport*, const char* arg) -> const void* {
       static double v;
       v = std::atof(arg) * 2;
       return &v;
     }},
    {nullptr, nullptr}};

// Builds three small tables, ITEMS, LINES and NOTES, joined by CODE and by LINE, and runs
// templates over them. Boxes and dialogs are answered by members of the fixture and collected for
// comparison, so no test waits for a user.
class ReportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&db, 0, sizeof db);
    ASSERT_EQ(code4init(&db.cb4, nullptr, kEngineVersion, kCode4Size), 0);
    db.cb4.safety = 0;
    // Opening a table then opens the index of the same name along with it; a test at the end turns
    // this off to try the other way.
    db.cb4.autoOpen = 1;
    // Output names without a folder are placed in TMP, which is where run() looks for the finished
    // file.
    setenv("TMP", dir.path().c_str(), 1);
    SetMessagePresenter(&boxes);
    SetReportDialogs(&script);
    std::memcpy(rights, everyRight_, sizeof rights);
    // Byte 5 is the right to print: 1 allows it, 3 limits the clerk to the preview, as a later
    // test shows.
    ASSERT_EQ(rights[5], 1);  // read once for the suite
    static const FIELD4INFO fields[] = {{"CODE", 'C', 4, 0, 0}, {"NAME", 'C', 30, 0, 0}, {"AMT", 'N', 10, 2, 0},
                                        {"GRP", 'C', 2, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO tags[] = {{"CODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* d = d4create(&db.cb4, dir.file("ITEMS.DBF").c_str(), fields, tags);
    ASSERT_NE(d, nullptr);
    // Many expected results depend on these values: the amounts add up to 1347, a group has two
    // records, one name holds quotation marks and one is long enough to wrap. By name the order is
    // B001, A001, B002, A002.
    struct Row {
      const char* code;
      const char* name;
      double amt;
      const char* grp;
    } rows[] = {{"A001", "ONE TWO THREE FOUR", 10, "G1"},
                {"A002", "Pen \"blue\"", 2.5, "G1"},
                {"B001", "Ink", 100, "G2"},
                {"B002", "Paper", 1234.5, "G2"}};
    for (const Row& r : rows) {
      d4blank(d);
      f4assign(d4field(d, "CODE"), r.code);
      f4assign(d4field(d, "NAME"), r.name);
      f4assignDouble(d4field(d, "AMT"), r.amt);
      f4assign(d4field(d, "GRP"), r.grp);
      ASSERT_EQ(d4append(d), 0);
    }
    static const FIELD4INFO lineFields[] = {{"CODE", 'C', 4, 0, 0}, {"LINE", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO lineTags[] = {{"LCODE", "CODE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* l = d4create(&db.cb4, dir.file("LINES.DBF").c_str(), lineFields, lineTags);
    ASSERT_NE(l, nullptr);
    // A001 has two lines, B002 one, A002 and B001 none, so both a repeated and a missing item are
    // covered. Below, x2 has two notes, y1 one and x1 none.
    for (auto [code, line] : {std::pair{"A001", "x1"}, {"A001", "x2"}, {"B002", "y1"}}) {
      d4blank(l);
      f4assign(d4field(l, "CODE"), code);
      f4assign(d4field(l, "LINE"), line);
      ASSERT_EQ(d4append(l), 0);
    }
    static const FIELD4INFO noteFields[] = {{"LINE", 'C', 10, 0, 0}, {"NOTE", 'C', 10, 0, 0}, {nullptr, 0, 0, 0, 0}};
    static const TAG4INFO noteTags[] = {{"NLINE", "LINE", nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
    DATA4* n = d4create(&db.cb4, dir.file("NOTES.DBF").c_str(), noteFields, noteTags);
    ASSERT_NE(n, nullptr);
    for (auto [line, note] : {std::pair{"x2", "n1"}, {"x2", "n2"}, {"y1", "n3"}}) {
      d4blank(n);
      f4assign(d4field(n, "LINE"), line);
      f4assign(d4field(n, "NOTE"), note);
      ASSERT_EQ(d4append(n), 0);
    }
    // Closes the tables but keeps the engine, so a run starts with none of them open and has to
    // open them itself.
    code4close(&db.cb4);
    vars = {{"DATA_PATH", dir.path()}, {"SECURE_PATH", dir.path() + "/sec"}};
  }
  void TearDown() override {
    // Dialogs and presenter are members about to be destroyed, so the program has to let go of
    // them first; the output hook and TMP would otherwise carry over into the next test.
    SetReportDialogs(nullptr);
    SetMessagePresenter(nullptr);
    SetReportOutputOpenHook(nullptr);
    code4initUndo(&db.cb4);
    unsetenv("TMP");
  }

  // The right bytes the program reads for a clerk whose rights line for
  // the whole system carries these letters (access, add, edit, delete,
  // print, cancel, approve), logged in on an installation of his own.
  static void takeRightsOf(const char* letters, unsigned char* rights) {
    // The installation and the login end with this function. What remains is the copy of
    // kRightsSize bytes, so rights must have room for that many.
    qvtest::Installation installation;
    ASSERT_TRUE(installation.ok());
    qvtest::UserSession session;
    ASSERT_NO_FATAL_FAILURE(qvtest::LogInWithRights("CLERK", letters));
    char own[kRightsSize];
    ASSERT_EQ(GetModuleRights(RootRightsCode(), "CLERK", own, nullptr), 0);
    std::memcpy(rights, own, kRightsSize);
  }
  // Every right, as the program reads it for a clerk granted them all (the
  // login's password check is slow: once for the suite).
  static void SetUpTestSuite() { takeRightsOf("YYYYYYY", everyRight_); }
  static inline unsigned char everyRight_[kRightsSize] = {};

  static std::string master(const std::string& extra = "") {
    return "[master file]\nFile=ITEMS\nSystem=DATA_PATH\nTag=CODE\n" + extra;
  }

  // Runs the template to a text file; the page text with "|" for line ends.
  std::string run(const std::string& body, int* result = nullptr, const std::string& output = "OUT,TXT") {
    // body goes on inside the open print options section, so a test starts with option lines such
    // as Lines=0 and opens other sections after them. A later line wins over the one given here:
    // Top=2 in body replaces Top=0.
    std::string text = "[print options]\nOutput=File\nFile Name=" + output + "\nTop=0\nRight=20\n" + body;
    // Only a plain name is the test's own to clear; the others must be refused.
    const std::string file = output.substr(0, output.find(','));
    // An old file has to go first: it would bring up the question about overwriting, and if the
    // run wrote nothing its text would be taken for the new output.
    if (file.find('/') == std::string::npos) std::filesystem::remove(dir.file(file));
    CRwtReport r(&db, rights, nullptr, kCallbacks);
    if (before) r.SetBeforePrintCallback(before);
    int rc = r.LoadTemplateText(text, (dir.path() + "/T.RWT").c_str(), vars);
    if (rc == 0) rc = r.Run();
    if (result) *result = rc;
    // The report object still exists here, so Run itself must have closed or flushed the file. A
    // file that was not made reads as an empty text, which the tests of stopped runs expect.
    std::ifstream in(dir.file(output.substr(0, output.find(','))), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    std::string out;
    // CR LF becomes one bar and both bytes are skipped; a form feed becomes FF in angle brackets.
    // A single CR or LF is copied as it is and would show up as a difference.
    for (size_t i = 0; i < s.size(); ++i) {
      if (s.compare(i, 2, "\r\n") == 0) {
        out += "|";
        ++i;
      } else if (s[i] == '\f') {
        out += "<FF>";
      } else {
        out += s[i];
      }
    }
    return out;
  }

  CQVData db;
  qvtest::TempDir dir;
  Boxes boxes;
  Script script;
  unsigned char rights[8] = {};
  std::vector<RwtPathVariable> vars;
  CRwtReport::PrintFn before = nullptr;
};

// A case changes as few options as its feature needs, over the same four records. Lines=0 is one
// page without end; a positive or negative number is the page length. With -3 the header takes one
// line, so the pages hold A001 and A002, then B001 and B002, with a feed after both.
TEST_F(ReportRun, CompositionCases) {
  // A line with two colons is worked out but not printed. In the totals case TOT goes 0, 10, 12.5,
  // 112.5, 1347, and the summary prints it with the picture 99999.99, eight characters, as 1347.00
  // behind one blank.
  struct Case {
    const char* name;
    // Right=20 is the width for centring. AB leaves 18 columns, so 9 blanks go before it; a Thai
    // text of three bytes with one mark above also counts as 2 columns and gets the same 9.
    // Alignment to the right puts 18 blanks before XY.
    std::string options, frame, fields, expected;
  } cases[] = {
      {"no page breaks: header once, no feed", "Lines=0\n", "He:Head\nBo:~C\n", "~C: 4 \"\",\"CODE\",\"\"\n",
       "Head|A001|A002|B001|B002|"},
      {"fixed 3-line pages with a feed after each", "Lines=-3\n", "He:H\\P\nBo:~C\n", "~C: 4 \"\",\"CODE\",\"\"\n",
       "H  1|A001|A002|<FF>H  2|B001|B002|<FF>"},
      {"feed after every second page", "Lines=1\nFeed After Print=2\n", "Bo:~C\n", "~C: 4 \"\",\"CODE\",\"\"\n",
       "A001|A002|<FF>B001|B002|<FF>"},
      {"footer at each page end", "Lines=3\n", "Bo:~C\nFo:--\n", "~C: 4 \"\",\"CODE\",\"\"\n",
       "A001|A002|--|<FF>B001|B002|--|<FF>"},
      {"wrapping onto the line below", "Lines=0\nRange=x\n", "Bo:~N\n", "~N: -10 \"\",\"NAME\",\"\"\n",
       "ONE TWO|THREE FOUR|Pen \"blue\"|Ink|Paper|"},
      {"a Thai run wraps before a whole letter", "Lines=0\n", "Ti:~A\nTi:~B\nTi:~C\n",
       "~A: -3 \"\",\"c_echo(\xA1\xA1\xA1\xD4\xA1)\",\"\"\n~B: -3 \"\",\"c_echo(\xA1\xA1\xE0\xA1\xA1)\",\"\"\n"
       "~C: -3 \"\",\"c_echo(\xA1\xA1\xA1\xD3\xA1)\",\"\"\n",
       "\xA1\xA1|\xA1\xD4\xA1|\xA1\xA1|\xE0\xA1\xA1|\xA1\xA1|\xA1\xD3\xA1|"},
      // Packing of goods: ค่าจ้าง|บรรจุ|หีบห่อ|สินค้า, cut where a reader
      // breaks it, not in the middle of สินค้า.
      {"a Thai text wraps between its words", "Lines=0\n", "Ti:~A\n",
       "~A: -20 \"\",\"c_echo(\xA4\xE8\xD2\xA8\xE9\xD2\xA7\xBA\xC3\xC3\xA8\xD8\xCB\xD5\xBA\xCB\xE8\xCD"
       "\xCA\xD4\xB9\xA4\xE9\xD2)\",\"\"\n",
       "\xA4\xE8\xD2\xA8\xE9\xD2\xA7\xBA\xC3\xC3\xA8\xD8\xCB\xD5\xBA\xCB\xE8\xCD|\xCA\xD4\xB9\xA4\xE9\xD2|"},
      {"suppressed repeats", "Lines=0\n", "Bo:~G ~C\n", "~G: 2 \"\",\"GRP\",\"\",,1\n~C: 4 \"\",\"CODE\",\"\"\n",
       "G1 A001|   A002|G2 B001|   B002|"},
      {"suppressed repeat shown at a page start", "Lines=2\nFeed After Print=0\n", "Bo:~G ~C\n",
       "~G: 2 \"\",\"GRP\",\"\",,1\n~C: 4 \"\",\"CODE\",\"\"\n", "G1 A001|   A002|G2 B001|   B002|"},
      {"centring and right alignment", "Lines=0\n", "Ti:^AB^\nTi:`XY\nBo:~C;\n", "~C: 4 \"\",\"CODE\",\"\"\n",
       "         AB|                  XY|A001|A002|B001|B002|"},
      {"centring counts no Thai marks", "Lines=0\n", "Ti:^\xA1\xD4\xA1^\n", "",
       "         \xA1\xD4\xA1|"},
      {"variables and totals", "Lines=0\n", "Ti::~Z\nBo::~S\nSu:~T\n",
       "~Z: 1 \"\",\"\",\"TOT=0\"\n~S: 1 \"\",\"\",\"TOT=TOT+AMT\"\n~T: 10 \"99999.99\",\"TOT\",\"\"\n",
       " 1347.00|"},
      {"callbacks", "Lines=0\n", "Ti:~H     ~D\n", "~H: 8 \"\",\"c_hello(x)\",\"\"\n~D: 6 \"999.9\",\"@n_double(2.5)\",\"\"\n",
       "hi x     5.0|"},
      {"groups", "Lines=0\n", "Gh:[~G];1 GRP\nBo:~C\nGf:end;1\n",
       "~G: 2 \"\",\"GRP\",\"\"\n~C: 4 \"\",\"CODE\",\"\"\n", "[G1]|A001|A002|end|[G2]|B001|B002|end|"},
      {"items", "Lines=0\n", "Bo:~C\nIh:items;1 LINES->CODE ITEMS->CODE\nIb: ~L;1 LINES->CODE ITEMS->CODE\n",
       "~C: 4 \"\",\"CODE\",\"\"\n~L: 4 \"\",\"LINES->LINE\",\"\"\n", "A001|items| x1| x2|A002|B001|B002|items| y1|"},
      {"join", "Lines=0\n", "Ti:abc{A}\nTi:{A}def\nTi:ghi{B}\nTi:xyz\n", "",
       "abcdef|ghi|xyz|"},
      {"line fill", "Lines=0\nRight=6\n", "Ti:\\LINE\nTi:ab\\DLINE\n", "", "------|ab====|"},
      {"sample prints three records with pictures", "Lines=0\nSample=1\n", "Bo:~C   ~A\n",
       "~C: 4 \"\",\"CODE\",\"\"\n~A: 6 \"999.99\",\"AMT\",\"\"\n", "XXXX 999.99|XXXX 999.99|XXXX 999.99|"},
      {"range from and to", "Lines=0\n", "Bo:~C\n", "~C: 4 \"\",\"CODE\",\"\"\n", "A002|B001|"},
      {"condition", "Lines=0\nCondition=AMT>5\n", "Bo:~C\n", "~C: 4 \"\",\"CODE\",\"\"\n", "A001|B001|B002|"},
      {"nested items", "Lines=0\n", "Bo:~C\nIb: ~L;1 LINES->CODE ITEMS->CODE\nIb:  ~N;1 NOTES->LINE LINES->LINE\n",
       "~C: 4 \"\",\"CODE\",\"\"\n~L: 4 \"\",\"LINES->LINE\",\"\"\n~N: 4 \"\",\"NOTES->NOTE\",\"\"\n",
       "A001| x1| x2|  n1|  n2|A002|B001|B002| y1|  n3|"},
      {"body item prints the items of each run once", "Lines=0\nBody Item=GRP\n",
       "Bo:~C\nIb: ~L;1 LINES->CODE ITEMS->CODE\n", "~C: 4 \"\",\"CODE\",\"\"\n~L: 4 \"\",\"LINES->LINE\",\"\"\n",
       "A001|A002|B001|B002| y1|"},
      {"groups headed again on a new page", "Lines=2\nSubgroup=1\nFeed After Print=0\n", "Gh:[~G];1 GRP\nBo:~C\n",
       "~G: 2 \"\",\"GRP\",\"\"\n~C: 4 \"\",\"CODE\",\"\"\n", "[G1]|A001|[G1]|A002|[G2]|B001|[G2]|B002|"},
      {"bottom line under body lines", "Lines=0\n", "Ti:title\nBt:....+....+\nBo:~C\n", "~C: 4 \"\",\"CODE\",\"\"\n",
       "title|A001+....+|A002+....+|B001+....+|B002+....+|"},
      {"feed at the end and in the middle", "Lines=10\nRight=10\n", "Ti:one\\FEED\nTi:two\\FEEDthree\n", "",
       "one|<FF>two|<FF>   three|<FF>"},
      {"left margin", "Lines=0\nLeft=3\n", "Ti:x\n", "", "  x|"},
      {"attributes and printer codes in a file", "Lines=0\nPrint Control=27 64\n", "Ti:$Bbold$B\\27\\69x\n", "",
       "\x1b@\x1b" "Ebold\x1b" "F\x1b" "Ex|"},
      {"financial report positions the body on its keys", "Lines=0\nReport Type=Financial\n",
       "Bo:~C;\"B001\"\nBo:~C;\"A002\"\n", "~C: 4 \"\",\"CODE\",\"\"\n", "B001|A002|"},
      {"sample shows one item line", "Lines=0\nSample=1\n", "Bo:~C\nIb: ~L;1 LINES->CODE ITEMS->CODE\n",
       "~C: 4 \"\",\"CODE\",\"\"\n~L: 4 \"\",\"LINES->LINE\",\"\"\n", "XXXX| XXXX|XXXX| XXXX|XXXX| XXXX|"},
      {"a group whose expression gives nothing is off", "Lines=0\n", "Gh:head;1 '^^'\nBo:~C\nGf:foot;1\n",
       "~C: 4 \"\",\"CODE\",\"\"\n", "A001|A002|B001|B002|"},
      {"sort and query", "Lines=0\nSort=NAME\nQuery=AMT<200\n", "Bo:~C\n", "~C: 4 \"\",\"CODE\",\"\"\n",
       "B001|A001|A002|"},
  };
  for (Case& c : cases) {
    // The case's name decides which range and item sections its template gets, so a renamed case
    // must be changed here too, or it would run without them.
    std::string range = std::string(c.name) == "range from and to" ? "[range of report]\nfrom=A002\nto=B001\n" : "";
    std::string n = c.name;
    std::string items = n == "items" || n == "nested items" || n.rfind("body item", 0) == 0 || n.rfind("sample shows", 0) == 0
                            ? "[item file]\nFile=LINES\nSystem=DATA_PATH\nTag=LCODE\n"
                            : "";
    if (n == "nested items") items += "[item file]\nFile=NOTES\nSystem=DATA_PATH\nTag=NLINE\n";
    std::string tpl = c.options + master() + items + range + "[report frame]\n" + c.frame + "[end frame]\n[data spec]\n" + c.fields;
    // -5 is a value that no test expects, so a result left unset cannot pass for 0.
    int result = -5;
    EXPECT_EQ(run(tpl, &result), c.expected) << c.name;
    EXPECT_EQ(result, 0) << c.name;
  }
}

// SDF drops the layout: Title loses its centring, and the fixed text Item becomes a field of its
// own ahead of columns B, C and D. A name is still cut to its width of 12, giving ONE TWO THRE,
// while 1234.50 comes without the comma of its picture and without quotes.
TEST_F(ReportRun, SdfRecordsQuoteTextAndDoubleEmbeddedQuotes) {
  std::string tpl = "[print options]\nLines=0\n" + master() +
                    "[report frame]\nTi:^Title^\nBo:Item ~C   ~N           ~A\n[end frame]\n[data spec]\n"
                    "~C: 4 \"\",\"CODE\",\"\",B\n~N: 12 \"\",\"NAME\",\"\",C\n~A: 10 \"9,999.99\",\"AMT\",\"\",D\n";
  EXPECT_EQ(run(tpl, nullptr, "OUT,SDF"),
            "\"Title\"|"
            "\"Item\",\"A001\",\"ONE TWO THRE\",10.00|"
            "\"Item\",\"A002\",\"Pen \"\"blue\"\"\",2.50|"
            "\"Item\",\"B001\",\"Ink\",100.00|"
            "\"Item\",\"B002\",\"Paper\",1234.50|");
}

// A page of 2 lines holds the header and one record, so there are 4 pages. Printing 3 to 4 gives
// B001 and B002, and the total stays 4, since the pages left out are counted too. \P is padded to
// three columns.
TEST_F(ReportRun, TotalPagesWithPagesThreeToFour) {
  script.pagesFirst = 3;
  script.pagesLast = 4;
  std::string tpl = "[print options]\nLines=2\nSelect Page=1\nFeed After Print=0\n" + master() +
                    "[report frame]\nHe:\\P/\\TP\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  int result = -5;
  EXPECT_EQ(run(tpl, &result), "  3/4|B001|  4/4|B002|");
  EXPECT_EQ(result, 0);
}

// The counting pass of the total pages leaves a sorted or queried walk at its
// end; the real pass still prints every record in the walk's order.
TEST_F(ReportRun, TotalPagesWithSortOrQueryPrintEveryRecord) {
  struct Case {
    const char* options;
    // Sorted by name the records come as Ink, ONE, Paper, Pen, which is B001, A001, B002, A002;
    // the query drops B002 with its 1234.50. With Form=1 a record is a document, so it counts its
    // own pages and shows 1/1.
    const char* expected;
  } cases[] = {
      {"Lines=3\nSort=NAME\n", "  1/2|B001|A001|  2/2|B002|A002|"},
      {"Lines=0\nQuery=AMT<200\n", "  1/1|A001|A002|B001|"},
      {"Lines=2\nSort=NAME\nQuery=AMT<200\n", "  1/3|B001|  2/3|A001|  3/3|A002|"},
      {"Lines=0\nSort=NAME\nForm=1\n", "  1/1|B001|  1/1|A001|  1/1|B002|  1/1|A002|"},
      // A scanned relation brings a record once per line: each document is its own.
      {"Lines=0\nSort=NAME\nForm=1\nScan\n", "  1/1|B001|  1/1|A001 x1|  1/1|A001 x2|  1/1|B002 y1|  1/1|A002|"},
  };
  for (const Case& c : cases) {
    std::string options = c.options, tables = master(), body = "Bo:~C\n", fields = "~C: 4 \"\",\"CODE\",\"\"\n";
    // Scan is a mark of this test and not an option of the template: it is cut off here, with
    // anything after it, and switches on the relation to LINES. Relate Error=BLANK keeps B001 and
    // A002, which have no line.
    if (size_t scan = options.find("Scan\n"); scan != std::string::npos) {
      options.erase(scan);
      tables += "[relate file]\nFile=LINES\nSystem=DATA_PATH\nTag=LCODE\nMaster File=ITEMS\n"
                "Master-Related Field=CODE\nRelate Type=SCAN\nRelate Error=BLANK\n";
      body = "Bo:~C   ~L\n";
      fields += "~L: 2 \"\",\"LINES->LINE\",\"\"\n";
    }
    std::string tpl = options + "Feed After Print=0\n" + tables + "[report frame]\nHe:\\P/\\TP\n" + body +
                      "[end frame]\n[data spec]\n" + fields;
    int result = -5;
    EXPECT_EQ(run(tpl, &result), c.expected) << c.options;
    EXPECT_EQ(result, 0) << c.options;
  }
}

// The installation's chart of accounts, paged with "page \P of \TP": sorted or
// queried, every account is printed, as without either.
TEST_F(ReportRun, ChartOfAccountsWithTotalPagesAndSortOrQuery) {
  qvtest::Installation installation;
  ASSERT_TRUE(installation.ok());
  vars = {{"DATA_PATH", installation.data()}, {"SECURE_PATH", installation.secure()}};
  auto accounts = [&](const std::string& options, const std::string& header) {
    std::string out = run("Lines=20\nRight=40\n" + options +
                          "[master file]\nFile=GLACC\nSystem=DATA_PATH\n[report frame]\nHe:" + header +
                          "\nBo:acc ~A\n[end frame]\n[data spec]\n~A: 15 \"\",\"ACCNUM\",\"\"\n");
    std::vector<std::string> lines;
    std::stringstream in(out);
    // The blank after acc matters: the header of the plain run is the word accounts, which would
    // be taken for an account line without it.
    for (std::string line; std::getline(in, line, '|');)
      if (line.rfind("acc ", 0) == 0 || line.rfind("<FF>acc ", 0) == 0) lines.push_back(line.substr(line.find("acc ")));
    return lines;
  };
  std::vector<std::string> plain = accounts("", "accounts");
  ASSERT_EQ(plain.size(), 79u);
  std::vector<std::string> sortedPlain = plain;
  std::sort(sortedPlain.begin(), sortedPlain.end());
  EXPECT_EQ(accounts("Sort=ACCNUM\n", "accounts"), sortedPlain);
  EXPECT_EQ(accounts("Sort=ACCNUM\n", "page \\P of \\TP"), sortedPlain);
  // LEVEL>0 is expected to hold for the whole chart, so the query must lose no account. Its order
  // is not fixed here, hence the sort before comparing.
  std::vector<std::string> queried = accounts("Query=LEVEL>0\n", "page \\P of \\TP");
  std::sort(queried.begin(), queried.end());
  EXPECT_EQ(queried, sortedPlain);
}

// Each page holds "Top" blank lines, the header and as many body lines as
// "Lines" leaves room for; with "Fix Summary Line" every page is padded to
// "Lines", the summary last.
TEST_F(ReportRun, TopMarginAndPageLengthCountEachLineOnce) {
  struct Case {
    int lines, top;
    bool fixSummary;
    std::vector<int> pageLines;
  } cases[] = {
      {4, 0, false, {4, 2}},       {4, 1, false, {4, 4}},    {4, 2, false, {4, 4, 4, 4}},
      {7, 1, false, {6}},          {7, 2, false, {7}},       {7, 3, false, {7, 5}},
      {7, 1, true, {7}},           {7, 2, true, {7, 7}},     {7, 3, true, {7, 7}},
      {9, 3, true, {9}},
  };
  for (const Case& c : cases) {
    const std::string name = "Lines " + std::to_string(c.lines) + ", Top " + std::to_string(c.top) +
                             (c.fixSummary ? ", fixed summary" : "");
    std::string tpl = "Lines=" + std::to_string(c.lines) + "\nTop=" + std::to_string(c.top) + "\nFeed After Print=1\n" +
                      (c.fixSummary ? "Fix Summary Line=1\n" : "") + master() + "[report frame]\nHe:H\\P\nBo:~C\n" +
                      (c.fixSummary ? "Su:total\n" : "") + "[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
    int result = -5;
    std::string out = run(tpl, &result);
    EXPECT_EQ(result, 0) << name;
    std::vector<int> counts;
    // A page runs up to its feed mark, four characters that the next start skips. Text behind the
    // last feed is not counted, so the pages need the Feed After Print=1 set above.
    for (size_t start = 0, feed; (feed = out.find("<FF>", start)) != std::string::npos; start = feed + 4) {
      std::string page = out.substr(start, feed - start);
      counts.push_back(static_cast<int>(std::count(page.begin(), page.end(), '|')));
      EXPECT_EQ(page.substr(0, static_cast<size_t>(c.top) + 1), std::string(static_cast<size_t>(c.top), '|') + "H")
          << name << ": " << page;
    }
    EXPECT_EQ(counts, c.pageLines) << name << ": " << out;
    if (c.fixSummary) {
      // The searched text is 11 characters long, so starting 11 before the end finds it only as
      // the very last thing in the output.
      EXPECT_NE(out.find("|total|<FF>", out.size() - 11), std::string::npos) << name << ": " << out;
    }
  }
}

TEST_F(ReportRun, FormWithABeforePrintCallbackRefusingOneDocument) {
  // The callback is asked before a document, with its record current: -1 leaves the document out
  // and 0 prints it. Refusing A002 does not end the run, whose result stays 0.
  before = [](CRwtReport* r, void*) {
    const RwtValue* v = r->EvaluateExpression("CODE");
    return v && v->text == "A002" ? -1 : 0;
  };
  ASSERT_EQ(rights[5], 1);  // printing, not the preview alone
  SetReportPrinterHooks({});
  std::string tpl = "[print options]\nLines=0\nForm=1\n" + master() +
                    "[report frame]\nBo:doc ~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  // The callback runs for printer output only: route the "printer" to the file.
  std::string path = dir.file("PRN.TXT");
  // The third hook closes f, so the file is complete when it is read back below, and the hooks
  // have to be taken away before this test ends because they hold the pointer.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  SetReportPrinterHooks({[](const std::string&) { return true; },
                         [f](const char* b, size_t n) { return std::fwrite(b, 1, n, f) == n; },
                         [f]() { return std::fclose(f) == 0; }, nullptr});
  CRwtReport r(&db, rights, nullptr, nullptr);
  r.SetBeforePrintCallback(before);
  ASSERT_EQ(r.LoadTemplateText("[print options]\nOutput=Printer\nTop=0\n" + tpl, (dir.path() + "/F.RWT").c_str(), vars), 0);
  EXPECT_EQ(r.Run(), 0);
  SetReportPrinterHooks({});
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "doc A001\r\ndoc B001\r\ndoc B002\r\n");
}

TEST_F(ReportRun, OutputNamesAreConfinedToTheOutputFolder) {
  std::string tpl = "[print options]\nLines=0\n" + master() + "[report frame]\nBo:x\n[end frame]\n";
  // The parent is the shared temporary folder: another program may own an "x" there.
  const bool parentHadX = std::filesystem::exists(dir.path() + "/../x");
  for (const char* name : {"../x,TXT", "/etc/x,TXT", "ARMAS.DBF,SDF"}) {
    boxes.shown.clear();
    int result = 0;
    run(tpl, &result, name);
    EXPECT_EQ(result, kRwtFrameTooLong) << name;  // output refused: 9104
    EXPECT_EQ(std::count(boxes.shown.begin(), boxes.shown.end(), 9115), 1) << name;
  }
  EXPECT_EQ(std::filesystem::exists(dir.path() + "/../x"), parentHadX);
}

TEST_F(ReportRun, OverwritingAnOutputFileAsks) {
  std::string tpl = "[print options]\nLines=0\n" + master() + "[report frame]\nTi:new\n[end frame]\n";
  // Not done through run(), which would remove the old file first. File Name=OUT,TXT writes to
  // OUT, as TXT is the kind of file and not an extension.
  std::ofstream(dir.file("OUT")) << "old";
  boxes.answer = kButtonCancel;
  CRwtReport r(&db, rights, nullptr, nullptr);
  ASSERT_EQ(r.LoadTemplateText("[print options]\nOutput=File\nFile Name=OUT,TXT\nTop=0\n" + tpl, "T.RWT", vars), 0);
  EXPECT_NE(r.Run(), 0);
  EXPECT_EQ(boxes.shown, std::vector<int>{9124});
  std::ifstream in(dir.file("OUT"));
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "old");
}

TEST_F(ReportRun, UserTemplateReachesOnlyTheDataFolder) {
  std::filesystem::create_directory(dir.path() + "/sec");
  // The table is really there, so the refusal comes from the folder it lies in and not from a
  // missing file.
  std::filesystem::copy_file(dir.file("ITEMS.DBF"), dir.path() + "/sec/SCUSER.DBF");
  std::string path = dir.file("USER");  // found as user.rwt
  std::ofstream(dir.file("user.rwt")) << "[print options]\nOutput=File\nFile Name=U,TXT\n[master file]\nFile=SCUSER\n"
                         "System=SECURE_PATH\n[report frame]\nBo:x\n[end frame]\n";
  SetReportPathVariables(dir.path(), dir.path() + "/sec");
  CRwtReport r(&db, rights, nullptr, nullptr);
  boxes.shown.clear();
  EXPECT_EQ(r.RunTemplate(path.c_str(), 1, 0, true), kRwtTableFailed);
  EXPECT_EQ(std::count(boxes.shown.begin(), boxes.shown.end(), 9101), 1);
  CRwtReport missing(&db, rights, nullptr, nullptr);
  EXPECT_EQ(missing.RunTemplate(dir.file("NONE").c_str(), 0, 0), -1);
}

TEST_F(ReportRun, AFailingWriteStopsTheRunAndSaysSoOnce) {
  // Every write to /dev/full fails for lack of space. The C library may hold the bytes back in its
  // buffer, so the failure can appear as late as the flush or the close, and it still has to
  // change the result.
  SetReportOutputOpenHook([](const std::string&) { return std::fopen("/dev/full", "wb"); });
  std::string tpl = "[print options]\nLines=0\n" + master() + "[report frame]\nBo:~N\n[end frame]\n[data spec]\n"
                    "~N: 30 \"\",\"NAME\",\"\"\n";
  boxes.shown.clear();
  int result = 0;
  run(tpl, &result);
  EXPECT_NE(result, 0);
  EXPECT_EQ(std::count(boxes.shown.begin(), boxes.shown.end(), 9115), 1);
}

TEST_F(ReportRun, FrameLongerThanThePageAndPageLines) {
  std::string tpl = "[print options]\nLines=3\nTop=2\n" + master() + "[report frame]\nHe:a\nBo:b\n[end frame]\n";
  CRwtReport r(&db, rights, nullptr, nullptr);
  ASSERT_EQ(r.LoadTemplateText(tpl, "X.RWT", vars), 0);
  boxes.shown.clear();
  EXPECT_EQ(r.Run(), kRwtFrameTooLong);
  EXPECT_EQ(boxes.shown, std::vector<int>{9116});
}

// "After Finish Show" repeats a failure's message with the name it was about.
TEST_F(ReportRun, TheClosingBoxNamesWhatFailed) {
  SetLanguageDir((std::string(QV_SOURCE_DIR) + "/resources/lang/ENG").c_str());
  boxes.shown.clear();
  boxes.texts.clear();
  int result = 0;
  run("Lines=0\nAfter Finish Show=1\n[master file]\nFile=ITEMS\nSystem=DATA_PATH\nTag=NOSUCH\n"
      "[report frame]\nBo:x\n[end frame]\n",
      &result);
  SetLanguageDir(nullptr);
  EXPECT_EQ(result, kRwtIndexFailed);
  // The text is expected twice: once when the index fails and once from After Finish Show at the
  // end. The English folder is set so that the wording is known, and is taken off again after the
  // run.
  EXPECT_EQ(boxes.texts, std::vector<std::string>(2, "Cannot open or build the index NOSUCH."));
}

TEST_F(ReportRun, UnknownCallbackStopsAfter4002) {
  std::string tpl = "Lines=0\n" + master() + "[report frame]\nBo:~X\n[end frame]\n[data spec]\n~X: 5 \"\",\"nope(1)\",\"\"\n";
  boxes.shown.clear();
  int result = -5;
  EXPECT_EQ(run(tpl, &result), "");
  // One box for four records shows that the run stops at the first one.
  EXPECT_EQ(std::count(boxes.shown.begin(), boxes.shown.end(), 4002), 1);
}

}  // namespace

namespace {

class CancelOnce : public RwtDialogs {
 public:
  // -1 never cancels. With 1 the first call answers no and leaves 0, the second answers yes and
  // leaves -1, so the cancel comes once and a second run goes through undisturbed.
  int cancelAfter = -1;
  bool WaitCancelled() override { return cancelAfter >= 0 && cancelAfter-- == 0; }
};

TEST_F(ReportRun, CancelGives9107AndTheSameObjectRunsAgain) {
  CancelOnce cancel;
  cancel.cancelAfter = 1;
  SetReportDialogs(&cancel);
  std::string tpl = "[print options]\nOutput=File\nFile Name=C,TXT\nLines=0\n" + master() +
                    "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  CRwtReport r(&db, rights, nullptr, nullptr);
  ASSERT_EQ(r.LoadTemplateText(tpl, "C.RWT", vars), 0);
  EXPECT_EQ(r.Run(), 9107);
  std::ifstream first(dir.file("C"), std::ios::binary);
  std::stringstream fs;
  fs << first.rdbuf();
  EXPECT_EQ(fs.str(), "A001\r\n");
  // The template is loaded again before the object runs a second time. The file of the first run
  // is replaced and not added to, as A001 stands in it just once below.
  ASSERT_EQ(r.LoadTemplateText(tpl, "C.RWT", vars), 0);
  boxes.answer = kButtonOk;
  EXPECT_EQ(r.Run(), 0);
  std::ifstream in(dir.file("C"), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "A001\r\nA002\r\nB001\r\nB002\r\n");
}

std::vector<std::string> tmpFiles(const std::string& folder) {
  std::vector<std::string> out;
  // Looks in this folder alone and for the extension in capitals. The order of a folder's entries
  // is not fixed, so callers compare lists of at most one name.
  for (const auto& f : std::filesystem::directory_iterator(folder))
    if (f.path().extension() == ".TMP") out.push_back(f.path().string());
  return out;
}

TEST_F(ReportRun, TemporaryIndexIsReusedWhileCurrentAndRemovedAtExit) {
  // With Key and no Tag the run builds an index of its own, ordered by name. The filter drops
  // B002, leaving Ink, ONE, Pen.
  std::string tpl = "Lines=0\n[master file]\nFile=ITEMS\nSystem=DATA_PATH\nKey=NAME\nFilter=AMT<500\n"
                    "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  EXPECT_EQ(run(tpl), "B001|A001|A002|");
  std::vector<std::string> made = tmpFiles(dir.path());
  ASSERT_EQ(made.size(), 1u);
  auto inode = [](const std::string& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  auto first = inode(made[0]);
  EXPECT_EQ(run(tpl), "B001|A001|A002|");
  EXPECT_EQ(inode(made[0]), first);  // the same file, not built again
  std::string other = tpl;
  other.replace(other.find("Key=NAME"), 8, "Key=CODE");
  EXPECT_EQ(run(other), "A001|A002|B001|");  // another key: built anew
  // A file of another process under a name we never made stays.
  std::ofstream(dir.file("T_1.TMP")) << "theirs";
  FreeReportGlobals();
  EXPECT_EQ(tmpFiles(dir.path()), std::vector<std::string>{dir.file("T_1.TMP")});
}

TEST_F(ReportRun, KeyedFilterReadingAnotherRecordFollowsItOnEveryRun) {
  static const FIELD4INFO fields[] = {{"MAXAMT", 'N', 10, 2, 0}, {nullptr, 0, 0, 0, 0}};
  DATA4* limits = d4create(&db.cb4, dir.file("LIMITS.DBF").c_str(), fields, nullptr);
  ASSERT_NE(limits, nullptr);
  for (double v : {500.0, 50.0, 5000.0}) {
    d4blank(limits);
    f4assignDouble(d4field(limits, "MAXAMT"), v);
    ASSERT_EQ(d4append(limits), 0);
  }
  std::string tpl = "Lines=0\n[master file]\nFile=ITEMS\nSystem=DATA_PATH\nKey=NAME\nFilter=AMT<LIMITS->MAXAMT\n"
                    "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  // The amounts are 10, 2.5, 100 and 1234.5. Limit 500 drops B002, 50 drops B001 as well and 5000
  // keeps the four. Going back to record 1 shows that a record dropped under one limit is not lost
  // for the next run.
  struct Step {
    int record;
    const char* expected;
  } steps[] = {{1, "B001|A001|A002|"}, {2, "A001|A002|"}, {3, "B001|A001|B002|A002|"}, {1, "B001|A001|A002|"}};
  for (const Step& s : steps) {
    ASSERT_EQ(d4go(limits, s.record), 0);
    EXPECT_EQ(run(tpl), s.expected) << "limit record " << s.record;
  }
  EXPECT_EQ(tmpFiles(dir.path()).size(), 1u);  // the one tag serves every run
  d4close(limits);
}

TEST_F(ReportRun, TwoProcessesRunOneTemplateWithAKey) {
  std::string tpl = "Lines=0\n[master file]\nFile=ITEMS\nSystem=DATA_PATH\nKey=NAME\n"
                    "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  // Both children wait on the pipe and start together, so that they build and use the index at the
  // same time. They write to files of their own and report by their return value, since a failed
  // expectation in a child would not reach the parent.
  auto children = qvtest::ForkWaiting(go, 2, [&](int child) {
    std::string out = "OUT" + std::to_string(child) + ",TXT";
    for (int i = 0; i < 30; ++i)
      if (run(tpl, nullptr, out) != "B001|A001|B002|A002|") return 1;
    FreeReportGlobals();
    return 0;
  });
  qvtest::ReleaseAndWait(go, children);
  EXPECT_TRUE(tmpFiles(dir.path()).empty());
}

}  // namespace

namespace {

// A clerk whose rights record lets him print to the screen only: the run
// takes the rights the program reads for him.
TEST_F(ReportRun, ScreenOnlyUserGetsThePreviewAfter1039) {
  ASSERT_NO_FATAL_FAILURE(takeRightsOf("YNNNS", rights));
  // The fifth letter is the print right, and S there becomes 3 in byte 5.
  ASSERT_EQ(rights[5], 3);
  RwtPreviewRequest seen;
  std::string text;
  SetReportPreviewHook([&](const RwtPreviewRequest& r) {
    seen = r;
    text = ReadFile(r.path);
  });
  SetReportWorkFolder(dir.path().c_str());
  CRwtReport r(&db, rights, nullptr, nullptr);
  ASSERT_EQ(r.LoadTemplateText("[print options]\nOutput=Printer\nLines=0\nTop=0\n" + master() +
                                   "[report frame]\nTi:shown\n[end frame]\n",
                               "S.RWT", vars),
            0);
  boxes.shown.clear();
  EXPECT_EQ(r.Run(), 0);
  SetReportPreviewHook(nullptr);
  SetReportWorkFolder("");
  EXPECT_EQ(boxes.shown, std::vector<int>{1039});
  EXPECT_EQ(text, "shown\r\n");
  EXPECT_EQ(seen.mayPrint, 0);
  EXPECT_FALSE(std::filesystem::exists(seen.path));  // deleted once the preview has read it
}

TEST_F(ReportRun, SettersAndOptionsAroundTheRun) {
  std::string tpl = "[print options]\nOutput=File\nFile Name=S,TXT\nTop=0\nLines=-60\nAfter Finish Show=1\n" + master() +
                    "[report frame]\nBo:~C\nIb: ~L;1 LINES->CODE ITEMS->CODE\n[end frame]\n"
                    "[item file]\nFile=LINES\nSystem=DATA_PATH\nTag=LCODE\n"
                    "[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n~L: 4 \"\",\"LINES->LINE\",\"\"\n";
  CRwtReport r(&db, rights, nullptr, nullptr);
  ASSERT_EQ(r.LoadTemplateText(tpl, "S.RWT", vars), 0);
  r.SetPageLines(10);      // the template fixed 60
  // Without this call A001 would be followed by its lines x1 and x2 and B002 by y1.
  r.EnableItemHeader(0);   // no item lines at all
  boxes.shown.clear();
  EXPECT_EQ(r.Run(), 0);
  EXPECT_EQ(ReadFile(dir.file("S")), "A001\r\nA002\r\nB001\r\nB002\r\n\f");
  EXPECT_EQ(boxes.shown, std::vector<int>{9601});
}

class DebugCancel : public RwtDialogs {
 public:
  bool Debug(const std::string& mainLine, const std::string&) override {
    lines.push_back(mainLine);
    // The second call answers false, which cancels the pass. The line on show is still written:
    // A002 is in the output though its dialog was the one that cancelled.
    return lines.size() < 2;
  }
  std::vector<std::string> lines;
};

TEST_F(ReportRun, DebugDialogShowsEachLineAndCancelEndsThePass) {
  DebugCancel debug;
  SetReportDialogs(&debug);
  int result = 0;
  std::string out = run("Lines=0\nDebug=1\n" + master() +
                            "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n",
                        &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(debug.lines, (std::vector<std::string>{"A001", "A002"}));
  EXPECT_EQ(out, "A001|A002|");
}

// A callback that tries to run the report again, then closes its owner.
struct Owner {
  CRwtReport* report = nullptr;
  // Takes the result of the inner Run; -5 would mean that the callback was not reached. alive,
  // below, is what the owner hook reports.
  int nested = -5;
  bool alive = true;
};
// A callback is a plain function without captures, so it finds the owner here.
Owner* g_owner = nullptr;

TEST_F(ReportRun, NoSecondRunWhileOneRunsAndAClosedOwnerStopsIt) {
  Owner owner;
  g_owner = &owner;
  // While the line of A001 is put together, the callback calls Run on the same report and is
  // turned away with kRwtCancelled, then marks the owner closed. The outer run asks the fourth
  // owner hook, gets false and ends before writing that line.
  static const RwtCallback callbacks[] = {{"c_again", [](CRwtReport* r, const char*) -> const void* {
                                             g_owner->nested = r->Run();
                                             g_owner->alive = false;
                                             return "";
                                           }},
                                          {nullptr, nullptr}};
  SetReportOwnerHooks({nullptr, nullptr, nullptr, [](void* o) { return static_cast<Owner*>(o)->alive; }});
  CRwtReport r(&db, rights, &owner, callbacks);
  owner.report = &r;
  ASSERT_EQ(r.LoadTemplateText("[print options]\nOutput=File\nFile Name=N,TXT\nTop=0\nLines=0\n" + master() +
                                   "[report frame]\nBo:~C~X\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n"
                                   "~X: 1 \"\",\"c_again()\",\"\"\n",
                               "N.RWT", vars),
            0);
  EXPECT_EQ(r.Run(), kRwtCancelled);
  SetReportOwnerHooks({});
  EXPECT_EQ(owner.nested, kRwtCancelled);  // refused while running
  EXPECT_EQ(ReadFile(dir.file("N")), "");   // stopped before its first line was written
}

TEST_F(ReportRun, QuotedCallbackInAFilterAndTheConditionOfferedAgain) {
  static const RwtCallback callbacks[] = {
      {"c_grp", [](CRwtReport*, const char*) -> const void* { return "G2"; }}, {nullptr, nullptr}};
  // Quotes in a filter do not hide the callback: 'c_grp()' is replaced by its value, so the filter
  // reads GRP='G2' and keeps B001 and B002.
  std::string tpl = "[print options]\nOutput=File\nFile Name=Q,TXT\nTop=0\nLines=0\nCondition=ON\n"
                    "[master file]\nFile=ITEMS\nSystem=DATA_PATH\nTag=CODE\nFilter=GRP='c_grp()'\n"
                    "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  CRwtReport r(&db, rights, nullptr, callbacks);
  ASSERT_EQ(r.LoadTemplateText(tpl, "Q.RWT", vars), 0);
  EXPECT_EQ(r.Run(), 0);
  EXPECT_EQ(ReadFile(dir.file("Q")), "B001\r\nB002\r\n");

  // A typed condition is offered again when the same template runs next.
  struct Typed : RwtDialogs {
    std::string offered;
    int AskScope(RwtScopeRequest& req) override {
      offered = req.condition;
      req.condition = "AMT>200";
      return 0;
    }
  } typed;
  SetReportDialogs(&typed);
  std::string expr = "[print options]\nOutput=File\nFile Name=Q,TXT\nTop=0\nLines=0\nCondition=AMT>5\n" + master() +
                     "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  {
    CRwtReport first(&db, rights, nullptr, nullptr);
    ASSERT_EQ(first.LoadTemplateText(expr, "E.RWT", vars), 0);
    EXPECT_EQ(first.Run(), 0);
    EXPECT_EQ(typed.offered, "AMT>5");
    EXPECT_EQ(ReadFile(dir.file("Q")), "B002\r\n");
  }
  // The first report is gone by now, so the typed condition is remembered outside the object and
  // comes back for the same template in a new one.
  CRwtReport second(&db, rights, nullptr, nullptr);
  ASSERT_EQ(second.LoadTemplateText(expr, "E.RWT", vars), 0);
  EXPECT_EQ(second.Run(), 0);
  EXPECT_EQ(typed.offered, "AMT>200");
}

TEST(ReportOutputPath, NamesPlacedInTheOutputFolder) {
  unsetenv("TMP");
  SetReportWorkFolder("/data/co");
  // The name is put in capitals and into the work folder; an empty name becomes the second
  // argument with .TXT. A name ending in a slash is a folder of its own, and the second argument
  // is then added without an extension: /x/REP.
  EXPECT_EQ(MakeOutputPath("out.txt", "REP"), "/data/co/OUT.TXT");
  EXPECT_EQ(MakeOutputPath("", "REP"), "/data/co/REP.TXT");
  EXPECT_EQ(MakeOutputPath("/x/", "REP"), "/x/REP");
  // The override replaces the name given, unless the third argument is false; it is set back to
  // empty for later tests.
  SetOutputFileOverride("mine.txt");
  EXPECT_EQ(MakeOutputPath("out.txt", "REP"), "/data/co/MINE.TXT");
  EXPECT_EQ(MakeOutputPath("out.txt", "REP", false), "/data/co/OUT.TXT");
  SetOutputFileOverride("");
  SetReportWorkFolder("");
  // Refused are names with a folder in them, the two dots, an empty name and the extensions of
  // tables, indexes and memo files, in capitals or not.
  for (const char* bad : {"../x", "/etc/x", "a/b", "ARMAS.DBF", "x.cdx", "m.FPT", "..", ""}) EXPECT_FALSE(IsSafeOutputName(bad)) << bad;
  for (const char* good : {"x", "OUT.TXT", "report1.csv"}) EXPECT_TRUE(IsSafeOutputName(good)) << good;
}

TEST(ReportIndexCurrent, ComparesTheRealFilesTimes) {
  qvtest::TempDir d;
  std::ofstream(d.file("T.DBF")) << "t";
  // The result is 2 without an index file, 1 when the index is newer than the table and 0 when it
  // is older.
  EXPECT_EQ(CheckIndexCurrent(d.path(), "T", d.path(), "T_1.TMP"), 2);
  std::ofstream(d.file("T_1.TMP")) << "i";
  std::filesystem::last_write_time(d.file("T.DBF"), std::filesystem::last_write_time(d.file("T_1.TMP")) - std::chrono::seconds(5));
  EXPECT_EQ(CheckIndexCurrent(d.path(), "T", d.path(), "T_1.TMP"), 1);
  std::filesystem::last_write_time(d.file("T.DBF"), std::filesystem::last_write_time(d.file("T_1.TMP")) + std::chrono::seconds(5));
  EXPECT_EQ(CheckIndexCurrent(d.path(), "T", d.path(), "T_1.TMP"), 0);
  std::ofstream(d.file("X.CDX")) << "i";
  EXPECT_NE(CheckIndexCurrent(d.path(), "T", d.path(), "X"), 2);  // no extension: CDX
}

}  // namespace

namespace {

TEST_F(ReportRun, UnknownNamesAndTooManyVariablesStopTheRun) {
  boxes.shown.clear();
  int result = -5;
  EXPECT_EQ(run("Lines=0\n" + master() + "[report frame]\nBo:~X\n[end frame]\n[data spec]\n~X: 5 \"\",\"\",\"V=NOSUCH+1\"\n",
                &result),
            "");
  EXPECT_EQ(boxes.shown, std::vector<int>{9112});

  // The names run from V0 to V269 without repeats, f * 90 + i, so the three fields together define
  // 270 variables, which is more than a run accepts.
  std::string defs;
  for (int f = 0; f < 3; ++f) {  // 3 x 90 assignments; a line holds at most 1,318 bytes
    defs += "~X" + std::to_string(f) + ": 1 \"\",\"\",\"";
    for (int i = 0; i < 90; ++i) defs += "V" + std::to_string(f * 90 + i) + "=1;";
    defs += "\"\n";
  }
  boxes.shown.clear();
  boxes.plain.clear();
  EXPECT_EQ(run("Lines=0\n" + master() + "[report frame]\nBo::~X0~X1~X2\nSu:end\n[end frame]\n[data spec]\n" + defs, &result),
            "");
  EXPECT_EQ(boxes.shown, std::vector<int>{});  // a plain box without a number
  EXPECT_EQ(std::count(boxes.plain.begin(), boxes.plain.end(), "\xB5\xD1\xC7\xE1\xBB\xC3\xC1\xD2\xA1\xE0\xA1\xD4\xB9\xE4\xBB"), 1);
  // A variable assigned a value of another type.
  boxes.shown.clear();
  // The first assignment fixes V as a number, so the text that follows is refused with 9122.
  run("Lines=0\n" + master() + "[report frame]\nBo:~X\n[end frame]\n[data spec]\n~X: 1 \"\",\"\",\"V=1;V='a'\"\n", &result);
  EXPECT_EQ(boxes.shown, std::vector<int>{9122});
}

}  // namespace

namespace {

TEST_F(ReportRun, FileSpecSetterAndExpressionEvaluation) {
  CRwtReport r(&db, rights, nullptr, nullptr);
  // The template has no master file section; SetFileSpec supplies the table instead, and must come
  // between loading and Run. An empty alias is refused with -1. The filter AMT>50 leaves 100 and
  // 1234.50.
  ASSERT_EQ(r.LoadTemplateText("[print options]\nOutput=File\nFile Name=F,TXT\nTop=0\nLines=0\n"
                               "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n",
                               "F.RWT", vars),
            0);
  EXPECT_EQ(r.SetFileSpec(0, "ITEMS", "", "", "", "", "", "", "", "", "", "", ""), -1);  // no alias
  ASSERT_EQ(r.SetFileSpec(0, "ITEMS", "I", "", "CODE", dir.path().c_str(), "", "", "AMT>50", "", "", "", ""), 0);
  EXPECT_EQ(r.Run(), 0);
  EXPECT_EQ(ReadFile(dir.file("F")), "B001\r\nB002\r\n");

  // Evaluation against the first table: numbers, texts, and null on a parse error.
  CRwtReport e(&db, rights, nullptr, nullptr);
  ASSERT_EQ(e.LoadTemplateText(master(), "G.RWT", vars), 0);
  ASSERT_EQ(e.OpenTables(), 0);
  // Expressions are worked out on the current record, so the table has to be positioned first: at
  // A001, AMT*2 is 20. TRIM takes the blanks that fill NAME to 30 characters.
  GoTopDbf(code4data(&db.cb4, "ITEMS"));
  const RwtValue* v = e.EvaluateExpression("AMT*2");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, 'n');
  EXPECT_DOUBLE_EQ(v->number, 20.0);
  v = e.EvaluateExpression("TRIM(NAME)+'!'");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->text, "ONE TWO THREE FOUR!");
  boxes.shown.clear();
  EXPECT_EQ(e.EvaluateExpression("AMT*("), nullptr);
  EXPECT_EQ(boxes.shown, std::vector<int>{4002});
  e.Finish(0);
}

TEST_F(ReportRun, RunTemplateClosesTheTemplatesTablesWhenAsked) {
  std::ofstream(dir.file("C.RWT")) << "[print options]\nOutput=File\nFile Name=C,TXT\nTop=0\nLines=0\n" << master()
                                   << "[report frame]\nBo:x\n[end frame]\n";
  SetReportPathVariables(dir.path(), dir.path());
  DATA4* open = OpenDbf(&db.cb4, dir.path().c_str(), "ITEMS", nullptr);
  ASSERT_NE(open, nullptr);
  // The run walks the whole table, so finding record 3 again shows that the position was put back.
  d4go(open, 3);
  {
    CRwtReport r(&db, rights, nullptr, nullptr);
    EXPECT_EQ(r.RunTemplate(dir.file("C").c_str(), 0, 0), 0);
    // A table the caller had open stays open, on its record.
    ASSERT_EQ(code4data(&db.cb4, "ITEMS"), open);
    EXPECT_EQ(d4recNo(open), 3);
  }
  CRwtReport r(&db, rights, nullptr, nullptr);
  // With 1 as second argument the run closes the table even though the caller had opened it. The
  // pointer open is no longer valid after this line.
  EXPECT_EQ(r.RunTemplate(dir.file("C").c_str(), 1, 0), 0);
  EXPECT_EQ(code4data(&db.cb4, "ITEMS"), nullptr);
  SetReportPathVariables("", "");
}

}  // namespace

namespace {

class TypedScope : public RwtDialogs {
 public:
  std::string from, to, shownFrom, shownTo;
  int AskScope(RwtScopeRequest& r) override {
    shownFrom = r.from;
    shownTo = r.to;
    r.from = from;
    r.to = to;
    return 0;
  }
};

TEST_F(ReportRun, CurrentRecordRangeAndTheScopeDialogLiftingIt) {
  DATA4* open = OpenDbf(&db.cb4, dir.path().c_str(), "ITEMS", nullptr);
  ASSERT_NE(open, nullptr);
  // CUR stands for the key of the open table's current record, and the selected tag says which key
  // that is: B001 here.
  d4tagSelect(open, d4tag(open, "CODE"));
  d4go(open, 3);  // B001
  std::string tpl = "Lines=0\n" + master() + "[range of report]\nfrom=CUR\n[report frame]\nBo:~C\n[end frame]\n"
                    "[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  EXPECT_EQ(run(tpl), "B001|");
  EXPECT_EQ(d4recNo(open), 3);

  TypedScope typed;
  typed.from = "A002";
  typed.to = "B001";
  SetReportDialogs(&typed);
  // The range typed takes the place of CUR, so A002 is printed as well. Leaving the upper end
  // empty further down keeps the offered B001, which gives A001 to B001.
  EXPECT_EQ(run("Select Scope=1\n" + tpl), "A002|B001|");
  EXPECT_EQ(typed.shownFrom.substr(0, 4), "B001");  // the current key was offered
  typed.from = "A001";
  typed.to = "";  // the key shown stays
  EXPECT_EQ(run("Select Scope=1\n" + tpl), "A001|A002|B001|");
}

TEST_F(ReportRun, ToShorterThanTheKeyComparesItsOwnLength) {
  // Keys are compared with the A of the upper end over one character, so A001 and A002 are inside;
  // compared at full length A001 would lie above A.
  std::string tpl = "Lines=0\n" + master() + "[range of report]\nfrom=A\nto=A\n[report frame]\nBo:~C\n[end frame]\n"
                    "[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n";
  EXPECT_EQ(run(tpl), "A001|A002|");
  // No key starts at C or above, so the range is empty and says so by its result.
  int result = 0;
  run("Lines=0\n" + master() + "[range of report]\nfrom=C\n[report frame]\nBo:x\n[end frame]\n", &result);
  EXPECT_EQ(result, kRwtEmpty);
}

}  // namespace

namespace {

bool g_afterPrinted = false;

TEST_F(ReportRun, AFailedPrinterWriteStopsWithoutTheAfterPrintCallback) {
  int writes = 0;
  SetReportPrinterHooks({[](const std::string&) { return true; },
                         [&writes](const char*, size_t) { return ++writes < 3; },  // the third write fails
                         []() { return true; }, nullptr});
  g_afterPrinted = false;
  CRwtReport r(&db, rights, nullptr, nullptr);
  r.SetAfterPrintCallback([](CRwtReport*, void*) { g_afterPrinted = true; });
  ASSERT_EQ(r.LoadTemplateText("[print options]\nOutput=Printer\nTop=0\nLines=0\n" + master() +
                                   "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n",
                               "P.RWT", vars),
            0);
  boxes.shown.clear();
  EXPECT_NE(r.Run(), 0);
  SetReportPrinterHooks({});
  EXPECT_FALSE(g_afterPrinted);
  EXPECT_EQ(std::count(boxes.shown.begin(), boxes.shown.end(), 9115), 1);
  EXPECT_EQ(writes, 3);  // nothing more after the failure
}

TEST_F(ReportRun, NothingIsWrittenPastALineBuffer) {
  // 1,400 blanks push what follows beyond the 1,318 bytes a line holds, and Right=5000 makes the
  // fill, the right alignment and the centring ask for far more than that. The lines have to be
  // cut, and the run still ends with 0.
  std::string far(1400, ' ');
  std::string tpl = "Lines=0\nRight=5000\nPrint Control=27 27 27\n" + master() + "[report frame]\nTi:\\LINE\nTi:`right\nTi:^mid^\n"
                    "Bo:" + far + "~N\nBo:~C" + far + "x\n[end frame]\n[data spec]\n~N: -90 \"\",\"NAME\",\"\"\n"
                    "~C: 4 \"\",\"CODE\",\"\",CZ,1\n";
  int result = -5;
  std::string out = run(tpl, &result);
  EXPECT_EQ(result, 0);
  size_t start = 0;
  while (start < out.size()) {
    size_t bar = out.find('|', start);
    if (bar == std::string::npos) break;
    EXPECT_LE(bar - start, 1322u);  // the codes sent first, then at most a buffer's width
    start = bar + 1;
  }
  EXPECT_NE(out.find("A001"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ReportRun, ATableWithoutAnOpenIndexTakesTheOneNamedLikeIt) {
  // Without the index the tag CODE is unknown at first; the run has to open the index file named
  // like the table. If it did not, it would end like the run with NOSUCH, with no text.
  db.cb4.autoOpen = 0;
  EXPECT_EQ(run("Lines=0\n" + master() + "[report frame]\nBo:~C\n[end frame]\n[data spec]\n~C: 4 \"\",\"CODE\",\"\"\n"),
            "A001|A002|B001|B002|");
}

}  // namespace
