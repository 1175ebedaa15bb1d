// The report writer object: every document, register and report of the
// system is printed through a CRwtReport. A caller constructs it on its
// table set, loads a template (rwtemplate.h), adjusts it through the setters
// and runs it; the run walks the master table with its related and item
// tables, composes the lines of the bands and writes them to the preview's
// text file, a text or SDF file, or the printer.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/xbase.h"
#include "report/rwtemplate.h"

struct CQVData;
class CRwtReport;

// Print callbacks: fn(report, argument text) -> pointer to the result; the
// first letter of the name gives the type (l int, n double, d CCYYMMDD text
// except "d_baht...", else text).
using RwtCallbackFn = const void* (*)(CRwtReport* report, const char* argument);
struct RwtCallback {
  const char* name;
  RwtCallbackFn function;
};
// The shared table, ended by a null name; set once at start-up.
extern const RwtCallback* GlobalReportCallbacks;

// Result codes.
constexpr int kRwtOk = 0;
constexpr int kRwtCannotOpen = 9101;
constexpr int kRwtNoMemory = 9102;
constexpr int kRwtParseError = 9103;
constexpr int kRwtFrameTooLong = 9104;
constexpr int kRwtTableFailed = 9105;
constexpr int kRwtEmpty = 9106;
constexpr int kRwtGroupFailed = 9108;
constexpr int kRwtIndexFailed = 9117;

// A path variable given to the loader: "DATA_PATH", "SECURE_PATH".
struct RwtPathVariable {
  std::string name;
  std::string folder;
};

// What the report writer hands the preview; the file is deleted after the
// call returns.
struct RwtPreviewRequest {
  std::string path;
  std::string name;  // the report's name: its template's, without folder and extension
  int mayPrint = 1;
  int lineWidth = -1;
  int printNow = 0;
  int printMode = -1;
  int landscape = 0;
  // A document's print from the preview, for a run that printed one
  // document of a window with print checks: its check before the preview
  // prints (false: nothing printed) and its stamps after (printed: the
  // text went out). Unset for every other run.
  std::function<bool()> beforePrint;
  std::function<void(bool printed)> afterPrint;
};
// Hook: the report preview, until the preview window fills it. Unset: the
// file is only deleted.
using ReportPreviewHook = std::function<void(const RwtPreviewRequest&)>;
void SetReportPreviewHook(ReportPreviewHook hook);
// The installed preview, for generators that write their own pages.
const ReportPreviewHook& ReportPreviewer();

// Hook: the raw printer output, until the printer output (spooler, printer
// set-up, three-level Thai) fills it. open gets the document name and
// answers false when no printer can be used (it has said why); write
// answers false on a failed write. Unset: a printer run ends with 9104.
struct ReportPrinterHooks {
  std::function<bool(const std::string& documentName)> open;
  std::function<bool(const char* bytes, size_t length)> write;
  std::function<bool()> close;
  std::function<int()> printMode;  // of the selected printer set-up
};
void SetReportPrinterHooks(ReportPrinterHooks hooks);
// The installed printer output, for generators that write their own pages.
const ReportPrinterHooks& ReportPrinter();

// Test seam: opening an output file for writing; tests make it fail. The
// program leaves it unset, the real routine: the file is created or emptied.
using ReportOutputOpenHook = std::function<std::FILE*(const std::string& path)>;
// Test seam: only tests call this; unset is the real routine.
void SetReportOutputOpenHook(ReportOutputOpenHook hook);

// Hook: a data form owner's print right check, record and table, and
// whether it is still open; filled at start-up by the form framework's
// answers (InstallFormReportHooks). Unset: rights granted, no table,
// always open.
struct ReportOwnerHooks {
  std::function<int(void* owner)> checkPrintRight;
  std::function<bool(void* owner)> withoutRecord;
  std::function<DATA4*(void* owner)> table;
  // False once the owner has been closed: a run stops.
  std::function<bool(void* owner)> alive;
  // Whether the owner only shows its records (not adding or editing): a
  // print from a preview may move it to the document printed.
  std::function<bool(void* owner)> browsing;
  // The owner shows its current record again (a print stamped it).
  std::function<void(void* owner)> reread;
};
void SetReportOwnerHooks(ReportOwnerHooks hooks);

// The program-wide path variables: the data and security folders.
void SetReportPathVariables(const std::string& dataFolder, const std::string& secureFolder);
const std::vector<RwtPathVariable>& ReportPathVariables();

// Program-wide settings (no object).
void SetQtyDecimals(int n);
void SetFactorDecimals(int n);
void SetPriceDecimals(int n);
void SetReportWorkFolder(const char* folder);
void SetOutputFileOverride(const char* name);
int SetSampleMode(int value);  // negative: only reads
void FreeReportGlobals();
// The output path of a file name (see the run); out at most 255 characters.
// With allowOverride the program-wide override replaces name.
std::string MakeOutputPath(const std::string& name, const std::string& templateBase, bool allowOverride = true);
// 2 when the index file is missing, 1 when it is not older than the table,
// 0 when the table is newer. indexName is the index's real file name.
int CheckIndexCurrent(const std::string& tableFolder, const std::string& tableName,
                      const std::string& indexFolder, const std::string& indexName);
// Temporary indexes of report runs: named per process, kept and reused
// while current, removed at exit (FreeReportGlobals). Only the files this
// process made are ever removed.
bool IsOwnTemporaryIndex(const std::string& path);
void RegisterTemporaryIndex(const std::string& path);
void RemoveTemporaryIndexes();
// Confines a template's output file name to the output folder: no folder,
// no "..", no table, index or memo extension. Empty when refused.
bool IsSafeOutputName(const std::string& name);

// The result of an expression evaluation.
struct RwtValue {
  char type = 'C';   // 'C', 'n', 'D', 'L'
  std::string text;  // C: at most 255; D: CCYYMMDD
  double number = 0; // n
  bool logical = false;
};

class CRwtReport {
 public:
  using FilterFn = int (*)(void* owner);
  using PrintFn = int (*)(CRwtReport* report, void* owner);
  using AfterFn = void (*)(CRwtReport* report, void* owner);
  using CleanupFn = void (*)(CRwtReport* report);

  CRwtReport(CQVData* tableSet, const unsigned char* rights, void* owner, const RwtCallback* callbacks);
  ~CRwtReport();
  CRwtReport(const CRwtReport&) = delete;
  CRwtReport& operator=(const CRwtReport&) = delete;

  int LoadTemplate(const char* name, const std::vector<RwtPathVariable>& pathVariables);
  // Parses a template held in memory (the runner and tests); name is its path.
  int LoadTemplateText(const std::string& text, const char* name, const std::vector<RwtPathVariable>& pathVariables);
  int Run();
  int LoadAndRun(const char* name, int ignored, const std::vector<RwtPathVariable>& pathVariables);
  // userReport: a user's own template, which reaches only the data folder.
  int RunTemplate(const char* name, int closeTables, int ignored, bool userReport = false);
  int Finish(int result);

  void SetRecordFilter(FilterFn fn) { recordFilter_ = fn; }
  FilterFn GetRecordFilter() const { return recordFilter_; }
  void SetBeforePrintCallback(PrintFn fn) { beforePrint_ = fn; }
  void SetAfterPrintCallback(AfterFn fn) { afterPrint_ = fn; }
  void SetCleanupCallback(CleanupFn fn) { cleanup_ = fn; }
  void SetPreviewPrintAllowed(int on) { previewMayPrint_ = on; }
  int GetBeforePrintResult() const { return beforePrintResult_; }
  void SetPageLines(int lines);
  void SetPageRange(int first, int last) { firstPage_ = first; lastPage_ = last; }
  void SetCopies(int n) { copies_ = n; }
  void SetRange(int a, int b, int c, const char* from, const char* to, int d);
  int SetFileSpec(int kind, const char* file, const char* alias, const char* index, const char* tag,
                  const char* path, const char* system, const char* key, const char* filter,
                  const char* masterFile, const char* masterRelatedField, const char* descending,
                  const char* unique);
  void EnableItemHeader(int level) { itemLevel_ = level; }
  void SetOptimizeTables(int on) { optimize_ = on; }
  void SetWorkingDate(const char* date) { workingDate_ = date; }
  const char* GetRunDate() const { return runDate_; }
  const char* GetRunTime() const { return runTime_; }
  int CheckOwnerPrintRight();
  bool IsOwnerWithoutRecord();
  DATA4* GetOwnerTable();
  // Null when the expression does not parse (message 4002 shown); the value
  // stays valid until the next evaluation.
  const RwtValue* EvaluateExpression(const char* expression, DATA4* table = nullptr);

  // Run steps, public for the callers that drive parts of a run.
  int RunLoop();
  int OpenTables();
  int PrepareRange();
  int AskUser();
  int OpenOutput();
  int RunPass();
  int PrintBand(int band);
  int PrintFrameLine(int line);
  int ComposeLine(const std::string& text, char* mainBuffer, char* secondBuffer);
  int NewPage(int band);
  int EndPage();
  int PrintItems(int line);
  int CheckGroups();

  // State for callbacks and tests.
  void* Owner() const { return owner_; }
  CQVData* TableSet() const { return db_; }
  RwtTemplate& Template() { return tpl_; }
  int Option(int option) const { return tpl_.options[option].value; }
  // The loaded template's file name in capitals, without its folder.
  const std::string& TemplateBase() const { return templateBase_; }
  const std::string& OptionText(int option) const { return tpl_.options[option].text; }
  void SetOption(int option, int value) { tpl_.options[option].value = value; }
  int Output() const { return output_; }
  void SetOutput(int output) { output_ = output; }
  int SdfOutput() const { return sdf_; }
  void SetSdf(int sdf) { sdf_ = sdf; }
  const std::string& OutputPath() const { return outputPath_; }
  const std::string& Condition() const { return condition_; }
  int PageNumber() const { return page_; }
  int TotalPages() const { return totalPages_; }
  bool Stopped() const { return stop_; }
  // A callback that cannot give its value ends the run after the line.
  void RequestStop() { stop_ = true; }
  bool Running() const { return running_; }
  // Sends the run to this file whatever the template says (the command-line
  // runner): no output question, no file-name check.
  void ForceOutputFile(const std::string& path, int sdf) {
    forcedOutput_ = path;
    forcedSdf_ = sdf;
  }
  // Folder of tables whose entry names neither "Path" nor "System".
  void SetDefaultTableFolder(const std::string& folder) { defaultFolder_ = folder; }
  // The template loaded next is a user's own: its tables only in the data
  // folder (RunTemplate sets it itself).
  void SetUserReport(bool on) { userReport_ = on; }
  // Output went to a file the caller keeps (not deleted after the preview).
  void SetKeepScreenFile(bool keep) { keepScreenFile_ = keep; }

 private:
  struct Entry;
  struct Variable;
  struct FieldState;
  struct ScopeSave;

  int load(const std::string& text, const std::string& path, const std::vector<RwtPathVariable>& vars);
  int runSteps();
  int masterLoop();
  int firstItemLine(int parentEntry) const;
  int printItemsOf(int line, long record);
  int body();
  int startGroups();
  int endGroups(int fromIndex);
  int printBlock(int line);
  int printComposed();
  int writeLine(const char* buffer, bool second);
  int endLine();
  void blankLine();
  int closePage();
  int writeRaw(const char* bytes, size_t length);
  int moveMaster(bool first);
  void returnToDocument(long record, long walkStep);
  int failOn(int message, const std::string& name, int result);
  bool pastRangeEnd();
  bool checkCancel();
  void releaseTables();
  void clearRun();
  std::string evaluateField(const RwtFieldSpec& field, int* overflowLen, std::string* overflow,
                            bool* numeric);
  Variable* findVariable(const std::string& name);
  Variable* makeVariable(const std::string& name, char type);
  EXPR4* parse(DATA4* table, const std::string& text, bool showError);
  std::string callCallback(const std::string& nameAndArgs, char* type, bool fromAssignment);
  const RwtCallback* findCallback(const std::string& name, bool globalFirst) const;
  std::string replaceQuotedCallbacks(const std::string& text, bool* ok);
  std::string systemField(const std::string& name, bool* known);
  std::string formatDate(const char* ccyymmdd);
  int nextControlState(char letter);
  void sdfRecord();
  void groupValue(size_t groupIndex, std::string* out);
  DATA4* entryData(int entry) const;
  DATA4* master() const;
  static int chainedFilter(void* data);
  void guardPreviewPrint(RwtPreviewRequest& request);
  bool beginPreviewPrint(PrintFn before, long document, long* ownerRecord);
  void endPreviewPrint(AfterFn after, bool printed, long ownerRecord);

  // Caller's values.
  void* owner_ = nullptr;
  FilterFn recordFilter_ = nullptr;
  PrintFn beforePrint_ = nullptr;
  AfterFn afterPrint_ = nullptr;
  CleanupFn cleanup_ = nullptr;
  const unsigned char* rights_ = nullptr;
  char runDate_[9] = {};
  char runTime_[9] = {};
  int optimize_ = 0;
  int beforePrintResult_ = 0;
  int previewMayPrint_ = 1;
  int printNow_ = 0;
  // The master's record of each document composed by the first copy of a
  // run that did not go to the printer.
  std::vector<long> documents_;
  CQVData* db_ = nullptr;
  std::vector<RwtPathVariable> pathVariables_;
  const RwtCallback* callbacks_ = nullptr;
  std::string rangeFrom_, rangeTo_;
  int rangeMode_ = 2;
  int keyLen_ = 0;
  int firstPage_ = 1, lastPage_ = 9999, copies_ = 1, iterations_ = 1, itemLevel_ = 9999;
  int pageLinesSet_ = -1;  // by SetPageLines, -1 none

  RwtTemplate tpl_;
  std::string templatePath_, templateBase_;
  bool loaded_ = false;
  std::vector<std::unique_ptr<Entry>> entries_;
  int masterEntry_ = -1;

  // Page state.
  int page_ = 0;
  int lineOnPage_ = -1;
  int lastBodyLine_ = 0;
  int firstAfterTitle_ = 0;
  long lineCounter_ = 0;
  int leftMargin_ = 0, width_ = 0;
  long pageLength_ = 50;
  bool pageInRange_ = true;
  int breakRequest_ = 0;
  bool headerPhase_ = false, summaryPhase_ = false;
  bool printedAnything_ = false;
  int contState_ = 0;
  int printedColumn_ = 0;
  char joinChar_ = 0;
  int currentBand_ = -1;
  bool secondPending_ = false;
  int zeroWidth_ = 0;
  std::string bottomText_;
  bool bottomApplies_ = false;
  std::vector<char> mainBuf_, secondBuf_, rememberBuf_;
  int rememberBand_ = -1;
  bool rememberBeyondBody_ = false;
  std::vector<std::string> groupValues_;
  std::vector<int> groupLines_;
  std::vector<int> groupLevels_;
  std::array<int, 128> attrState_{};
  int totalPages_ = 0;
  bool countingPass_ = false;

  // Output.
  int output_ = 0;
  int sdf_ = 0;
  std::FILE* out_ = nullptr;
  bool printerOpen_ = false;
  bool writeError_ = false;
  std::string outputPath_;
  bool outputIsTemp_ = false;
  bool keepScreenFile_ = false;
  struct Slot { int pos = 0; int len = 0; char type = 'C'; };
  std::array<Slot, 100> slots_{};
  int highestSlot_ = 0;

  // Variables, at stable addresses for the expressions that read them.
  std::vector<std::unique_ptr<Variable>> variables_;
  std::vector<std::unique_ptr<FieldState>> fieldStates_;
  std::string bodyItemValue_;
  RwtValue lastValue_;

  std::string condition_;
  bool stop_ = false;
  bool running_ = false;
  const char* workingDate_ = nullptr;
  std::string savedDateFormat_;
  bool userReport_ = false;
  bool useRelationWalk_ = false;
  std::string resultName_;  // what the failing result's message names
  long walkStep_ = 0;  // steps of the relation walk since its first record
  bool cancelled_ = false;
  int writeErrno_ = 0;
  int copy_ = 1;
  bool titlePrinted_ = false;
  bool joinContinues_ = false;
  std::string sdfLine_;
  std::string forcedOutput_;
  int forcedSdf_ = 0;
  std::string defaultFolder_;
  bool endedOnNewDocument_ = false;
  std::string unknownName_;  // the first name a parse could not resolve
};

// Fills the shell's hooks at start-up: the company opening gives the
// decimals, the work folder and the path variables; the login gives the
// output file override; the report-or-sample-form command the sample mode.
void InstallReportWriterHooks();
