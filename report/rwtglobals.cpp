// The global report table's stand-ins, installation and the code-table
// text callbacks (see rwtglobals.h).
#include "report/rwtglobals.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "forms/codetable.h"
#include "forms/globaltables.h"

namespace {

// Zero bytes read as 0, 0.0, false or an empty text, whatever the type.
const double kNothing[2] = {0.0, 0.0};

// A callback receives just the report and its argument, not its own name, so each name gets its
// own instance with the index built in. The zeros returned let the caller finish reading a value
// after the stop request.
template <size_t I>
const void* UnavailableReportCallback(CRwtReport* report, const char*) {
  ReportUnavailableCallback(kGlobalReportNames[I]);
  if (report != nullptr) report->RequestStop();
  return kNothing;
}

// Expands to one row for each index plus a null row. With 121 names the array has 122 rows, and a
// reader can stop at the null row without knowing the count.
template <size_t... I>
constexpr std::array<RwtCallback, sizeof...(I) + 1> MakeReportStubs(std::index_sequence<I...>) {
  return {{{kGlobalReportNames[I], &UnavailableReportCallback<I>}..., {nullptr, nullptr}}};
}

constexpr auto kReportStubs = MakeReportStubs(std::make_index_sequence<kGlobalReportNameCount>{});
// Adding or removing a name stops the build here until the expected count is changed as well.
static_assert(kGlobalReportNameCount == 121);
static_assert(kGlobalScreenNameCount == 77 + 8);

// Owns the composed rows. GlobalReportCallbacks points into this vector, so it must outlive every
// report run.
std::vector<RwtCallback>& InstalledReportTable() {
  static std::vector<RwtCallback> table;
  return table;
}

// The text result of a callback, in the owner's result buffer.
const char* TextResult(CRwtReport* report, const std::string& text) {
  // Static, so the returned pointer stays valid after the call, until the next result overwrites
  // it. The size of this buffer also limits writes to exprValue, which therefore needs room for
  // 1024 bytes; longer text is cut at 1023.
  static char spare[1024];
  char* out = report != nullptr && report->TableSet() != nullptr ? report->TableSet()->exprValue : spare;
  std::snprintf(out, sizeof spare, "%s", text.c_str());
  return out;
}

// Words separated by blanks or commas, a leading blank skipped.
std::vector<std::string> Words(const char* argument) {
  // Runs of separators count as one, so "CODE, 12 1" gives CODE, 12 and 1, and a parameter in the
  // middle cannot be left empty. A null argument gives no words.
  std::vector<std::string> words;
  std::string word;
  for (const char* p = argument != nullptr ? argument : ""; ; ++p) {
    const char c = *p;
    if (c == '\0' || c == ' ' || c == ',') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (c == '\0') break;
    } else {
      word += c;
    }
  }
  return words;
}

// The expression's value as text; false (IS 21 shown) when it cannot be had.
bool ExpressionText(CRwtReport* report, const char* callback, const std::string& expression, std::string* out) {
  const RwtValue* value = report != nullptr ? report->EvaluateExpression(expression.c_str()) : nullptr;
  if (value == nullptr) {
    const std::string what = std::string(callback) + "( " + expression + " )";
    ShowErrorBox(21, what.c_str());
    return false;
  }
  *out = value->text;
  return true;
}

// The argument holds an expression, a code type, a flag and a cut length. "REC->CODE 05 1 20"
// evaluates REC->CODE and looks up the result under type 05 with the flag on and cut 20. Missing
// numbers count as 0. The expression itself cannot contain blanks or commas, because Words would
// split it.
const void* CodeTextIn(CRwtReport* report, const char* argument, char language, const char* name) {
  const std::vector<std::string> w = Words(argument);
  if (w.empty()) return TextResult(report, "");
  std::string code;
  if (!ExpressionText(report, name, w[0], &code)) return TextResult(report, "");
  const std::string type = w.size() > 1 ? w[1] : std::string();
  const int flag = w.size() > 2 ? std::atoi(w[2].c_str()) : 0;
  const int cut = w.size() > 3 ? std::atoi(w[3].c_str()) : 0;
  CQVData* db = report != nullptr ? report->TableSet() : nullptr;
  return TextResult(report, GetCodeTextIn(db, type.c_str(), code.c_str(), cut, language, flag != 0));
}

const void* ThaiCodeText(CRwtReport* report, const char* argument) {
  return CodeTextIn(report, argument, 'T', "p_istab");
}
const void* EnglishCodeText(CRwtReport* report, const char* argument) {
  return CodeTextIn(report, argument, 'E', "p_istab2");
}

const void* DepartmentText(CRwtReport* report, const char* argument) {
  const std::vector<std::string> w = Words(argument);
  if (w.empty()) return TextResult(report, "");
  std::string code;
  if (!ExpressionText(report, "p_isdep", w[0], &code)) return TextResult(report, "");
  const int cut = w.size() > 1 ? std::atoi(w[1].c_str()) : 0;
  // The report cannot be null here, since ExpressionText fails for a null one.
  std::string text = GetDepartmentName(report->TableSet(), code.c_str());
  // A cut of 10 keeps the first 10 bytes of a 25-byte name; 0 or a missing cut keeps it whole.
  if (cut > 0 && static_cast<int>(text.size()) > cut) text.resize(static_cast<size_t>(cut));
  return TextResult(report, text);
}

const void* UsesCompoundUnits(CRwtReport*, const char*) {
  // Static because the caller reads the value through the returned address after this function has
  // ended.
  static double result;
  result = Company().printBigSmallUnits ? 1.0 : 0.0;
  return &result;
}

}  // namespace

const RwtCallback* UnavailableReportCallbacks() { return kReportStubs.data(); }

bool IsUnavailableReportCallback(RwtCallbackFn f) {
  if (f == nullptr) return false;
  for (const RwtCallback& e : kReportStubs)
    if (e.function == f) return true;
  return false;
}

const RwtCallback* InstallReportCallbackFamilies(std::initializer_list<const RwtCallback*> families) {
  std::vector<RwtCallback> composed = ComposeCallbackTable(kReportStubs.data(), families);
  // Cleared first because the move below releases the old rows this pointer refers to.
  GlobalReportCallbacks = nullptr;
  InstalledReportTable() = std::move(composed);
  GlobalReportCallbacks = InstalledReportTable().data();
  return GlobalReportCallbacks;
}

const RwtCallback kCodeTextReportCallbacks[] = {
    {"p_istab", &ThaiCodeText},
    {"p_istab2", &EnglishCodeText},
    {"p_isdep", &DepartmentText},
    {"n_isuse_cqu", &UsesCompoundUnits},
    {nullptr, nullptr},
};
