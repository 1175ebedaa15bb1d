#include "report/rwtrun.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/qvdata.h"
#include "data/periods.h"
#include "qvtable_isfld.h"
#include "report/reporttable.h"
#include "report/reportwindow.h"
#include "report/rwtdialogs.h"
#include "report/rwtreport.h"
#include "report/scopereport.h"
#include "report/userreports.h"

namespace {

const char kUsage[] =
    "usage: rwtrun [options] TEMPLATE TABLE_FOLDER OUTPUT_FILE\n"
    "       rwtrun [options] --report KEY [--scope FILE] TABLE_FOLDER OUTPUT_FILE\n"
    "  --report KEY       a catalogue report by its key (UTF-8) or its template name,\n"
    "                     run as the report window runs it\n"
    "  --scope FILE       NAME=VALUE lines over the report's scope defaults\n"
    "  --sdf              write SDF records instead of text\n"
    "  --from TEXT        range start (as \"from\" of the template's range)\n"
    "  --to TEXT          range end\n"
    "  --lines N          lines per page (0: no page breaks)\n"
    "  --sample           sample print\n"
    "  --data-path DIR    folder of DATA_PATH (default: TABLE_FOLDER)\n"
    "  --secure-path DIR  folder of SECURE_PATH (default: TABLE_FOLDER)\n"
    "  --lang DIR         folder of the message files (LIB.TXT, IS.TXT); without it\n"
    "                     THAI (ENG with --english) beside the program, else the\n"
    "                     build's resources\n"
    "  --english          English date pictures and company name\n";

// Every box becomes a line on err; questions take their default answer.
class ErrPresenter : public MessagePresenter {
 public:
  explicit ErrPresenter(std::ostream& err) : err_(err) {}
  int showBox(const MessageBoxRequest& r) override {
    err_ << "rwtrun: ";
    if (r.number) err_ << r.number << ": ";
    err_ << r.text << "\n";
    last = r.text;
    if (r.number) shown.emplace_back(r.number, r.text);
    if (r.defaultButton >= 0 && r.defaultButton < static_cast<int>(r.buttons.size())) return r.buttons[r.defaultButton];
    return r.buttons.empty() ? kButtonOk : r.buttons.front();
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::string last;
  std::vector<std::pair<int, std::string>> shown;  // numbered boxes, in order

 private:
  std::ostream& err_;
};

// No dialog: the run asks nothing and is never cancelled.
class NoDialogs : public RwtDialogs {
 public:
  bool AskOutput(int* choice) override {
    *choice = 3;
    return true;
  }
};

// The folder of the running program.
std::filesystem::path ProgramFolder() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

// The message files: the language folder beside the installed program, else
// that of the build's resources. Never the working folder, whose files may
// be anyone's: without either, the program's own folder is named, so that
// the missing file's message says where it was looked for.
std::string MessageFolder(const char* builtLanguages, bool english) {
  const char* language = english ? "ENG" : "THAI";
  std::vector<std::filesystem::path> candidates;
  std::filesystem::path program = ProgramFolder();
  if (!program.empty()) candidates.push_back(program / language);
  if (builtLanguages != nullptr && *builtLanguages != '\0')
    candidates.push_back(std::filesystem::path(builtLanguages) / language);
  std::error_code ec;
  for (const auto& folder : candidates)
    if (folder.is_absolute() && std::filesystem::is_regular_file(folder / "LIB.TXT", ec)) return folder.string();
  return candidates.empty() ? std::string("/") + language : candidates.front().string();
}

// What the closing line says of a failed run: the box that told the cause
// (with its arguments), else the result's own text. 9104 has two causes: a
// frame longer than the page (told by 9116) or an output that cannot be
// opened.
std::string ResultText(int result, const std::vector<std::pair<int, std::string>>& shown) {
  for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    if (it->first == result || (result == kRwtFrameTooLong && it->first == 9116)) return it->second;
  return MessageText(MessageFileKind::Library, result);
}

// UTF-8 to code page 874: ASCII as it is, the Thai block to 0xA1-0xFB;
// false on any other character.
bool ToCp874(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c != 0xE0 || i + 2 >= in.size()) return false;
    const unsigned code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(in[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(in[i + 2]) & 0x3Fu);
    if (code < 0x0E01 || code > 0x0E5B) return false;
    out->push_back(static_cast<char>(code - 0x0E00 + 0xA0));
    i += 3;
  }
  return true;
}

// The row of a key (code page 874) or, failing that, of a template name.
const ReportRow* FindCatalogueRow(const std::string& key) {
  const ReportRow* rows = ReportTableRows();
  for (const ReportRow* r = rows; r->level >= 0; ++r)
    if (r->key != nullptr && r->isReport() && key == r->key) return r;
  for (const ReportRow* r = rows; r->level >= 0; ++r)
    if (r->isReport() && r->templateName != nullptr && strcasecmp(key.c_str(), r->templateName) == 0) return r;
  return nullptr;
}

// The scope of a run without a window.
class RunnerScope : public ReportScope {
 public:
  explicit RunnerScope(CQVData& db) : db_(db) {}
  CQVData& ScopeTables() override { return db_; }
  CScopeReport* ScopeRun() override { return report.get(); }
  void RedisplayScope() override {}
  std::unique_ptr<CScopeReport> report;

 private:
  CQVData& db_;
};

// NAME=VALUE lines over the scope record; blank lines and lines starting
// with "#" are skipped. False, with the line told on err, on a bad line.
bool ApplyScopeFile(const std::string& path, DATA4* scope, std::ostream& err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    err << "rwtrun: cannot read " << path << "\n";
    return false;
  }
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  size_t lineNo = 0;
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty() || line[0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    const size_t eq = line.find('=');
    std::string value;
    FIELD4* field = eq == std::string::npos ? nullptr : d4field(scope, line.substr(0, eq).c_str());
    if (field == nullptr || !ToCp874(line.substr(eq + 1), &value)) {
      err << "rwtrun: " << path << ":" << lineNo << ": not a scope field or value: " << line << "\n";
      return false;
    }
    f4assign(field, value.c_str());
    if (end == text.size()) break;
  }
  return true;
}

// A catalogue report run as the report window runs it; the run's result,
// or -1 when the report could not start (told on err).
int RunCatalogueReport(CQVData& db, const std::string& key, const std::string& scopeFile,
                       const std::string& tableFolder, const std::string& output, int lines,
                       const std::vector<RwtPathVariable>& vars, std::ostream& err) {
  std::string key874;
  const ReportRow* row = ToCp874(key, &key874) ? FindCatalogueRow(key874) : nullptr;
  if (row == nullptr || RowPrintOf(*row) != RowPrint::kTemplate) {
    err << "rwtrun: no catalogue report " << key << "\n";
    return -1;
  }
  ReportStartFn start = ReportStartFunction(*row);
  ReportFinishFn finish = ReportFinishFunction(*row);
  if ((row->hasStart() && start == nullptr) || (row->hasFinish() && finish == nullptr)) {
    err << "rwtrun: the report " << key << " is not available\n";
    return -1;
  }
  // Every table of the run, the scope table too, comes from the folder.
  std::snprintf(is_path, kPathSize, "%s", tableFolder.c_str());
  std::snprintf(prog_path, kPathSize, "%s", tableFolder.c_str());
  LoadPeriodTable(&db);
  error4set(&db.cb4, 0);
  DATA4* scope = UseISFLD(db);
  if (scope == nullptr) {
    err << "rwtrun: no scope table ISFLD in " << tableFolder<< "\n";
    return -1;
  }
  // The scope record is a work record: it is never written.
  d4blank(scope);
  ApplyScopeDefaults(&db, row->type);
  if (!scopeFile.empty() && !ApplyScopeFile(scopeFile, scope, err)) {
    d4changed(scope, 0);
    return -1;
  }
  char path[kPathSize];
  MakeTemplatePath(path, row->templateName, 0);
  const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  RunnerScope runner(db);
  runner.report = MakeScopeReport(&db, rights, nullptr, ReportFamilyTable(ReportFamilyOf(row->type)));
  CScopeReport& report = *runner.report;
  report.reportWindow = 1;
  report.SetDefaultTableFolder(tableFolder);
  report.ForceOutputFile(output, 0);
  int result = report.LoadTemplate(path, vars);
  if (result == 0) {
    if (start != nullptr && start(runner) != 0) {
      report.Finish(0);
      err << "rwtrun: the report " << key << " did not start\n";
      result = -1;
    } else {
      report.SetOptimizeTables(1);
      ISFLD_FLD* s = GetFldISFLD(db);
      report.SetPageRange(f4int(s->page1), f4int(s->page2));
      report.SetPageLines(lines >= 0 ? lines : f4int(s->line));
      result = report.Run();
      if (finish != nullptr) finish(runner);
    }
  }
  report.RemoveRunFiles();
  runner.report.reset();
  ClearScopeFilters(db);
  d4changed(scope, 0);
  return result;
}

}  // namespace

int RwtRunMain(int argc, const char* const* argv, std::ostream& err, const char* builtLanguages) {
  std::vector<std::string> positional;
  bool sdf = false, sample = false, english = false;
  std::string from, to, dataPath, securePath, lang, reportKey, scopeFile;
  int lines = -1;
  bool hasRange = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--sdf") sdf = true;
    else if (a == "--sample") sample = true;
    else if (a == "--english") english = true;
    else if (a == "--from" && value(&from)) hasRange = true;
    else if (a == "--to" && value(&to)) hasRange = true;
    else if (a == "--lines" && value(&v)) lines = std::atoi(v.c_str());
    else if (a == "--data-path" && value(&dataPath)) {}
    else if (a == "--secure-path" && value(&securePath)) {}
    else if (a == "--lang" && value(&lang)) {}
    else if (a == "--report" && value(&reportKey)) {}
    else if (a == "--scope" && value(&scopeFile)) {}
    else if (a.size() > 1 && a[0] == '-') {
      err << kUsage;
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  const bool catalogue = !reportKey.empty();
  if (positional.size() != (catalogue ? 2u : 3u) || (!catalogue && !scopeFile.empty())) {
    err << kUsage;
    return 2;
  }
  if (catalogue) positional.insert(positional.begin(), std::string());
  const std::string& tableFolder = positional[1];
  if (dataPath.empty()) dataPath = tableFolder;
  if (securePath.empty()) securePath = tableFolder;
  SetLanguageDir(!lang.empty() ? lang.c_str() : MessageFolder(builtLanguages, english).c_str());
  SetSessionUser("RWTRUN", 9, english ? 'E' : 'T');

  ErrPresenter presenter(err);
  MessagePresenter* oldPresenter = GetMessagePresenter();
  SetMessagePresenter(&presenter);
  NoDialogs dialogs;
  SetReportDialogs(&dialogs);

  auto db = std::make_unique<CQVData>();
  std::memset(db.get(), 0, sizeof(CQVData));
  int result = -1;
  if (code4init(&db->cb4, nullptr, kEngineVersion, kCode4Size) == 0) {
    db->cb4.autoOpen = 1;
    db->cb4.errOpen = 0;
    int oldSample = SetSampleMode(sample ? 1 : 0);
    if (catalogue) {
      const std::string savedPath = is_path;
      const std::string savedProgram = prog_path;
      std::vector<RwtPathVariable> vars = {{"DATA_PATH", dataPath}, {"SECURE_PATH", securePath}};
      result = RunCatalogueReport(*db, reportKey, scopeFile, tableFolder, positional[2], lines, vars, err);
      CloseAllTables(db.get());
      std::snprintf(is_path, kPathSize, "%s", savedPath.c_str());
      std::snprintf(prog_path, kPathSize, "%s", savedProgram.c_str());
    } else {
      // A document printed alone carries its company's name, address and
      // tax ID: the company is read when the data folder holds its record.
      const std::string savedPath = is_path;
      std::snprintf(is_path, kPathSize, "%s", dataPath.c_str());
      if (IsCompanyFolder(is_path, nullptr)) OpenCompanyData(db.get());
      const unsigned char rights[8] = {1, 1, 1, 1, 1, 1, 1, 1};
      CRwtReport report(db.get(), rights, nullptr, nullptr);
      report.SetDefaultTableFolder(tableFolder);
      report.ForceOutputFile(positional[2], sdf ? 1 : 0);
      std::vector<RwtPathVariable> vars = {{"DATA_PATH", dataPath}, {"SECURE_PATH", securePath}};
      result = report.LoadTemplate(positional[0].c_str(), vars);
      if (result == 0) {
        if (hasRange) report.SetRange(0, 0, 0, from.c_str(), to.c_str(), 0);
        if (lines >= 0) report.SetPageLines(lines);
        result = report.Run();
      }
      std::snprintf(is_path, kPathSize, "%s", savedPath.c_str());
    }
    SetSampleMode(oldSample);
    code4initUndo(&db->cb4);
  }
  FreeReportGlobals();
  SetReportDialogs(nullptr);
  SetMessagePresenter(oldPresenter);
  if (result != 0) {
    err << "rwtrun: result " << result;
    if (result > 0) {
      std::string text = ResultText(result, presenter.shown);
      if (!text.empty()) err << ": " << text;
    }
    err << "\n";
    return 1;
  }
  return 0;
}
