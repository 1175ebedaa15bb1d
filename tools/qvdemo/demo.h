// The demonstration company's transactions: added to a freshly installed
// company through the program's own saves (the journal writer, the
// bank-transaction save, the running numbers), so that what the company
// shows is what the program itself would have written.
//
// The generator is a list of steps run in order. Each module adds its own
// step; a step without a routine yet is listed with a null run and skipped.
// Everything is dated within the company's first period and made from fixed
// figures, so every run gives the same records.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

struct CQVData;

namespace qvdemo {

// What the steps share: the open company and the dates of the month the
// demonstration covers (the company's first period).
struct DemoContext {
  CQVData* db = nullptr;
  std::string monthStart;  // CCYYMMDD
  std::string monthEnd;
  std::string nextMonthStart;  // the period after, for the second month's sales
  std::string nextMonthEnd;
  // The date of day d of the month (cut to its last day).
  std::string Day(int d) const;
  // The same in the month after.
  std::string NextDay(int d) const;
};

struct DemoStep {
  const char* name;
  // true when the step's records are saved; null: not yet written.
  bool (*run)(DemoContext& context);
};

// The steps in the order they run.
const std::vector<DemoStep>& DemoSteps();

enum class DemoOutcome { kGenerated, kAlreadyHasTransactions, kFailed };
struct DemoResult {
  DemoOutcome outcome = DemoOutcome::kFailed;
  std::string failedStep;  // the step that failed
};

// Opens the company of dataDir as the program does (program folder
// programDir) and runs the steps, all in one save: when a step fails
// nothing of any step is kept. A company that holds any transaction
// already is left as it is (kAlreadyHasTransactions): the demonstration
// data is never added twice. The texts of the messages the saves show go
// to the log in logCharset (null: code page 874, as the files hold them).
DemoResult GenerateDemoCompany(const std::string& programDir, const std::string& dataDir, std::ostream& log,
                               const char* logCharset = nullptr);

// The same for any list of steps: a company of other documents made by the
// same saves (the demonstration's own steps may be among them).
DemoResult GenerateCompany(const std::string& programDir, const std::string& dataDir,
                           const std::vector<DemoStep>& steps, std::ostream& log, const char* logCharset = nullptr);

// The command line: qvdemo PROGRAMDIR DATADIR. 0 generated or left as it
// was, 1 failed, 2 wrong arguments. Messages are written in the terminal's
// character set.
int RunDemoCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                       const char* terminalCharset = "UTF-8");

}  // namespace qvdemo
