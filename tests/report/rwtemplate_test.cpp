// Reading report templates: options with their defaults and resets, the
// table keys, the range, the frame lines of each band and the field
// definitions, and the lines a load refuses.
#include "report/rwtemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The template comes in by value, so a caller's copy stays as it was, and refused lines are read
// from the errors of the returned one. An empty template gets the default options first. One that
// already went through here keeps its option values, which lets a test load a second text on top
// of a first.
RwtTemplate parse(const std::string& text, RwtTemplate tpl = {}) {
  // The name of option 0 tells whether the option table was ever filled; without this check a
  // second load would start from the defaults again.
  if (tpl.options[0].name == nullptr) tpl.options = RwtDefaultOptions(0);
  ParseTemplate(text, tpl, RwtParseSettings{}, 0);
  return tpl;
}

// Each line is parsed alone under its own header in a new template, so no case can lean on a value
// left by another.
TEST(RwtTemplateOptions, EachOptionReadsItsValue) {
  // Only one of the last two columns counts for a case, chosen by the option's type. "Top = 5" is
  // compared as the number 5 and "Print Control=27:69" as text; the other column is filler.
  struct Case {
    const char* line;
    int option;
    int value;
    const char* text;
  } cases[] = {
      {"Debug=1", kOptDebug, 1, ""},
      {"Top = 5", kOptTop, 5, ""},
      {"Left=-3", kOptLeft, -3, ""},
      {"Right=80", kOptRight, 80, ""},
      {"Lines=-66", kOptLines, -66, ""},
      {"Output=printer", kOptOutput, kOutputPrinter, ""},
      {"Output=P", kOptOutput, kOutputPrinter, ""},
      {"Output=2", kOptOutput, kOutputAsk, ""},
      {"Output=Screen", kOptOutput, kOutputScreen, ""},
      {"Output=F", kOptOutput, kOutputFile, ""},
      {"File Name=\"OUT,SDF\"", kOptFileName, 0, "OUT,SDF"},
      {"After Finish Show=ON", kOptAfterFinishShow, 1, ""},
      {"Print Control=27:69", kOptPrintControl, 0, "27:69"},
      {"Date Format=DD/MM/YYYY", kOptDateFormat, 0, "DD/MM/YYYY"},
      {"Report Type=Financial", kOptReportType, 0, ""},
      {"Report Type=Other", kOptReportType, 1, ""},
      {"Fix Foot Line=1", kOptFixFootLine, 1, ""},
      {"Select Scope=On", kOptSelectScope, 1, ""},
      {"Select Page=Off", kOptSelectPage, 0, ""},
      {"Tabs=8", kOptTabs, 8, ""},
      {"Condition=ON", kOptCondition, 0, "ON"},
      {"Subgroup=1", kOptSubgroup, 1, ""},
      {"Select Paper=8_Inch Default", kOptSelectPaper, 0, "8_Inch Default"},
      {"8_Inch=27 80", kOpt8Inch, 0, "27 80"},
      {"15_Inch=27 77", kOpt15Inch, 0, "27 77"},
      {"Attribute=0", kOptAttribute, 0, ""},
      {"Copy=2", kOptCopy, 2, ""},
      {"Fix Summary Line=1", kOptFixSummaryLine, 1, ""},
      {"Feed After Print=2", kOptFeedAfterPrint, 2, ""},
      {"Sort=CODE", kOptSort, 0, "CODE"},
      {"Iteration=1", kOptIteration, 1, ""},
      {"Form=1", kOptForm, 1, ""},
      {"Landscape=1", kOptLandscape, 1, ""},
      {"Sample=1", kOptSample, 1, ""},
      {"Body Item=DOCNUM", kOptBodyItem, 0, "DOCNUM"},
      {"Prompt=Insert paper", kOptPrompt, 0, "Insert paper"},
      {"Printer=A", kOptPrinter, 0, "A"},
      {"Port=LPT1", kOptPort, 0, "LPT1"},
      {"Feed Level=1,2,3", kOptFeedLevel, 0, "1,2,3"},
      {"Print Mode=G,n", kOptPrintMode, 2, ""},
      {"Print Mode=G", kOptPrintMode, 1, ""},
      {"Print Mode=T", kOptPrintMode, 0, ""},
  };
  for (const Case& c : cases) {
    // The header is written with capitals here and in small letters in the tests below; both must
    // open the same section.
    RwtTemplate t = parse(std::string("[Print Options]\n") + c.line + "\n");
    EXPECT_TRUE(t.errors.empty()) << c.line;
    // Type 'I' marks the options held as a number, and the others are compared through their text.
    if (RwtOptionInfo(c.option).type == 'I') EXPECT_EQ(t.options[c.option].value, c.value) << c.line;
    else EXPECT_EQ(t.options[c.option].text, c.text) << c.line;
  }
}

// Repeated Query lines are appended with nothing between them, so "A" and "B" give "AB" and a long
// query can run over several lines.
TEST(RwtTemplateOptions, QueryLinesJoinAndPrintModeXKeepsTheMode) {
  RwtTemplate t = parse("[print options]\nQuery=A\nQuery=B\nPrint Mode=G\n");
  EXPECT_EQ(t.options[kOptQuery].text, "AB");
  // This parse starts from a new template, so the G of the first text cannot show through. G would
  // give 1 and T would give 0, which makes -1 proof that X stored no mode.
  t = parse("[print options]\nPrint Mode=X\n");
  EXPECT_EQ(t.options[kOptPrintMode].value, -1);  // reset on load, X keeps it
}

// The second text holds a header and no option lines, so any difference from the first result
// comes from the load itself.
TEST(RwtTemplateOptions, LoadResetsOnlyTheOptionsWithAReset) {
  RwtTemplate first = parse("[print options]\nTop=9\nLines=30\nRight=80\n");
  RwtTemplate second = parse("[print options]\n", first);
  EXPECT_EQ(second.options[kOptTop].value, 0);     // reset to 0
  EXPECT_EQ(second.options[kOptLines].value, 30);  // kept
  EXPECT_EQ(second.options[kOptRight].value, 80);
  // The default of Top is 3 while the reset gives 0, so the 0 above cannot come from the defaults
  // being filled in again.
  EXPECT_EQ(RwtDefaultOptions(0)[kOptTop].value, 3);
}

// A file header opens a new entry, and the key lines below it belong to that entry until the next
// header. Entries keep the order of the text: master 0, related 1, item 2.
TEST(RwtTemplateTables, KeysOfEachEntry) {
  RwtTemplate t = parse(
      "[master file]\nFile=ARMAS.DBF\nAlias=A\nTag=ARMAS1\nSystem=DATA_PATH\n"
      "[relate file]\nFile=ARTRN\nMaster-Related Field=CUSCOD\nMaster File=A\nRelate Type=SCAN\n"
      "Relate Error=BLANK\n[item file]\nFile=ARTRNIT\nKey=DOCNUM\nDescending=Y\nUnique=Y\nClone From=X\n"
      "Index=IDX\nPath=/d\nFilter=AMT>0\n");
  // An assertion, because the checks below index the entries and would read past the end if one
  // were absent.
  ASSERT_EQ(t.tables.size(), 3u);
  EXPECT_EQ(t.tables[0].kind, kEntryMaster);
  EXPECT_EQ(t.tables[0].keys[kKeyFile], "ARMAS.DBF");
  EXPECT_EQ(t.tables[0].keys[kKeySystem], "DATA_PATH");
  EXPECT_EQ(t.tables[1].kind, kEntryRelated);
  EXPECT_EQ(t.tables[1].keys[kKeyMasterRelatedField], "CUSCOD");
  EXPECT_EQ(t.tables[1].keys[kKeyMasterFile], "A");
  EXPECT_EQ(t.tables[1].keys[kKeyRelateType], "SCAN");
  EXPECT_EQ(t.tables[1].keys[kKeyRelateError], "BLANK");
  EXPECT_EQ(t.tables[2].kind, kEntryItem);
  // These keys are only checked for having landed in the item entry; the key name in the message
  // tells which one did not.
  for (int k : {kKeyKey, kKeyDescending, kKeyUnique, kKeyCloneFrom, kKeyIndex, kKeyPath, kKeyFilter})
    EXPECT_FALSE(t.tables[2].keys[k].empty()) << RwtFileKeyName(k);
  EXPECT_EQ(t.MasterEntry(), 0);
  // An entry is found by its alias without regard to case, and an entry with no Alias line, such
  // as ARTRN, by its file name.
  EXPECT_EQ(t.FindEntry("a"), 0);
  EXPECT_EQ(t.FindEntry("ARTRN"), 1);
  // The alias A becomes the file name without its extension, ARMAS, but the same "A->" inside
  // quotes is text and has to stay as written.
  EXPECT_EQ(ResolveAliases(t, "A->CUSCOD+'A->X'"), "ARMAS->CUSCOD+'A->X'");
}

// A field without a table name counts as the table's own, and so does one qualified with that
// table's name in either case. A blank before the arrow still makes a table reference, while
// arrows inside single or double quotes do not count.
TEST(RwtTemplateTables, FiltersReadingAnotherTable) {
  struct Case {
    const char* expression;
    bool other;
  } cases[] = {
      {"AMT<500", false},
      {"ARTRN->AMT<500 .AND. artrn->RECTYP='3'", false},
      {"CUSCOD>=ISFLD->CUSCOD1", true},
      {"DTOS(DOCDAT)>=DTOS(ISFLD ->DATE1)", true},
      {"NOTE='ISFLD->X' .AND. NAME=\"A->B\"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadsOtherTable(c.expression, "ARTRN"), c.other) << c.expression;
}

TEST(RwtTemplateRange, FromAndTo) {
  // The quotes around ZZ remain part of the value, so an expression and a quoted constant can
  // still be told apart after the load.
  RwtTemplate t = parse("[range of report]\nfrom=CUR\nto=\"ZZ\"\n");
  EXPECT_EQ(t.rangeFrom, "CUR");
  EXPECT_EQ(t.rangeTo, "\"ZZ\"");
}

// A frame line is a band code, a colon, the text and, after a semicolon, the band's parameters.
// The thirteen lines are stored in text order, and the indexes below rely on that.
TEST(RwtTemplateFrame, BandsParametersAndCounts) {
  RwtTemplate t = parse(
      "[report frame]\n"
      "Ti:Title;\"t\"\n"
      "He:Head \\PAGE\n"
      "H1:First page only\n"
      "He:: evaluated only\n"
      "Gh:Group ~G;1 A->CUSCOD^X 0 3\n"
      "Bo:Body ~F1;\"K\"\n"
      "Ih:Items;1 B->DOCNUM A->DOCNUM\n"
      "Ib:Item\n"
      "If:End items;1\n"
      "Gf:Group end;1\n"
      "Fo:Foot\n"
      "Su:Sum\n"
      "Bt:Bottom\n"
      "[end frame]\n");
  ASSERT_TRUE(t.errors.empty());
  ASSERT_EQ(t.lines.size(), 13u);
  // He, H1 and "He::" all belong to the He band, which makes three. The line with the second colon
  // is evaluated but not counted, which leaves two. Its text keeps that second colon.
  EXPECT_EQ(t.bandCount[kBandHe], 3);
  EXPECT_EQ(t.bandCounted[kBandHe], 2);
  EXPECT_EQ(t.lines[2].level, kLevelFirstPageOnly);
  EXPECT_EQ(t.lines[3].text, ": evaluated only");
  // Blanks separate the parameters, so a blank inside an expression is written as ^. "1
  // A->CUSCOD^X 0 3" splits into level 1, expression "A->CUSCOD X", start 0 and length 3.
  const RwtBandLine& gh = t.lines[4];
  EXPECT_EQ(gh.band, kBandGh);
  EXPECT_EQ(gh.level, 1);
  EXPECT_EQ(gh.expr1, "A->CUSCOD X");
  EXPECT_EQ(gh.start, 0);
  EXPECT_EQ(gh.length, 3);
  EXPECT_EQ(t.lines[5].quoted, "K");
  EXPECT_EQ(t.lines[6].expr2, "A->DOCNUM");
  // Bt has a single line, the last of the thirteen, so its first index is 12.
  EXPECT_EQ(t.bandFirst[kBandBt], 12);
  // The \PAGE in the heading does not by itself make the report need its total page count.
  EXPECT_FALSE(t.usesTotalPages);
}

// A definition gives the width, then picture, expression and assignments in quotes, then an
// optional tail. The tail "B,1" yields column 1 with suppress set, and "12" alone yields column
// 12.
TEST(RwtTemplateFields, DefinitionsAndPictureMacros) {
  RwtTemplate t = parse(
      "[data spec]\n"
      "~AMT: 12 \"PRI(0)\",\"AMOUNT\",\"TOT=TOT+AMOUNT\",B,1\n"
      "~QTY:: 30,\"QTY(30)\",\"Q\",\"\"\n"
      "~WIDE: 200 \"\",\"X\",\"\"\n"
      "~NEG: -10 \"\",\"X\",\"\",12\n");
  ASSERT_TRUE(t.errors.empty());
  ASSERT_EQ(t.fields.size(), 4u);
  // PRI(0) on a field of width 12 expands to a picture of exactly 12 characters.
  EXPECT_EQ(t.fields[0].picture, "9,999,999.99");
  EXPECT_EQ(t.fields[0].assignments, "TOT=TOT+AMOUNT");
  EXPECT_EQ(t.fields[0].column, 1);
  EXPECT_TRUE(t.fields[0].suppress);
  // QTY(30) asks for 30 places, but the picture stops at 20 characters.
  EXPECT_EQ(t.fields[1].picture.size(), 20u);
  // A width of 200 is cut to 127, while the negative width below is kept with its sign.
  EXPECT_EQ(t.fields[2].width, 127);
  EXPECT_EQ(t.fields[3].width, -10);
  EXPECT_EQ(t.fields[3].column, 12);
  EXPECT_EQ(ExpandPictureMacro("PRIZ(8)", 4, 4, 0), "ZZZZ,ZZZ");  // a leading "," becomes a digit
  // Columns count from 0 as in a spreadsheet, in either case: A is 0, B is 1, Z is 25, so AA is
  // 26.
  EXPECT_EQ(ParseSdfColumn("AA"), 26);
  EXPECT_EQ(ParseSdfColumn("b"), 1);
}

// Lines are numbered from 1 and headers count too. An unknown band code is reported without being
// fatal; the other cases are fatal, and each text must give exactly one error.
TEST(RwtTemplateErrors, RefusedLinesCarryTheirNumber) {
  struct Case {
    const char* text;
    int line;
    bool fatal;
  } cases[] = {
      {"[print options]\n[no such section]\n", 2, true},
      {"[print options]\nTop=\n", 2, true},
      {"[master file]\nFile=\n", 2, true},
      {"[range of report]\nfrom=\n", 2, true},
      {"[data spec]\n~A: 5 \"X\",\"F\n", 2, true},
      {"[report frame]\nno band\n", 2, true},
      {"[report frame]\nGh:x;1\n", 2, true},
      {"[report frame]\nBo:x\nzz: kept\n", 3, false},
      {"Top=5\n[print options]\n", 1, true},  // nothing before the first header
  };
  for (const Case& c : cases) {
    RwtTemplate t = parse(c.text);
    // Stops the test here, since the next checks read the first error and there may be none.
    ASSERT_EQ(t.errors.size(), 1u) << c.text;
    EXPECT_EQ(t.errors[0].line, c.line) << c.text;
    EXPECT_EQ(t.errors[0].fatal, c.fatal) << c.text;
  }
}

}  // namespace
