// The conversion of a company kept by the DOS release 4.x: every DOS table
// copied by field name into the company's tables through the conversion
// table and its row steps, the report and form files brought over and
// edited by the script "CHGRWT.TXT", then balances, stock and ledger totals
// calculated again.
#pragma once

#include <string>
#include <vector>

#include "maintenance/convtable.h"
#include "maintenance/upgrade.h"

struct CQVData;
struct DATA4;

constexpr int kMsgApRecalc = 755;
constexpr int kMsgArRecalc = 756;
constexpr int kMsgStockRecalc = 757;
constexpr int kMsgLedgerRebuild = 758;
constexpr int kMsgDepreciationRepost = 759;
constexpr int kMsgDosCompanyOffline = 760;
constexpr int kMsgFileCopied = 2735;
// The target already holds documents: asked before anything is emptied.
constexpr int kMsgTargetHoldsRecords = 9830;
// A file name of the DOS data that is not a plain name: skipped.
constexpr int kMsgUnsafeFileName = 9831;
// The DOS folder typed is the company's own.
constexpr int kMsgDosFolderIsTarget = 9832;
// The index rebuild after the rows did not finish: the run stops before
// the recalculations, which would read through stale indexes.
constexpr int kMsgDosNotReindexed = 9833;

// The DOS data folder's first text; its drive letter follows the company's.
constexpr const char* kDefaultDosFolder = "C:\\QV4\\DAT";

// Document statuses: blank and '0' 'N', '1' 'M', '2' 'C', '3' 'I', '4' 'E',
// '5' 'R', '6' 'O'; any other character stays.
char TranslateDocStatus(char dos);

// The 42 rows, ended by a row without a name.
extern const ConvertRow kDosConvertTable[];

// What the DOS run shows besides a conversion's lines: its panel.
class DosRunHost : public ConvertRunHost {
 public:
  // The step's text on the panel (empty clears it).
  virtual void StepText(const std::string& text) { (void)text; }
  // IS question number over one text, OK and Cancel with Cancel the
  // default: true on OK.
  virtual bool Ask(int number, const std::string& text) = 0;
};

// The DOS folder proposed in the confirmation's field of width characters:
// as it stands, or relative to the data folder when only that fits.
std::string ProposedDosFolder(const std::string& dos, const std::string& folder, size_t width);
// The DOS folder as typed, backslashes read as '/': a relative one is taken
// from the company's data folder, never from the working folder.
std::string TypedDosFolder(std::string typed, const std::string& folder);

// The run on the company in folder (the program's data folder) from the
// DOS folder the confirmation's ISFLD TXT3 holds (dosFolder is its first
// text). 0, -1 when it did not start, or the message number of the stop.
int RunDos4Conversion(CQVData* db, const std::string& folder, const std::string& dosFolder, const ConvertRow* table,
                      DosRunHost* host);

// The DOS company: outside audit mode, one not marked online gets box 760.
// -1 on an engine error.
int CheckDosCompany(CQVData* db, const std::string& dosFolder);
// The DOS folder's "*.r*" files copied into the data folder, line 2735 for
// each. 0.
int CopyDosReportFiles(const std::string& dosFolder, const std::string& dataFolder, ConvertProgress* progress);
// "CHGRWT.TXT" of the language folder run over the data folder: 0, or -1
// when it cannot be read from its start. No script: 0.
int RunReportScript(const std::string& script, const std::string& dataFolder, const std::string& dosFolder,
                    ConvertProgress* progress);
// One line of the script.
void RunScriptLine(const std::string& line, const std::string& dataFolder, const std::string& dosFolder,
                   ConvertProgress* progress);

// The table's production index closed / made anew with the given tags.
void CloseTableIndex(DATA4* table);
int CreateTableIndex(DATA4* table, const std::vector<std::pair<const char*, const char*>>& tags);

// The open FIFO lots of DOS's STLOT (in dosFolder) as brought-forward stock
// cards over the items' locations.
int BuildFifoLots(CQVData* db, const std::string& dosFolder);

// The run's counters, started afresh by each run (and by tests).
void ResetDosRun(bool auditMode);
// The costing method remembered from the DOS company ('F' or 'A').
char DosCostingMethod();
