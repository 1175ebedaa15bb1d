#include "report/rwtrun.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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
    "  --lang DIR         folder of the message files (LIB.TXT, IS.TXT)\n"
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
    if (r.defaultButton >= 0 && r.defaultButton < static_cast<int>(r.buttons.size())) return r.buttons[r.defaultButton];
    return r.buttons.empty() ? kButtonOk : r.buttons.front();
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::string last;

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

}  // namespace

int RwtRunMain(int argc, const char* const* argv, std::ostream& err) {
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
  if (!lang.empty()) SetLanguageDir(lang.c_str());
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
      std::string text = MessageText(MessageFileKind::Library, result);
      if (!text.empty()) err << ": " << text;
    }
    err << "\n";
    return 1;
  }
  return 0;
}
