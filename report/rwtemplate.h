// Report templates: the text format that describes a printed report or
// document (print options, the tables, the range, the frame lines of the
// bands and the field definitions), read into plain structures. No engine
// and no window here; the report writer (rwtreport.h) runs what this reads.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Print options, in the order in which option lines are matched.

enum RwtOption {
  kOptDebug, kOptTop, kOptLeft, kOptRight, kOptLines, kOptOutput, kOptFileName,
  kOptAfterFinishShow, kOptPrintControl, kOptDateFormat, kOptReportType, kOptFixFootLine,
  kOptSelectScope, kOptSelectPage, kOptTabs, kOptCondition, kOptSubgroup, kOptSelectPaper,
  kOpt8Inch, kOpt15Inch, kOptAttribute, kOptCopy, kOptFixSummaryLine, kOptFeedAfterPrint,
  kOptSort, kOptQuery, kOptIteration, kOptForm, kOptLandscape, kOptSample, kOptBodyItem,
  kOptPrompt, kOptPrinter, kOptPort, kOptFeedLevel, kOptPrintMode, kOptCount
};

struct RwtOptionRow {
  const char* name;
  char type;  // 'I' whole number, 'C' text
  int value;
  std::string text;
};

// Kept on no reset ("-") for a whole-number option.
constexpr int kRwtNoReset = -32768;
// Reset of "Sample": the program-wide sample setting.
constexpr int kRwtResetSample = -32767;

// The name, type, default and reset-on-load value of each option.
struct RwtOptionSpec {
  const char* name;
  char type;
  int defaultValue;
  int resetValue;
};
const RwtOptionSpec& RwtOptionInfo(int option);
std::array<RwtOptionRow, kOptCount> RwtDefaultOptions(int sampleSetting);

// Output choices of "Output".
constexpr int kOutputAsk = 0;
constexpr int kOutputScreen = 1;
constexpr int kOutputPrinter = 2;
constexpr int kOutputFile = 3;

// ---------------------------------------------------------------------------
// Table entries ("master file", "relate file", "item file").

enum RwtFileKey {
  kKeyAlias, kKeyFile, kKeyIndex, kKeyPath, kKeySystem, kKeyKey, kKeyFilter,
  kKeyMasterRelatedField, kKeyMasterFile, kKeyTag, kKeyDescending, kKeyRelateType,
  kKeyRelateError, kKeyUnique, kKeyCloneFrom, kKeyCount
};
const char* RwtFileKeyName(int key);

constexpr int kEntryMaster = 0;
constexpr int kEntryRelated = 1;
constexpr int kEntryItem = 2;
constexpr int kMaxTableEntries = 100;

struct RwtTableSpec {
  int kind = kEntryMaster;
  std::array<std::string, kKeyCount> keys;
  // The alias without a leading "*", else the file name.
  std::string Name() const;
};

// ---------------------------------------------------------------------------
// Frame lines.

enum RwtBand { kBandTi, kBandHe, kBandGh, kBandBo, kBandIh, kBandIb, kBandIf, kBandGf,
               kBandFo, kBandSu, kBandBt, kBandCount };
constexpr int kLevelFirstPageOnly = 777;  // "H1": a "He" line of page 1

struct RwtBandLine {
  int band = kBandTi;
  int level = -1;
  int start = -1;
  int length = -1;
  int entry1 = -1;  // table entry of the first expression's alias
  int entry2 = -1;  // of the second
  std::string text;   // after the band code and its colon, up to ";"
  std::string expr1;  // group or item expression ("^" already a blank)
  std::string expr2;  // parent expression of an item line
  std::string quoted; // the quoted parameter
  bool counted = true;  // false: a second colon, not part of the page frame
  int lineNumber = 0;
};

// ---------------------------------------------------------------------------
// Field definitions ("data spec").

struct RwtFieldSpec {
  std::string name;
  int width = 0;
  std::string picture;
  std::string value;
  std::string assignments;
  int column = 0;     // SDF column, 0 none
  bool suppress = false;
};

// Builds the number picture of "QTY(n)", "FAC(n)" and "PRI(n)" (a fourth
// letter Z writes Z for 9). Other pictures come back as they are.
std::string ExpandPictureMacro(const std::string& picture, int qtyDecimals, int facDecimals,
                               int priDecimals);

// ---------------------------------------------------------------------------
// The whole template.

struct RwtParseError {
  int line = 0;
  std::string text;  // the line, cut at 60 characters
  bool fatal = true;
};

struct RwtTemplate {
  std::array<RwtOptionRow, kOptCount> options;
  std::vector<RwtTableSpec> tables;
  std::string rangeFrom, rangeTo;
  bool hasFrom = false, hasTo = false;
  std::vector<RwtBandLine> lines;
  std::array<int, kBandCount> bandFirst{};  // first line of each band, -1 none
  std::array<int, kBandCount> bandCount{};  // lines of each band
  std::array<int, kBandCount> bandCounted{};  // lines that need page room
  std::vector<RwtFieldSpec> fields;
  bool usesTotalPages = false;  // a frame line holds "\TP"
  std::vector<RwtParseError> errors;
  bool HasFatalError() const;
  int MasterEntry() const;  // -1 when none
  // The table entry of an alias (one letter or longer; "*" ignored), -1.
  int FindEntry(std::string_view alias) const;
  const RwtFieldSpec* FindField(std::string_view name) const;
};

struct RwtParseSettings {
  int qtyDecimals = 4;
  int facDecimals = 4;
  int priDecimals = 2;
};

// Reads the text of a template into tpl, whose options hold what the
// previous load left (options with a reset value are reset first). Parse
// errors are collected in tpl.errors; each load starts with no section.
void ParseTemplate(std::string_view text, RwtTemplate& tpl, const RwtParseSettings& settings,
                   int sampleSetting);

// The option value as the loader reads it: a whole number for type 'I'
// (words for "Output", "Report Type" and "Print Mode"), else the text.
// Returns false for an empty value.
bool ParseOptionValue(int option, std::string_view rawValue, RwtOptionRow& row);

// The band of a two-letter code (any case), or -1; "H1" gives kBandHe with
// *firstPageOnly set.
int BandOfCode(std::string_view code, bool* firstPageOnly);

// The column of an SDF column text: letters A=0 .. Z=25, AA=26 ..., or a
// decimal number.
int ParseSdfColumn(std::string_view text);

// Rewrites one-letter aliases before "->" to the file name of their entry
// (cut at its first "."); text in single quotes is kept as written.
std::string ResolveAliases(const RwtTemplate& tpl, std::string_view expression);

// Whether an expression (aliases resolved) reads a field of a table other
// than `ownTable` through "NAME->", outside quoted text. Such a filter
// depends on another record (the scope form's, say) and so cannot be built
// into an index that outlives the run.
bool ReadsOtherTable(std::string_view expression, std::string_view ownTable);
