// Expressions: operators and their precedence, the comparison rules, the
// functions with their edge cases, static lengths, fields of every type,
// alias->field, the name hook, parse failures and index key encodings.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace {

using qvtest::EngineTest;
using qvtest::reportedErrors;

// Frees a parsed expression when its owner goes out of scope. Expressions are locals of the test
// bodies, so they are released before the fixture is torn down and its tables go away.
struct ExprDeleter {
  void operator()(EXPR4* e) const { expr4free(e); }
};
using Expr = std::unique_ptr<EXPR4, ExprDeleter>;

// The entries give name, type, width and decimals, and the list ends at the entry with a null
// name. The widths are part of what the tests check: STKCOD+PEOPLE+DTOS(DOCDAT) is expected to be
// 38 long because 20 + 10 + 8 is 38. Changing a width here means recomputing the lengths expected
// below.
const FIELD4INFO kMainFields[] = {
    {"STKCOD", 'C', 20, 0, 0},  {"PEOPLE", 'C', 10, 0, 0},  {"SLMCOD", 'C', 10, 0, 0},
    {"CUSCOD", 'C', 10, 0, 0},  {"SHIPTO", 'C', 10, 0, 0},  {"DOCNUM", 'C', 12, 0, 0},
    {"SEQNUM", 'C', 3, 0, 0},   {"RECTYP", 'C', 1, 0, 0},   {"REFNUM", 'C', 12, 0, 0},
    {"POSOPR", 'C', 1, 0, 0},   {"LOCCOD", 'C', 4, 0, 0},   {"TAKFLG", 'C', 1, 0, 0},
    {"TRNSTAT", 'C', 1, 0, 0},  {"ACCCOD", 'C', 4, 0, 0},   {"ACCNUM", 'C', 15, 0, 0},
    {"DEPCOD", 'C', 4, 0, 0},   {"DOCDAT", 'D', 8, 0, 0},   {"VOUDAT", 'D', 8, 0, 0},
    {"XUNITPR", 'N', 12, 2, 0}, {"C1", 'N', 15, 2, 0},      {"C2", 'N', 15, 2, 0},
    {"FLAG", 'L', 1, 0, 0},     {"NOTE", 'M', 4, 0, 0},     {"RATE", 'B', 8, 4, 0},
    {"COUNT", 'I', 4, 0, 0},    {"PRICE", 'Y', 8, 4, 0},    {"STAMP", 'T', 8, 0, 0},
    {nullptr, 0, 0, 0, 0}};

// Gives each test a table MAIN holding one record, positioned on that record. Tests change the
// record buffer through set() and evaluate expressions against it, so expected values depend on
// what SetUp stores.
class ExprTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetBuddhistEra(0);  // DTOC and CTOD read the process-wide era
    main_ = d4create(&cb, dir.file("MAIN").c_str(), kMainFields, nullptr);
    ASSERT_NE(main_, nullptr);
    // Blanking first matters for the fields that are not set below. REFNUM stays blank, and both
    // REFNUM='  ' and the document query further down count on that.
    d4blank(main_);
    set("STKCOD", "ST-001");
    set("PEOPLE", "P1");
    set("SLMCOD", "S1");
    set("CUSCOD", "C001");
    set("SHIPTO", "SH1");
    set("DOCNUM", "PV0001");
    set("SEQNUM", "001");
    set("RECTYP", "1");
    set("POSOPR", "1");
    set("LOCCOD", "L1");
    set("TAKFLG", "3");
    set("TRNSTAT", "U");
    set("ACCCOD", "A1");
    set("ACCNUM", "1100");
    set("DEPCOD", "D1");
    set("DOCDAT", "20240315");
    set("VOUDAT", "20240301");
    f4assignDouble(d4field(main_, "XUNITPR"), 12.5);
    f4assignDouble(d4field(main_, "C1"), 100.25);
    f4assignDouble(d4field(main_, "C2"), 0.5);
    set("FLAG", "T");
    ASSERT_EQ(f4memoAssign(d4field(main_, "NOTE"), "memo text"), 0);
    f4assignDouble(d4field(main_, "RATE"), -1.25);
    f4assignDouble(d4field(main_, "COUNT"), -7);
    f4assignDouble(d4field(main_, "PRICE"), 3.1416);
    set("STAMP", "20240102");
    // The buffer has to be filled before it is written. Afterwards the table has one record and
    // the go makes it current, which is what RECNO() and RECCOUNT() giving 1 rest on.
    ASSERT_EQ(d4write(main_, 0, 0), 0);
    ASSERT_EQ(d4go(main_, 1), 0);
  }

  // Changes the current record's buffer without writing it to the file. That is enough for the
  // tests, since a parsed expression picks up the new content at its next evaluation.
  void set(const char* field, const char* value) { f4assign(d4field(main_, field), value); }

  // Field names without an alias resolve against d, or against MAIN when d is null. A failed parse
  // comes back as an empty pointer, which callers must check before using it.
  Expr parse(const std::string& text, DATA4* d = nullptr) {
    return Expr(expr4parse(d ? d : main_, text.c_str()));
  }

  // The value as text: characters raw, numbers "%.10g", dates CCYYMMDD,
  // logicals T/F.
  static std::string render(EXPR4* e) {
    switch (expr4type(e)) {
      case 'C': {
        char* p = nullptr;
        // The length has to come from the call, because a value can be shorter than the static
        // length: TRIM(STKCOD) yields 6 characters of a possible 20. Copying into a string also
        // detaches the result from storage that a later evaluation may change.
        int n = expr4vary(e, &p);
        return std::string(p, static_cast<size_t>(n));
      }
      case 'n': {
        char buf[40];
        // Ten significant digits hide binary noise, so ROUND(2.345,2) reads as 2.35. The longest
        // output is a sign, ten digits, a point and a three-digit exponent, about 17 characters,
        // well inside the buffer.
        std::snprintf(buf, sizeof buf, "%.10g", expr4double(e));
        return buf;
      }
      case 'D': return expr4str(e);
      case 'L': return expr4true(e) ? "T" : "F";
      default: return "?";
    }
  }

  std::string eval(const std::string& text) {
    Expr e = parse(text);
    if (!e) return "<parse failed>";
    return render(e.get());
  }

  // Creates a small table open under its own name as alias.
  DATA4* table(const char* name, const std::vector<FIELD4INFO>& fields) {
    // Works on a copy so that callers list just the real fields; the terminating null entry is
    // appended here.
    std::vector<FIELD4INFO> list = fields;
    list.push_back({nullptr, 0, 0, 0, 0});
    DATA4* d = d4create(&cb, dir.file(name).c_str(), list.data(), nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so a failure is recorded and
    // the null pointer is still returned. Callers that go on to use the table check it themselves.
    EXPECT_NE(d, nullptr) << name;
    return d;
  }

  DATA4* main_ = nullptr;
};

struct Case {
  const char* text;
  int type;
  const char* value;
};

class ExprCases : public ExprTest {
 protected:
  // Parses each row afresh and compares type before value. A row that does not parse leaves this
  // function through the assertion, so the rows after it are not run; a wrong type or value lets
  // the loop continue. The trace puts the expression text into the failure message.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      Expr e = parse(c.text);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(expr4type(e.get()), c.type);
      EXPECT_EQ(render(e.get()), c.value);
    }
  }
};

// Operators of equal rank group from the left, powers included: 2^3^2 is 8^2 = 64, where grouping
// from the right would give 512. The remainder takes the sign of the divisor: -7%3 is -7 + 9 = 2,
// and 7%-3 is 7 - 9 = -2. Division or remainder by zero yields 0 and evaluation carries on, so
// 1/0+2 is 2.
TEST_F(ExprCases, PrecedenceAndArithmetic) {
  check({
      {".NOT. .F. .AND. .F.", 'L', "F"},  // (.NOT. a) .AND. b
      {".NOT. .T. .OR. .T.", 'L', "T"},
      {".T. .OR. .F. .AND. .F.", 'L', "T"},
      {".NOT. 1 = 2", 'L', "T"},           // .NOT. binds looser than =
      {"!.T.", 'L', "F"},
      {".NOT..NOT..T.", 'L', "T"},
      {"1=1.AND.2=2", 'L', "T"},           // "1." is no number before AND
      {"2+3*4", 'n', "14"},
      {"(2+3)*4", 'n', "20"},
      {"2*3^2", 'n', "18"},
      {"2**3", 'n', "8"},
      {"2^3^2", 'n', "64"},
      {"-2^2", 'n', "4"},                  // the sign belongs to the operand
      {"10-4-3", 'n', "3"},
      {"12/4/3", 'n', "1"},
      {".5+1", 'n', "1.5"},
      {"-(1+2)", 'n', "-3"},
      {"7%3", 'n', "1"},
      {"-7%3", 'n', "2"},
      {"7%-3", 'n', "-2"},
      {"1/0", 'n', "0"},
      {"5%0", 'n', "0"},
      {"1/0+2", 'n', "2"},
  });
}

// With =, the right operand sets how many characters count: 'ABC'='AB' compares two and holds, and
// anything equals ''. A shorter left side is padded with blanks, so 'AB'='ABC' fails while
// 'AB'='AB ' holds. The same cut applies to <=, which makes 'ABC'<='AB' true. == pads the shorter
// side instead and compares in full. REFNUM='  ' therefore looks at the first two characters of
// the field, not at all twelve.
TEST_F(ExprCases, ComparisonsFollowTheInexactRule) {
  check({
      {"'ABC'='AB'", 'L', "T"},
      {"'AB'='ABC'", 'L', "F"},
      {"'AB'='AB '", 'L', "T"},
      {"'X'=''", 'L', "T"},
      {"''='X'", 'L', "F"},
      {"'ABC'=='AB'", 'L', "F"},
      {"'AB'=='AB  '", 'L', "T"},
      {"'AB  '=='AB'", 'L', "T"},
      {"'ABC'#'AB'", 'L', "F"},
      {"'AB'#'ABC'", 'L', "T"},
      {"'AB'<>'AB'", 'L', "F"},
      {"'AB'!='ABC'", 'L', "T"},
      {"'AB'<'ABC'", 'L', "T"},
      {"'ABC'<='AB'", 'L', "T"},
      {"'ABD'>'ABC'", 'L', "T"},
      {"'a'>'B'", 'L', "T"},
      {"'\xA1'>'z'", 'L', "T"},  // bytes compare unsigned
      {"'BC'$'ABCD'", 'L', "T"},
      {"'BD'$'ABCD'", 'L', "F"},
      {"''$'X'", 'L', "T"},
      {"'AB '$'AB'", 'L', "F"},
      {"1<2", 'L', "T"},
      {"2<=2", 'L', "T"},
      {"3>=4", 'L', "F"},
      {"1=1.0", 'L', "T"},
      {"1#2", 'L', "T"},
      {".F.<.T.", 'L', "T"},
      {".T.=.Y.", 'L', "T"},
      {"STOD('20240315')>STOD('20240314')", 'L', "T"},
      {"STOD('        ')<STOD('00010101')", 'L', "T"},
      {"REFNUM='  '", 'L', "T"},
      {"DOCNUM#'  '", 'L', "T"},
  });
}

// Both operators keep the total length. Minus moves the trailing blanks of the left operand to the
// end of the result, so 'AB  '-'CD' becomes ABCD and two blanks. Blanks leading the right operand
// stay where they are, as 'AB'-' CD ' shows. Three kinds of quotes are accepted, which lets a
// literal contain the other kinds.
TEST_F(ExprCases, CharacterOperators) {
  check({
      {"'AB  '+'CD'", 'C', "AB  CD"},
      {"'AB  '-'CD'", 'C', "ABCD  "},
      {"'AB'-' CD '", 'C', "AB CD "},
      {"'AB'+''+'C'", 'C', "ABC"},
      {"\"A'B\"+[x]", 'C', "A'Bx"},
  });
}

// Halves round away from zero, and 1.005 must give 1.01 although its binary value lies slightly
// below the half. A value that rounds to zero loses its minus sign. A number too wide for its
// field turns into asterisks, and without a width the result is 10 characters with no decimals.
// VAL reads the leading number and ignores what follows, giving 0 when there is none.
TEST_F(ExprCases, StrAndVal) {
  check({
      {"STR(2.5,3)", 'C', "  3"},
      {"STR(-2.5,3)", 'C', " -3"},
      {"STR(-0.004,6,2)", 'C', "  0.00"},
      {"STR(123456,5)", 'C', "*****"},
      {"STR(1.005,6,2)", 'C', "  1.01"},
      {"STR(42)", 'C', "        42"},
      {"STR(3.14159,8,3)", 'C', "   3.142"},
      {"STR(7,2+1)", 'C', "  7"},
      {"VAL(' -1.5x')", 'n', "-1.5"},
      {"VAL('abc')", 'n', "0"},
      {"VAL('')", 'n', "0"},
      {"VAL('12')+1", 'n', "13"},
  });
}

// Positions count from 1, and a start of 0 is taken as 1, so SUBSTR('ABCDE',0,2) is AB and not A.
// Starts past the end and counts of zero or less give an empty string instead of failing. PADL
// cuts text that is too long on the right, keeping ABC of ABCDE. AT returns 0 for an empty search
// text as well as for one not found, although $ treats the empty text as contained.
TEST_F(ExprCases, SubstringsAndTrimming) {
  check({
      {"SUBSTR('ABCDE',2,3)", 'C', "BCD"},
      {"SUBSTR('ABCDE',4)", 'C', "DE"},
      {"SUBSTR('ABCDE',6)", 'C', ""},
      {"SUBSTR('ABCDE',9,2)", 'C', ""},
      {"SUBSTR('ABCDE',4,10)", 'C', "DE"},
      {"SUBSTR('ABCDE',0,2)", 'C', "AB"},
      {"SUBSTR('ABCDE',2,0)", 'C', ""},
      {"SUBSTR('ABCDE',2,-1)", 'C', ""},
      {"LEFT('ABC',2)", 'C', "AB"},
      {"LEFT('ABC',0)", 'C', ""},
      {"LEFT('ABC',-1)", 'C', ""},
      {"LEFT('ABC',5)", 'C', "ABC"},
      {"RIGHT('ABC',2)", 'C', "BC"},
      {"RIGHT('ABC',9)", 'C', "ABC"},
      {"RIGHT('ABC',0)", 'C', ""},
      {"UPPER('aBz\xA1')", 'C', "ABZ\xA1"},  // Thai bytes stay
      {"LOWER('AbZ')", 'C', "abz"},
      {"TRIM('  A  ')", 'C', "  A"},
      {"RTRIM('A  ')", 'C', "A"},
      {"LTRIM('  A  ')", 'C', "A  "},
      {"ALLTRIM('  A  ')", 'C', "A"},
      {"ALLTRIM('   ')", 'C', ""},
      {"SPACE(3)", 'C', "   "},
      {"SPACE(0)", 'C', ""},
      {"REPLICATE('AB',3)", 'C', "ABABAB"},
      {"PADL('AB',4)", 'C', "  AB"},
      {"PADR('AB',4,'*')", 'C', "AB**"},
      {"PADL('ABCDE',3)", 'C', "ABC"},
      {"AT('C','ABCD')", 'n', "3"},
      {"AT('X','ABCD')", 'n', "0"},
      {"AT('','ABCD')", 'n', "0"},
      {"LEN('ABC  ')", 'n', "5"},
      {"LEN(TRIM(STKCOD))", 'n', "6"},
      {"substr('abc',2,1)", 'C', "b"},
  });
}

// Date arithmetic counts days: 15 March plus 17 uses 16 days to reach the 31st and lands on 1
// April. A blank date gives blanks as text and 0 for YEAR and DOW, and DOW numbers Sunday as 1, so
// Friday is 6. The huge offsets probe two cases: 3333333333333333333 still fits a 64-bit integer,
// while 10^300 fits none, so the range has to be checked before a double is converted to a day
// number.
TEST_F(ExprCases, DatesAndTheirFunctions) {
  check({
      {"DTOS(STOD('20240315'))", 'C', "20240315"},
      {"DTOS(STOD(''))", 'C', "        "},
      {"DTOS(STOD('20240315')+17)", 'C', "20240401"},
      {"DTOS(STOD('20240301')-1)", 'C', "20240229"},
      {"DTOS(1+STOD('20241231'))", 'C', "20250101"},
      {"STOD('20240315')-STOD('20240101')", 'n', "74"},
      {"DTOS(STOD('')+5)", 'C', "        "},  // no date stays no date
      {"DTOS(DOCDAT)", 'C', "20240315"},
      {"DTOS(DOCDAT+1)", 'C', "20240316"},
      {"DOCDAT-VOUDAT", 'n', "14"},
      {"DTOC(DOCDAT)", 'C', "03/15/24"},
      {"DTOC(STOD(''))", 'C', "        "},
      {"DTOS(CTOD('03/15/24'))", 'C', "20240315"},
      {"YEAR(DOCDAT)", 'n', "2024"},
      {"MONTH(DOCDAT)", 'n', "3"},
      {"DAY(DOCDAT)", 'n', "15"},
      {"YEAR(STOD(''))", 'n', "0"},
      {"DOW(DOCDAT)", 'n', "6"},
      {"DOW(STOD(''))", 'n', "0"},
      {"CDOW(DOCDAT)", 'C', "Friday"},
      {"CMONTH(DOCDAT)", 'C', "March"},
      {"CDOW(STOD(''))", 'C', ""},
      {"DOCDAT", 'D', "20240315"},
      {"STOD('')", 'D', "        "},
      {"DTOS(MAX(DOCDAT,VOUDAT))", 'C', "20240315"},
      {"DTOS(MIN(DOCDAT,VOUDAT))", 'C', "20240301"},
      {"EMPTY(STOD(''))", 'L', "T"},
      {"EMPTY(DOCDAT)", 'L', "F"},
      // Days beyond 9999 or before year 1, however far, give no date.
      {"DTOS(STOD('20240101')+3333333333333333333)", 'C', "        "},
      {"STOD('20240101')+3333333333333333333", 'D', "        "},
      {"DTOS(STOD('20240101')-3333333333333333333)", 'C', "        "},
      {"DTOS(STOD('20240101')+10^300)", 'C', "        "},
      {"DTOS(STOD('99991231')+1)", 'C', "        "},
      {"DTOS(STOD('99991230')+1)", 'C', "99991231"},
      {"YEAR(STOD('20240101')+3333333333333333333)", 'n', "0"},
      {"DOW(STOD('20240101')+3333333333333333333)", 'n', "0"},
  });
}

// IIF pads its shorter character branch to the longer one, so 'AB' beside 'WXYZ' comes out four
// wide and the result has one width whichever branch is taken. INT drops the fraction towards
// zero, while ROUND moves halves away from it and accepts negative places: 1234 at -2 is 1200.
// TIME() and DATE() change from run to run, so the tests check just a length and a comparison with
// a fixed past date.
TEST_F(ExprCases, NumericAndLogicalFunctions) {
  check({
      {"IIF(.T.,'AB','WXYZ')", 'C', "AB  "},
      {"IIF(1>2,'AB','WXYZ')", 'C', "WXYZ"},
      {"IIF(1>2,1,2)", 'n', "2"},
      {"IIF(FLAG,IIF(.F.,1,3),2)", 'n', "3"},
      {"ABS(-2.5)", 'n', "2.5"},
      {"INT(-2.7)", 'n', "-2"},
      {"INT(2.7)", 'n', "2"},
      {"ROUND(2.345,2)", 'n', "2.35"},
      {"ROUND(1.005,2)", 'n', "1.01"},
      {"ROUND(-2.5,0)", 'n', "-3"},
      {"ROUND(1234,-2)", 'n', "1200"},
      {"MAX(1,2)", 'n', "2"},
      {"MIN(1,2)", 'n', "1"},
      {"EMPTY('  ')", 'L', "T"},
      {"EMPTY('')", 'L', "T"},
      {"EMPTY(' A')", 'L', "F"},
      {"EMPTY(0)", 'L', "T"},
      {"EMPTY(.F.)", 'L', "T"},
      {"DELETED()", 'L', "F"},
      {".NOT.DELETED()", 'L', "T"},
      {"RECNO()", 'n', "1"},
      {"RECCOUNT()", 'n', "1"},
      {"LEN(TIME())", 'n', "8"},
      {"DATE()>STOD('20200101')", 'L', "T"},
  });
}

// A character field yields its full width, trailing blanks included, which the appended bar makes
// visible: 6 characters plus 14 blanks. A memo yields just its stored text without padding. The
// four numeric storage forms all come out as type 'n', and DTOS accepts the date part of STAMP.
TEST_F(ExprCases, FieldsOfEveryType) {
  check({
      {"STKCOD+'|'", 'C', "ST-001              |"},
      {"stkcod='ST-001'", 'L', "T"},
      {"XUNITPR", 'n', "12.5"},
      {"C1-C2", 'n', "99.75"},
      {"RATE", 'n', "-1.25"},
      {"COUNT", 'n', "-7"},
      {"PRICE", 'n', "3.1416"},
      {"DTOS(STAMP)", 'C', "20240102"},
      {"FLAG", 'L', "T"},
      {"NOTE", 'C', "memo text"},
      {"TRIM(NOTE)+'!'", 'C', "memo text!"},
      {"'memo'$NOTE", 'L', "T"},
  });
}

// One parsed expression is evaluated before and after the deletion, so the flag must be read at
// each evaluation and not fixed when parsing.
TEST_F(ExprTest, DeletedFollowsTheRecord) {
  Expr live = parse(".NOT.DELETED()");
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(expr4true(live.get()), 1);
  ASSERT_EQ(d4delete(main_), 0);
  EXPECT_EQ(expr4true(live.get()), 0);
}

TEST_F(ExprTest, NumericResultsAsText) {
  Expr field = parse("XUNITPR");
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(expr4str(field.get()), "       12.50");  // the field's own text
  EXPECT_EQ(expr4len(field.get()), 12);
  Expr sum = parse("C1-C2");
  ASSERT_NE(sum, nullptr);
  // A computed number has no field format of its own and is right-aligned in 20 characters: 15
  // blanks plus the 5 of 99.75. StaticLengths expects the same 20 for C1-C2.
  EXPECT_EQ(std::string(expr4str(sum.get())), std::string(15, ' ') + "99.75");
  char* p = nullptr;
  // For numbers expr4vary hands back the eight raw bytes of a double, not text. They are copied
  // out with memcpy because a char pointer promises neither alignment nor the right type for a
  // direct read.
  ASSERT_EQ(expr4vary(sum.get(), &p), 8);
  double v;
  std::memcpy(&v, p, 8);
  EXPECT_DOUBLE_EQ(v, 99.75);
  Expr date = parse("DOCDAT+1");
  ASSERT_NE(date, nullptr);
  ASSERT_EQ(expr4vary(date.get(), &p), 8);
  EXPECT_STREQ(p, "20240316");
  Expr truth = parse("FLAG");
  EXPECT_STREQ(expr4str(truth.get()), "T");
  EXPECT_LT(expr4true(sum.get()), 0);  // not a logical expression
}

// The static length is known from parsing alone and bounds any value the expression can give.
// SUBSTR(STKCOD,3) can return 20 - 2 = 18 characters, but with a start taken from COUNT the full
// 20 must be assumed. Trimming does not reduce the length, and CDOW reserves 9 for Wednesday. Key
// length differs from text length for numbers, whose key is 8 bytes whether the text takes 12 or
// 20.
TEST_F(ExprTest, StaticLengths) {
  struct {
    const char* text;
    int len;
    int keyLen;
  } cases[] = {
      {"STKCOD", 20, 20},
      {"'AB'+'CDE'", 5, 5},
      {"STKCOD+PEOPLE+DTOS(DOCDAT)", 38, 38},
      {"SUBSTR(STKCOD,2,3)", 3, 3},
      {"SUBSTR(STKCOD,3)", 18, 18},
      {"SUBSTR(STKCOD,COUNT+9)", 20, 20},
      {"LEFT(STKCOD,4)", 4, 4},
      {"RIGHT(STKCOD,4)", 4, 4},
      {"STR(XUNITPR,8,2)", 8, 8},
      {"STR(XUNITPR)", 10, 10},
      {"DTOS(DOCDAT)", 8, 8},
      {"DTOC(DOCDAT)", 8, 8},
      {"UPPER(STKCOD)", 20, 20},
      {"TRIM(STKCOD)+PEOPLE", 30, 30},
      {"ALLTRIM(STKCOD)", 20, 20},
      {"IIF(FLAG,PEOPLE,STKCOD)", 20, 20},
      {"SPACE(5)", 5, 5},
      {"REPLICATE(SEQNUM,3)", 9, 9},
      {"PADL(SEQNUM,6)", 6, 6},
      {"CDOW(DOCDAT)", 9, 9},
      {"XUNITPR", 12, 8},
      {"C1-C2", 20, 8},
      {"DOCDAT", 8, 8},
      {"FLAG", 1, 1},
      {".NOT.DELETED()", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Expr e = parse(c.text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(expr4len(e.get()), c.len);
    EXPECT_EQ(expr4keyLen(e.get()), c.keyLen);
  }
}

TEST_F(ExprTest, FailuresSetTheExpressionErrorQuietlyWhenAsked) {
  // Widths for STR, SPACE, REPLICATE and the PAD functions must be constants because the static
  // length would otherwise have no bound. SUBSTR is more lenient, since the length of its source
  // serves as one. Among the rest, comparisons do not chain, and an alias alone or followed by a
  // number is no operand.
  const char* bad[] = {
      // types
      "'A'+1", "1+'A'", "'A'*2", ".T.+1", "'A'=1", "DOCDAT=1", "1 .AND. .T.", ".NOT. 'A'", "-'A'",
      "1$'A'", "DOCDAT+VOUDAT", "'A'-1", "STKCOD<FLAG", "SUBSTR(1,2)", "STR('A')", "IIF(1,2,3)",
      "IIF(.T.,1,'A')", "UPPER(1)", "DTOS('20240101')", "YEAR(1)", "MAX('A','B')", "VAL(1)",
      // lengths that must be constants
      "STR(XUNITPR,COUNT)", "SPACE(COUNT)", "REPLICATE('A',COUNT)", "PADL('A',COUNT)",
      "PADR('A',3,STKCOD)", "STR(1,0)",
      // syntax
      "", "   ", "1+", "(1", "1)", "'abc", "1 2", ".X.", "@", "STKCOD PEOPLE", "LEFT('A')",
      "DATE(1)", "IIF(.T.,1)", "SUBSTR('A',1,2,3)", "1=2=3", ".AND.", "STKCOD->", "->STKCOD",
      // names
      "NOSUCHNAME", "NOSUCHFN(1)", "NOSUCH->STKCOD", "MAIN->NOSUCH", "MAIN", "MAIN->3",
  };
  cb.errExpr = 0;
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // Clearing the list per text ties a stray report to the expression that caused it, which the
    // trace then names.
    reportedErrors().clear();
    EXPECT_EQ(parse(text), nullptr);
    EXPECT_EQ(error4code(&cb), 0);  // with errExpr off a failure is only a result
    EXPECT_TRUE(reportedErrors().empty());
  }
  // With errExpr on the failure is reported once; a pending error refuses
  // further parses until it is cleared.
  cb.errExpr = 1;
  EXPECT_EQ(parse("'A'+1"), nullptr);
  EXPECT_EQ(reportedErrors().size(), 1u);
  EXPECT_EQ(error4code(&cb), e4expr);
  EXPECT_EQ(parse("1"), nullptr);
  error4set(&cb, 0);
  EXPECT_NE(parse("1"), nullptr);
}

TEST_F(ExprTest, AliasFieldsReadOtherOpenTables) {
  DATA4* isacc = table("ISACC", {{"ACCNUM01", 'C', 15, 0, 0}});
  ASSERT_NE(isacc, nullptr);
  d4blank(isacc);
  f4assign(d4field(isacc, "ACCNUM01"), "1140-01");
  Expr e = parse("isacc->ACCNUM01+STKCOD");
  ASSERT_NE(e, nullptr);
  // 15 for ACCNUM01 plus 20 for STKCOD. The lower-case alias in the text also shows that aliases
  // match without regard to case.
  EXPECT_EQ(expr4len(e.get()), 35);
  EXPECT_EQ(render(e.get()), "1140-01" + std::string(8, ' ') + "ST-001" + std::string(14, ' '));
  // The value is read at evaluation time from that table's buffer.
  f4assign(d4field(isacc, "ACCNUM01"), "2200");
  EXPECT_EQ(render(e.get()).substr(0, 4), "2200");
  // A second handle under its own alias.
  DATA4* clone = d4openClone(main_);
  ASSERT_NE(clone, nullptr);
  ASSERT_EQ(d4aliasSet(clone, "I"), 0);
  ASSERT_EQ(d4go(clone, 1), 0);
  // The clone has a record buffer of its own. This change is never written, and the unqualified
  // DOCNUM still reads PV0001 from MAIN while I->DOCNUM reads OTHER.
  f4assign(d4field(clone, "DOCNUM"), "OTHER");
  Expr both = parse("TRIM(DOCNUM)+'/'+TRIM(I->DOCNUM)");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(render(both.get()), "PV0001/OTHER");
}

// Every expression the system writes parses against tables with its fields,
// and the queries hold for a record that meets them.
TEST_F(ExprTest, TheSystemsOwnExpressions) {
  // The handles are dropped because aliases are looked up among the open tables, so it is enough
  // that these stay open. No records are added: the checks on these tables concern type and
  // length, which need just the field definitions.
  table("ISACC", {{"ACCNUM01", 'C', 15, 0, 0}, {"METHOD", 'C', 1, 0, 0}});
  table("ISTAB", {{"DEPCOD", 'C', 4, 0, 0}});
  table("STMAS", {{"ACCCOD", 'C', 4, 0, 0}});
  table("ARTRN", {{"NETAMT", 'N', 14, 2, 0}, {"CSHRCV", 'N', 14, 2, 0}, {"VATAMT", 'N', 14, 2, 0}});
  table("BKTRN", {{"AMOUNT", 'N', 14, 2, 0}, {"REMCUT", 'N', 14, 2, 0}});
  table("ISVAT", {{"VAT01", 'N', 14, 2, 0}});
  table("APMAS", {{"SUPNAM", 'C', 60, 0, 0}});
  table("ARSHIP", {{"ADDR01", 'C', 50, 0, 0}});
  table("BKMAS", {{"SHORTNAM", 'C', 20, 0, 0}, {"BALFWD", 'N', 14, 2, 0}});
  table("ISFLD", {{"ST_DAT1", 'C', 20, 0, 0}, {"ST_STR4", 'C', 20, 0, 0}, {"TXT3", 'C', 40, 0, 0},
                  {"CONFIGNAME", 'C', 30, 0, 0}, {"AMT1", 'N', 14, 2, 0}});
  DATA4* clone = d4openClone(main_);
  ASSERT_NE(clone, nullptr);
  ASSERT_EQ(d4aliasSet(clone, "I"), 0);
  ASSERT_EQ(d4go(clone, 1), 0);

  // Lengths are the sums of the field widths, with 8 for a DTOS. STKCOD+DTOS(DOCDAT)+DOCNUM+SEQNUM
  // is 20 + 8 + 12 + 3 = 43. A numeric field keeps its own width of 14, while the computed C1-C2
  // gets the general 20.
  struct {
    const char* text;
    int type;
    int len;
  } parsed[] = {
      {".NOT.DELETED()", 'L', 1},
      {"STKCOD+PEOPLE+DTOS(DOCDAT)", 'C', 38},
      {"STKCOD+SLMCOD+DTOS(DOCDAT)", 'C', 38},
      {"SLMCOD+DTOS(DOCDAT)", 'C', 18},
      {"STKCOD+DTOS(DOCDAT)+DOCNUM+SEQNUM", 'C', 43},
      {"CUSCOD+DTOS(DOCDAT)+DOCNUM", 'C', 30},
      {"'@@@@@@@@@@'+SHIPTO", 'C', 20},
      {"CUSCOD+SHIPTO", 'C', 20},
      {"CUSCOD", 'C', 10},
      {"'S'+ACCCOD", 'C', 5},
      {"'S'+STMAS->ACCCOD", 'C', 5},
      {"'21'+LOCCOD", 'C', 6},
      {"ISACC->ACCNUM01+STKCOD", 'C', 35},
      {"ISACC->ACCNUM01+ISTAB->DEPCOD+LOCCOD+STKCOD", 'C', 43},
      {"I->ACCNUM+I->DEPCOD", 'C', 19},
      {"C1-C2", 'n', 20},
      {"ARTRN->NETAMT", 'n', 14},
      {"ARTRN->CSHRCV", 'n', 14},
      {"BKTRN->REMCUT", 'n', 14},
      {"ISVAT->VAT01", 'n', 14},
      {"ISFLD->ST_DAT1", 'C', 20},
      {"ISFLD->ST_STR4", 'C', 20},
      {"ISFLD->TXT3", 'C', 40},
      {"ISFLD->CONFIGNAME", 'C', 30},
      {"ISFLD->AMT1", 'n', 14},
      {"ISACC->METHOD", 'C', 1},
      {"APMAS->SUPNAM", 'C', 60},
      {"ARSHIP->ADDR01", 'C', 50},
      {"BKMAS->SHORTNAM", 'C', 20},
      {"BKMAS->BALFWD", 'n', 14},
  };
  for (const auto& c : parsed) {
    SCOPED_TRACE(c.text);
    Expr e = parse(c.text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(expr4type(e.get()), c.type);
    EXPECT_EQ(expr4len(e.get()), c.len);
  }

  // Queries as the system fills them in, on a record they select and on one
  // they do not.
  f4assign(d4field(clone, "DOCNUM"), "PV0001");
  // The rows expected to fail move a date bound one day before the stored date, for example
  // 20240314 against 20240315, so that one condition decides the result. STKCOD <= 'ST' holds for
  // ST-001 because the comparison stops after the two characters on the right; a full comparison
  // would reject it.
  struct {
    const char* text;
    const char* holds;
  } queries[] = {
      {"RECTYP='1'.AND.DOCNUM>='PV0000      ' .AND.DOCNUM<='PV9999      '"
       ".AND.DTOS(DOCDAT)>='20240301'.AND.DTOS(DOCDAT)<='20240331'.AND.REFNUM='  '"
       ".AND.I->DOCNUM#'  '",
       "T"},
      {"STKCOD='ST-001'.AND.(POSOPR='0'.OR.POSOPR='1').AND.XUNITPR>0"
       ".AND.DTOS(DOCDAT)<='20240315'.AND.LOCCOD='L1'",
       "T"},
      {"STKCOD='ST-001'.AND.(POSOPR='0'.OR.POSOPR='1').AND.XUNITPR>0"
       ".AND.DTOS(DOCDAT)<='20240314'",
       "F"},
      {"STKCOD >= 'ST-000' .AND. STKCOD <= 'ST-002'", "T"},
      {"TAKFLG='3' .AND. LOCCOD >= 'L1' .AND. LOCCOD <= 'L1' .AND. STKCOD >= 'ST' .AND. "
       "STKCOD <= 'ST'",
       "T"},
      {"DTOS(VOUDAT) <= '20240301' .AND. TRNSTAT='U'", "T"},
      {"DTOS(VOUDAT) <= '20240229' .AND. TRNSTAT='U'", "F"},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.text);
    Expr e = parse(q.text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(render(e.get()), q.holds);
  }
}

// Report variables through the name hook: names of at most 10 characters
// that are no field reach it, upper-cased; the value is read when evaluated.
struct HookVars {
  // Counts how often the hook was asked for a name, keyed by the name as the hook received it.
  std::map<std::string, int> asked;
  // This and the next three members are handed to the parser by address. The struct must outlive
  // the expressions built from them, which holds in the test because it is declared before them
  // and so destroyed after them.
  char text[12] = "hello";
  double number = 2.5;
  char date[9] = "20240101";
  int truth = 1;
  bool refuse = false;
  // Makes the hook report success without having added an operand, a case the parser has to detect
  // for itself.
  bool addNothing = false;
};

// Answers a name by adding one operand and passing on the result of e4functionAdd, where 0 is
// success; a negative result refuses the name. Counting comes before the decisions so that refused
// names are recorded as well.
int reportHook(const char* name, E4PARSE* state, void* data) {
  auto* v = static_cast<HookVars*>(data);
  ++v->asked[name];
  if (v->refuse) return -1;
  if (v->addNothing) return 0;
  std::string n(name);
  // The length 5 covers the letters without the terminator, so the test can overwrite exactly
  // these bytes. VARIABLE10 shares the value because it exists just to try a name of ten
  // characters.
  if (n == "VTEXT" || n == "VARIABLE10") return e4functionAdd(state, 'C', 5, v->text);
  if (n == "NTOTAL") return e4functionAdd(state, 'n', 8, &v->number);
  if (n == "DSTART") return e4functionAdd(state, 'D', 8, v->date);
  // A logical operand is read as an int, not as a T or F character, hence the size passed here.
  if (n == "LSHOW") return e4functionAdd(state, 'L', sizeof(int), &v->truth);
  return -1;
}

TEST_F(ExprTest, NameHookSuppliesReportVariables) {
  HookVars vars;
  cb.exprNameHook = reportHook;
  cb.exprNameHookData = &vars;
  cb.errExpr = 0;

  Expr e = parse("vtext+'!'");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(vars.asked["VTEXT"], 1);
  EXPECT_EQ(expr4len(e.get()), 6);
  EXPECT_EQ(render(e.get()), "hello!");
  // Overwrites the bytes in place without parsing again. The next evaluation has to show the new
  // text, which proves that the expression kept the address and not a copy.
  std::memcpy(vars.text, "world", 5);
  EXPECT_EQ(render(e.get()), "world!");

  Expr n = parse("NTOTAL*2");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(render(n.get()), "5");
  vars.number = 4;
  EXPECT_EQ(render(n.get()), "8");
  Expr d = parse("DTOS(DSTART+1)");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(render(d.get()), "20240102");
  Expr l = parse("LSHOW.AND.FLAG");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(render(l.get()), "T");
  vars.truth = 0;
  EXPECT_EQ(render(l.get()), "F");

  // A field is never offered to the hook.
  Expr f = parse("STKCOD");
  ASSERT_NE(f, nullptr);
  // Uses count() because indexing the map would itself create an entry for the name.
  EXPECT_EQ(vars.asked.count("STKCOD"), 0u);

  // Ten characters reach the hook; eleven fail without reaching it.
  EXPECT_NE(parse("VARIABLE10"), nullptr);
  EXPECT_EQ(vars.asked["VARIABLE10"], 1);
  EXPECT_EQ(parse("VARIABLE10X"), nullptr);
  EXPECT_EQ(vars.asked.count("VARIABLE10X"), 0u);
  EXPECT_EQ(error4code(&cb), 0);  // errExpr is off: a failed parse leaves no error

  // A refusal, or a 0 without an operand, is the ordinary failure.
  EXPECT_EQ(parse("UNKNOWN"), nullptr);
  error4set(&cb, 0);
  vars.addNothing = true;
  EXPECT_EQ(parse("VTEXT"), nullptr);
  error4set(&cb, 0);
  vars.addNothing = false;

  // Without the hook the same names fail.
  cb.exprNameHook = nullptr;
  EXPECT_EQ(parse("VTEXT"), nullptr);
  EXPECT_TRUE(reportedErrors().empty());
}

TEST_F(ExprTest, FunctionAddRejectsBadOperands) {
  struct Probe {
    // The braces on the object below set these to zero. If the hook were never called, the first
    // three checks for a negative result would fail instead of passing by accident.
    int results[4];
    double number = 0;
  } probe{};
  cb.exprNameHookData = &probe;
  cb.exprNameHook = [](const char*, E4PARSE* state, void* data) {
    auto* p = static_cast<Probe*>(data);
    p->results[0] = e4functionAdd(state, 'X', 1, &p->number);      // no such type
    p->results[1] = e4functionAdd(state, 'C', -1, &p->number);     // bad length
    p->results[2] = e4functionAdd(state, 'n', 8, nullptr);         // no value
    p->results[3] = e4functionAdd(state, 'n', 8, &p->number);
    // A second operand must be refused after the first was accepted. If it were accepted, the hook
    // would return -1 and the parse would fail, so a non-null expression confirms the refusal. The
    // three failed calls before it must not have used up the single place either.
    return e4functionAdd(state, 'n', 8, &p->number) == 0 ? -1 : 0;  // only one operand
  };
  Expr e = parse("VAR");
  ASSERT_NE(e, nullptr);
  EXPECT_LT(probe.results[0], 0);
  EXPECT_LT(probe.results[1], 0);
  EXPECT_LT(probe.results[2], 0);
  EXPECT_EQ(probe.results[3], 0);
}

TEST_F(ExprTest, NumberKeysSortAsBytesInNumericOrder) {
  // Listed in ascending order, with zero at index 5, where the check at the end picks up its key.
  // The magnitudes on both sides test the exponent bytes as well as the sign.
  double values[] = {-1e300, -1e10, -2.5, -1, -0.001, 0, 0.001, 1, 2.5, 1e10, 1e300};
  double current = 0;
  cb.exprNameHookData = &current;
  cb.exprNameHook = [](const char*, E4PARSE* state, void* data) {
    return e4functionAdd(state, 'n', 8, data);
  };
  // MAIN has no field of this name, so it reaches the hook, which binds it to the variable
  // current.
  Expr e = parse("AMOUNT");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(expr4keyLen(e.get()), 8);
  std::vector<std::string> keys;
  for (double v : values) {
    current = v;
    char* key = nullptr;
    ASSERT_EQ(expr4key(e.get(), &key), 8);
    // Copied with an explicit length, since a key may contain zero bytes and the next call may
    // reuse the storage behind the pointer.
    keys.emplace_back(key, 8);
  }
  // Comparing neighbours is enough: if each key is strictly below the next, the whole list is in
  // order. Since zero encodes as 0x80 and zeros, the keys of negative numbers must start with a
  // byte of 0x7F or less.
  for (size_t i = 1; i < keys.size(); ++i)
    EXPECT_LT(std::memcmp(keys[i - 1].data(), keys[i].data(), 8), 0) << values[i];
  // -0 and 0 are one key; 0 is 0x80 followed by zeros.
  current = -0.0;
  char* key = nullptr;
  expr4key(e.get(), &key);
  EXPECT_EQ(std::string(key, 8), keys[5]);
  // The length argument is needed here, because a string built from the literal alone would end at
  // the first zero byte.
  EXPECT_EQ(keys[5], std::string("\x80\0\0\0\0\0\0\0", 8));
}

TEST_F(ExprTest, DateKeysSortWithBlanksFirst) {
  const char* dates[] = {"        ", "00010101", "19991231", "20240229", "20240301"};
  Expr e = parse("DOCDAT");
  ASSERT_NE(e, nullptr);
  std::vector<std::string> keys;
  for (const char* d : dates) {
    set("DOCDAT", d);
    char* key = nullptr;
    // Dates are keyed as numbers, in the same eight-byte form as above, and not by their digits.
    // One expression serves all the dates and reads each from the record buffer just set.
    ASSERT_EQ(expr4key(e.get(), &key), 8);
    keys.emplace_back(key, 8);
  }
  EXPECT_EQ(keys[0], std::string("\x80\0\0\0\0\0\0\0", 8));  // blank = 0.0
  // String comparison treats characters as unsigned bytes, so it agrees with memcmp even for bytes
  // of 0x80 and above.
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]) << dates[i];
}

TEST_F(ExprTest, CharacterAndLogicalKeys) {
  Expr e = parse("TRIM(PEOPLE)+SEQNUM");
  ASSERT_NE(e, nullptr);
  char* key = nullptr;
  // The static length is 10 + 3 = 13 although the value is just P1 and 001. The blanks removed by
  // TRIM reappear at the end, so keys of one index have equal length.
  ASSERT_EQ(expr4key(e.get(), &key), 13);
  EXPECT_EQ(std::string(key, 13), "P1001" + std::string(8, ' '));  // padded to the static length
  Expr flag = parse("FLAG");
  ASSERT_EQ(expr4key(flag.get(), &key), 1);
  EXPECT_EQ(key[0], 'T');
  set("FLAG", "?");
  // A logical field holding neither a true nor a false mark counts as false, so the key is one of
  // two letters and never the raw field byte.
  expr4key(flag.get(), &key);
  EXPECT_EQ(key[0], 'F');
}

// Keys made of fields side by side are copied from the record and the
// not-deleted filter read from it: each must give what the same expression
// gives when it is run (a form the shortcut does not take), for records
// that change under them.
TEST_F(ExprTest, CopiedKeysAndFiltersMatchTheirRunResults) {
  struct Pair {
    const char* copied;
    const char* run;
  };
  // The second form adds something that leaves the value unchanged, such as an empty literal,
  // .AND. .T. or a LEFT over the full 8 + 12 = 20 characters, so that it is no longer a plain row
  // of fields.
  const Pair pairs[] = {
      {"ACCNUM+DEPCOD+DTOS(VOUDAT)", "ACCNUM+DEPCOD+DTOS(VOUDAT)+\"\""},
      {"DEPCOD+(ACCNUM+DTOS(VOUDAT))", "\"\"+DEPCOD+ACCNUM+DTOS(VOUDAT)"},
      {"DTOS(VOUDAT)+DOCNUM", "LEFT(DTOS(VOUDAT)+DOCNUM, 20)"},
      {"DOCNUM", "DOCNUM+\"\""},
      {".NOT.DELETED()", ".NOT.DELETED() .AND. .T."},
  };
  // Blank and Thai (code page 874) bytes, a blank date, a deleted record.
  const struct {
    const char* accnum;
    const char* depcod;
    const char* voudat;
    bool deleted;
  } records[] = {{"1100", "D1", "20240301", false},
                 {"\xA1\xD2\xC3", "", "", false},
                 {"", "", "20991231", true},
                 {"5200-01", "\xBA", "19000101", false}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.copied);
    // Both forms are parsed once, before the records change, so a value remembered from an earlier
    // record would show up as a mismatch.
    Expr copied = parse(p.copied);
    Expr run = parse(p.run);
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(expr4type(copied.get()), expr4type(run.get()));
    for (const auto& r : records) {
      set("ACCNUM", r.accnum);
      set("DEPCOD", r.depcod);
      set("VOUDAT", r.voudat);
      set("DOCNUM", r.accnum);
      // The deletion mark stays on the record between rounds, so it has to be taken back
      // explicitly: the third entry deletes and the fourth must be live again.
      ASSERT_EQ(r.deleted ? d4delete(main_) : d4recall(main_), 0);
      if (expr4type(copied.get()) == 'L') {
        EXPECT_EQ(expr4true(copied.get()), expr4true(run.get())) << r.accnum;
        // Also compared with the known state, because two results that are wrong in the same way
        // would agree with each other.
        EXPECT_EQ(expr4true(copied.get()), r.deleted ? 0 : 1);
        continue;
      }
      char* a = nullptr;
      char* b = nullptr;
      const int la = expr4key(copied.get(), &a);
      // The first key is read after this second call, so the two expressions must not share a key
      // buffer.
      const int lb = expr4key(run.get(), &b);
      ASSERT_GT(la, 0);
      ASSERT_EQ(la, lb);
      EXPECT_EQ(std::string(a, static_cast<size_t>(la)), std::string(b, static_cast<size_t>(lb))) << r.accnum;
    }
  }
}

TEST_F(ExprTest, OversizedInputFailsCleanly) {
  cb.errExpr = 0;
  auto fails = [&](const std::string& text) {
    Expr e = parse(text);
    bool failed = e == nullptr;
    // Clears whatever the parse left behind. A pending error makes later parses fail, and the next
    // case would then seem to be rejected for its size.
    error4set(&cb, 0);
    return failed;
  };
  std::string literal = "'" + std::string(10000, 'x') + "'";
  Expr big = parse(literal);
  ASSERT_NE(big, nullptr);
  // Fixes the lower side of the limit: a literal of 10000 characters is accepted, while the one of
  // 100000 below is refused.
  EXPECT_EQ(expr4len(big.get()), 10000);
  EXPECT_TRUE(fails("'" + std::string(100000, 'x') + "'"));
  EXPECT_TRUE(fails(std::string(100000, '(') + "1" + std::string(100000, ')')));
  std::string calls;
  for (int i = 0; i < 10000; ++i) calls += "ABS(";
  EXPECT_TRUE(fails(calls + "1" + std::string(10000, ')')));
  EXPECT_TRUE(fails(std::string(100000, '-') + "1"));
  EXPECT_TRUE(fails("SPACE(1000000000)"));
  // Neither argument is large alone, but the product is 1000 * 1000 = 1000000 characters, so the
  // check has to be made on the computed length.
  EXPECT_TRUE(fails("REPLICATE('" + std::string(1000, 'x') + "',1000)"));
  std::string concat = literal;
  // Eleven literals of 10000 characters make 110000. Each part is acceptable, as shown above, and
  // it is the sum that must be refused.
  for (int i = 0; i < 10; ++i) concat += "+" + literal;
  EXPECT_TRUE(fails(concat));
  // Long flat chains are fine: they need no nesting.
  std::string sum = "1";
  for (int i = 0; i < 9999; ++i) sum += "+1";
  Expr many = parse(sum);
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(expr4double(many.get()), 10000);
  // Unlike the chain of minus signs above, which is refused, repeated negations count as flat.
  // Their number is even, so the value stays true.
  std::string nots(100000, '!');
  Expr flipped = parse(nots + ".T.");
  ASSERT_NE(flipped, nullptr);
  EXPECT_EQ(expr4true(flipped.get()), 1);
  // Deep but allowed nesting still evaluates.
  Expr nested = parse(std::string(60, '(') + "2" + std::string(60, ')'));
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(expr4double(nested.get()), 2);
}

TEST_F(ExprTest, AccessorsAndNulls) {
  Expr e = parse(" STKCOD+PEOPLE ");
  ASSERT_NE(e, nullptr);
  // The source text is kept exactly as given, outer blanks included, even though parsing skips
  // them.
  EXPECT_STREQ(expr4source(e.get()), " STKCOD+PEOPLE ");
  EXPECT_EQ(expr4data(e.get()), main_);
  EXPECT_EQ(expr4parse(nullptr, "1"), nullptr);
  EXPECT_EQ(expr4type(nullptr), 0);
  char* p = nullptr;
  EXPECT_LT(expr4vary(nullptr, &p), 0);
  // There is no result to compare; the check is that freeing a null expression returns normally.
  expr4free(nullptr);
}

}  // namespace
