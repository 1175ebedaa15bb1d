// The physical count without a window: the worksheet of count lines made
// from the item locations (STTAK), the rule of a counted line, the posting
// of the differences as count documents "TK" (one per location and count
// date, at most 999 lines each) and the take-back of a posted line. A count
// line posts in one write scope: its card line, the costing, the count
// line, the location's count date and the document's total land together
// or not at all.
#pragma once

#include <functional>
#include <string>

struct CQVData;

constexpr int kMsgCountBookUnreadable = 2111;
constexpr int kMsgCountPostedLine = 2656;
constexpr int kMsgCountRunCompleted = 2699;
constexpr int kMsgCountRunStopped = 2700;
constexpr int kMsgWorksheetLinesMade = 9970;  // %d count lines made
constexpr int kCountLinesPerDocument = 999;

// Location (4) and item (20) ranges, blank-padded; a blank upper bound
// stands for everything.
struct CountRange {
  std::string location1, location2, item1, item2;
};
struct WorksheetConditions {
  CountRange range;
  std::string countDate;        // CCYYMMDD
  std::string lastCountBefore;  // blank: any
  std::string movedAfter;       // blank: any
  bool replace = false;         // "Replace Existing Worksheet?"
};

// New count lines (state '1') for the item locations of the ranges; with
// replace the lines of the ranges are removed first, and only those. The
// number of lines made, or -1 (nothing changed, shown).
int GenerateCountWorksheet(CQVData* db, const WorksheetConditions& c);

// The count rule on the current STTAK buffer (sttak_Edit): the total from
// the packs and the loose units, state '3' counted or '1' when every count
// figure is negative. 0, or -1 for a posted line (message 2656).
int ApplyCountLineRule(CQVData* db);

// The counted lines ('3') of the ranges; the record count when none.
long CountLinesToPost(CQVData* db, const CountRange& r);

struct CountPosting {
  CQVData* db = nullptr;
  CountRange range;
  // Asked before each line: true stops the run.
  std::function<bool()> stopRequested;
  // Told each line's location and item.
  std::function<void(const std::string& location, const std::string& item)> progress;
  int posted = 0;
  int failed = 0;
  // The count document lines go to, 0 none yet; full after its 999th line.
  long documentRec = 0;
  bool full = false;
};
// Posts every counted line of the ranges in location, date and item order.
// 1 completed (message 2699), 0 stopped (2700).
int PostPhysicalCount(CountPosting& p);

// Takes the current posted STTAK line back (its card line removed and
// costed away) and writes it; a line not posted only loses its document
// reference. 1 taken back (also when the removal ran the stock short), 0
// not (shown). Whether the user may is the caller's question.
int UndoPostedCountLine(CQVData* db);

constexpr int kMsgCountTakeBackNeedsApproval = 2655;
constexpr int kMsgCountTakeBackRefused = 301;
constexpr int kLogCountTakeBack = 561;

// Whether the current user may take posted count lines back: the approve
// right (approveRight above 0) at user level 5 passes, anyone else sees 2655
// and needs a supervisor's approval at level 5 (301 when refused). A pass
// holds for this user in this company until either changes; a later line
// shows 2656 and goes on. 1 may, 0 not. The approval box is the caller's
// (authorise: above 0 when granted).
int MayTakeBackCountLines(int approveRight, int userLevel, int (*authorise)(CQVData* db), CQVData* db);
// Forgets every pass (tests; the program keeps them while it runs).
void ForgetCountTakeBackPasses();

// The count reports' callbacks: "set_asdate" (the as-of date ASDATE of the
// parameter record becomes the current count line's count date) and
// "stloc_locbald" (the current location's balance at that date into the
// STLOC buffer's quantity, value and unit cost, for the template only: the
// record is not marked changed, so no move writes it).
struct RwtCallback;
extern const RwtCallback kCountReportCallbacks[];

// The count reports by their print command: the worksheet (44254-44262,
// "STTAKF"), the check report (44263-44271, "STTAKR") and the
// reconciliation (44272-44280, "STTAKD"), each over the count lines of the
// parameter record's locations, shelves and items, its page range and
// lines a page. The user's own form "<name>.RF<n>" of the data folder
// (n: the form number kept in TK_FORM1..3, 1 when blank) when there is
// one, else the shipped "<name>.RL". outputFile: printed there instead
// (tests). The report's result, or 1 for another command.
int PrintCountReport(CQVData* db, int command, const unsigned char* rights, void* owner,
                     const std::string& outputFile);
// The template a count report command prints with, as above; empty for
// another command.
std::string CountReportTemplate(int command, char formNumber);

// The report of posted counts (44281, "STTAKX.RWT"): the posted lines of
// the count documents between DOCNUM1 and DOCNUM2 dated DATE1 to DATE2
// whose department matches the DEP1 pattern, by document and line.
constexpr int kCmdPostedCountPrint = 44281;
// The posted-count scope starts from "TK" to "TK" and ten 0xF9 the first
// time after the program starts; later runs keep the last scope.
void PresetPostedCountScope(CQVData* db);
// Forgets that the preset was made (tests).
void ForgetPostedCountPreset();
// The highest form number (at most 6) among the user's own forms
// "<name>.RF<n>" of a count report in the data folder; 1 when none.
int CountReportFormsOnFile(int command);
// The ISFLD field keeping the form number of a count report's command,
// null for the posted-count report and another command.
const char* CountReportFormField(int command);
// The base name of the forms of a count report's command ("STTAKF",
// "STTAKR", "STTAKD", "STTAKX"); null for another command.
const char* CountReportName(int command);

class CRwtReport;
// Readies a report object for a count report's command as PrintCountReport
// does: the item, location (and document) beside each line, the filter of
// the parameter record's scope, its page range and lines a page. Until
// EndCountReport the filter reads db. false for another command.
bool PrepareCountReport(CQVData* db, int command, CRwtReport* report);
void EndCountReport();
