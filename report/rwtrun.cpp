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
#include "report/rwtdialogs.h"
#include "report/rwtreport.h"

namespace {

const char kUsage[] =
    "usage: rwtrun [options] TEMPLATE TABLE_FOLDER OUTPUT_FILE\n"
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

}  // namespace

int RwtRunMain(int argc, const char* const* argv, std::ostream& err, const char* builtLanguages) {
  std::vector<std::string> positional;
  bool sdf = false, sample = false, english = false;
  std::string from, to, dataPath, securePath, lang;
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
    else if (a.size() > 1 && a[0] == '-') {
      err << kUsage;
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 3) {
    err << kUsage;
    return 2;
  }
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
    {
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
