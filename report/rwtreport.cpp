/*
 * Runs report templates over database tables and writes the composed lines to a screen file, a
 * printer or a disk file. load parses the template and makes an entry per table; Run goes through
 * RunLoop to runSteps, which opens tables, settles range and output and calls RunPass per document
 * and copy. A line then passes PrintBand or printBlock, PrintFrameLine, ComposeLine,
 * printComposed, writeLine and writeRaw, and a full page re-enters this path for footer and
 * header. Finish closes the output, shows the preview and gives the tables back, so a template is
 * loaded anew before the next Run.
 */
#include "report/rwtreport.h"
#include "report/outputname.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/linebreak.h"
#include "base/messages.h"
#include "base/picture.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/filter.h"
#include "data/qvdata.h"
#include "engine/file4.h"
#include "report/rwtdialogs.h"
#include "report/rwtprinter.h"
#include "report/rwtprnsetup.h"
#include "shell/appcommands.h"
#include "shell/rights.h"

const RwtCallback* GlobalReportCallbacks = nullptr;

namespace {

constexpr int kLineBuffer = 1320;
// One byte less than the buffer, so that a full line still has room for its terminating zero.
constexpr int kLineWidth = 1319;
// Composed lines are measured as zero-terminated text, so a printer code 0 travels as this byte
// until writeLine has taken the length and turns it back into 0.
constexpr char kZeroPlaceholder = 0x1F;
constexpr int kMaxVariables = 250;

// Program-wide state.
int g_qtyDecimals = 4, g_facDecimals = 4, g_priDecimals = 2;
std::string g_workFolder, g_outputOverride, g_lastTemplate, g_lastCondition;
int g_sample = 0;
// The output last picked in a dialog; the next dialog offers it as its default.
int g_lastOutput = 1;
std::vector<RwtPathVariable> g_pathVariables;
ReportPreviewHook g_preview;
ReportPrinterHooks g_printer;
ReportOutputOpenHook g_outputOpen;
ReportOwnerHooks g_owner;
std::vector<std::string> g_tempIndexes;  // made by this process

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool startsNoCase(std::string_view a, std::string_view prefix) {
  return a.size() >= prefix.size() && equalsNoCase(a.substr(0, prefix.size()), prefix);
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Counts the byte 0xA0 as a blank, because ComposeLine lets it stand in a line as a hard blank.
// Tabs and line ends are kept.
std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || static_cast<unsigned char>(s.back()) == 0xA0)) s.pop_back();
  return s;
}

std::string trimBoth(std::string s) {
  s = trimRight(std::move(s));
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || static_cast<unsigned char>(s[i]) == 0xA0)) ++i;
  return s.substr(i);
}

// These bytes stand above or below a letter and take no place of their own on paper. SyllableCut
// keeps them with their letter, and centring leaves them out when it counts columns.
bool isThaiMark(unsigned char c) {
  return c == 0xD1 || (c >= 0xD4 && c <= 0xDA) || (c >= 0xDC && c <= 0xDE) || (c >= 0xE7 && c <= 0xED);
}

// Where text may be cut at most n bytes in: never between a letter and the
// marks or the following vowel it carries, nor after a leading vowel that
// belongs to the letter after it. Columns stay bytes (the preview and the
// printers give every mark a blank column after its word), so a cut
// shortens the head rather than lengthening it.
size_t SyllableCut(const std::string& text, size_t n) {
  if (text.size() <= n) return text.size();
  auto joinsBefore = [](unsigned char c) { return isThaiMark(c) || c == 0xD0 || c == 0xD2 || c == 0xD3 || c == 0xE5; };
  auto leading = [](unsigned char c) { return c >= 0xE0 && c <= 0xE4; };
  // Steps back while the byte after the cut belongs to the letter before it, or the byte before
  // the cut leads into the next letter. With n = 5, a consonant at 4 and a mark at 5, the cut
  // moves to 4 and the syllable goes whole into the next piece. It stops at 1, so for n of 1 or
  // more the head is not empty.
  size_t cut = n;
  while (cut > 1 && (joinsBefore(static_cast<unsigned char>(text[cut])) || leading(static_cast<unsigned char>(text[cut - 1]))))
    --cut;
  return cut;
}

// Both kinds of separator end a folder, and only the last extension is dropped: "C:\REP\A.B.RWT"
// gives "A.B".
std::string baseName(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  size_t slash = p.find_last_of('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// A template's file: "RWT" when the name has no extension, found whatever
// the case of its folders and name on the disk.
std::string templatePath(const std::string& name) {
  std::string path = xb::normalizeSeparators(name);
  // The dot is looked for behind the last slash only, so "V1.2/LIST" still becomes
  // "V1.2/LIST.RWT".
  size_t slash = path.find_last_of('/');
  if (path.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) path += ".RWT";
  return xb::resolvePath(path);
}

std::string rightAligned(long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*ld", width, value);
  return buf;
}

// Empty when TMP is not set; the callers then choose a folder of their own.
std::string tempFolder() {
  const char* tmp = std::getenv("TMP");
  return tmp && *tmp ? std::string(tmp) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Program-wide functions.

void SetReportPreviewHook(ReportPreviewHook hook) { g_preview = std::move(hook); }
void SetReportPrinterHooks(ReportPrinterHooks hooks) { g_printer = std::move(hooks); }
const ReportPreviewHook& ReportPreviewer() { return g_preview; }
const ReportPrinterHooks& ReportPrinter() { return g_printer; }
void SetReportOutputOpenHook(ReportOutputOpenHook hook) { g_outputOpen = std::move(hook); }
void SetReportOwnerHooks(ReportOwnerHooks hooks) { g_owner = std::move(hooks); }

void SetReportPathVariables(const std::string& dataFolder, const std::string& secureFolder) {
  g_pathVariables = {{"DATA_PATH", dataFolder}, {"SECURE_PATH", secureFolder}};
}
const std::vector<RwtPathVariable>& ReportPathVariables() { return g_pathVariables; }

void SetQtyDecimals(int n) { g_qtyDecimals = n; }
void SetFactorDecimals(int n) { g_facDecimals = n; }
void SetPriceDecimals(int n) { g_priDecimals = n; }
void SetReportWorkFolder(const char* folder) { g_workFolder = folder ? folder : ""; }
void SetOutputFileOverride(const char* name) { g_outputOverride = name ? trimBoth(name) : ""; }
const std::string& OutputFileOverride() { return g_outputOverride; }
// A negative value only reads the mode. The mode before the call is returned in both cases.
int SetSampleMode(int value) {
  int old = g_sample;
  if (value >= 0) g_sample = value;
  return old;
}
// Compares the path as it is written, so callers must build it the same way each time. OpenTables
// reopens or deletes an index file only when it is listed here.
bool IsOwnTemporaryIndex(const std::string& path) {
  return std::find(g_tempIndexes.begin(), g_tempIndexes.end(), path) != g_tempIndexes.end();
}

void RegisterTemporaryIndex(const std::string& path) {
  if (!IsOwnTemporaryIndex(path)) g_tempIndexes.push_back(path);
}

void RemoveTemporaryIndexes() {
  for (const std::string& p : g_tempIndexes) std::remove(p.c_str());
  g_tempIndexes.clear();
}

void FreeReportGlobals() {
  RemoveTemporaryIndexes();
  g_workFolder.clear();
  g_workFolder.shrink_to_fit();
  g_outputOverride.clear();
  g_lastTemplate.clear();
  g_lastCondition.clear();
}

// Accepts a bare file name: no folder, no drive colon, no "..", and no extension that belongs to
// tables, memos or their indexes. The extension is compared in capitals, so "cust.dbf" is refused
// like "CUST.DBF" and a template cannot name a table as its output.
bool IsSafeOutputName(const std::string& name) {
  std::string n = trimBoth(name);
  if (n.empty()) return false;
  if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos || n.find(':') != std::string::npos)
    return false;
  if (n == "." || n.find("..") != std::string::npos) return false;
  size_t dot = n.find_last_of('.');
  if (dot != std::string::npos) {
    std::string ext = upper(n.substr(dot + 1));
    if (ext == "DBF" || ext == "CDX" || ext == "FPT" || ext == "NDX" || ext == "MDX" || ext == "DBT" || ext == "TMP")
      return false;
  }
  return true;
}

// The override, when allowed and set, wins over the name, and an empty name becomes the template's
// own with ".TXT". A name without a folder is put in capitals under TMP, else the work folder:
// "out.txt" with TMP "/tmp" gives "/tmp/OUT.TXT". A name with a folder keeps its case, and "dir/"
// gets the template's name appended. The result is held to 255 bytes.
std::string MakeOutputPath(const std::string& name, const std::string& templateBase, bool allowOverride) {
  std::string n = allowOverride && !g_outputOverride.empty() ? g_outputOverride : trimBoth(name);
  if (n.empty()) n = templateBase + ".TXT";
  std::replace(n.begin(), n.end(), '\\', '/');
  if (n.find('/') == std::string::npos) {
    std::string folder = tempFolder();
    if (folder.empty()) folder = g_workFolder.empty() ? "." : g_workFolder;
    n = folder + "/" + upper(n);
  } else if (n.back() == '/') {
    n += templateBase;
  }
  if (n.size() > 255) n.resize(255);
  return trimBoth(n);
}

// Answers 2 when the index is missing or its time cannot be read, 0 when it is older than the
// table, and 1 otherwise. Equal times count as current, and so does a table whose time cannot be
// read.
int CheckIndexCurrent(const std::string& tableFolder, const std::string& tableName, const std::string& indexFolder,
                      const std::string& indexName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path index = fs::path(indexFolder.empty() ? "." : indexFolder) / indexName;
  if (index.extension().empty()) index += ".CDX";
  if (!fs::exists(index, ec)) return 2;
  fs::path table = fs::path(tableFolder.empty() ? "." : tableFolder) / tableName;
  if (table.extension().empty()) table += ".DBF";
  auto ti = fs::last_write_time(index, ec);
  if (ec) return 2;
  auto tt = fs::last_write_time(table, ec);
  if (ec) return 1;
  return ti >= tt ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Object parts.

struct CRwtReport::Entry {
  int kind = kEntryMaster;
  // True when this run opened or cloned the table. releaseTables closes such a table; one that was
  // already open gets its tag and position back instead.
  bool opened = false;
  // Set on the master's entry when this run made the relation tree, so that a tree the table came
  // with is not freed.
  bool relationCreated = false;
  long savedRec = 0;
  bool savedEof = false;  // stood past its last record: no number names that place
  TAG4* savedTag = nullptr;
  DATA4* data = nullptr;
  // The tag in force once OpenTables is done with this entry. Range checks, relation lookups and
  // item seeks rely on it.
  TAG4* runTag = nullptr;
  bool hadFilter = false;
  // The filter the table had before this run. chainedFilter asks it first, and releaseTables puts
  // it back.
  X4FilterRoutine ownRoutine = nullptr;
  void* ownData = nullptr;
  bool filterChained = false;
  EXPR4* filterExpr = nullptr;
  INDEX4* tempIndex = nullptr;
  RELATE4* relation = nullptr;
  std::array<std::string, kKeyCount> keys;
  CRwtReport* report = nullptr;
};

// Holds the value in plain storage because parse hands the addresses of these members to compiled
// expressions, which read them at each evaluation. The object must therefore not move; the list
// owns it through a pointer for that reason.
struct CRwtReport::Variable {
  char name[11] = {};
  char type = 'C';
  // Set when the variable is made and then kept, since expressions parsed with the variable have
  // taken this length over.
  int len = 0;
  char text[256] = {};
  double number = 0;
  int logical = 0;
  char date[9] = {};
};

// What evaluateField keeps of a template field between lines: the database field it was found to
// mean and its split assignments. Names are so looked up once a run and not once a line.
struct CRwtReport::FieldState {
  const RwtFieldSpec* def = nullptr;
  EXPR4* value = nullptr;
  FIELD4* field = nullptr;
  bool resolved = false;
  struct Assign {
    std::string name;
    std::string expr;
    bool callback = false;
    EXPR4* parsed = nullptr;
  };
  std::vector<Assign> assigns;
  bool assignsParsed = false;
};

CRwtReport::CRwtReport(CQVData* tableSet, const unsigned char* rights, void* owner, const RwtCallback* callbacks)
    : owner_(owner), rights_(rights), db_(tableSet), callbacks_(callbacks) {
  tpl_.options = RwtDefaultOptions(g_sample);
  mainBuf_.assign(kLineBuffer, 0);
  secondBuf_.assign(kLineBuffer, 0);
  rememberBuf_.assign(kLineBuffer, 0);
  workingDate_ = WorkingDate();
}

// A report that was loaded but not run still gives its tables back here. Its condition is
// remembered, so the next report object loading the same template starts with it.
CRwtReport::~CRwtReport() {
  if (loaded_ || !entries_.empty()) releaseTables();
  if (!condition_.empty()) g_lastCondition = condition_;
}

// ---------------------------------------------------------------------------
// Loading.

int CRwtReport::LoadTemplate(const char* name, const std::vector<RwtPathVariable>& pathVariables) {
  std::string path = templatePath(name ? name : "");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A failed load also goes through Finish, so hooks set for this run are dropped and the
    // closing message can name the file.
    return Finish(failOn(9101, path, kRwtCannotOpen));
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return load(ss.str(), path, pathVariables);
}

int CRwtReport::LoadTemplateText(const std::string& text, const char* name, const std::vector<RwtPathVariable>& vars) {
  return load(text, name ? name : "REPORT.RWT", vars);
}

int CRwtReport::load(const std::string& text, const std::string& path, const std::vector<RwtPathVariable>& vars) {
  if (running_) return kRwtCancelled;
  // The run's date and time are taken once, at loading, so the fields showing them read the same
  // on the first and the last page.
  char now[9];
  date4today(runDate_);
  runDate_[8] = 0;
  date4timeNow(now);
  std::memcpy(runTime_, now, 8);
  runTime_[8] = 0;
  pathVariables_ = vars;
  stop_ = false;  // a cancel of the last run never ends this one
  cancelled_ = false;
  writeError_ = false;
  templatePath_ = path;
  templateBase_ = upper(baseName(path));
  RwtParseSettings settings{g_qtyDecimals, g_facDecimals, g_priDecimals};
  ParseTemplate(text, tpl_, settings, g_sample);
  for (const RwtParseError& e : tpl_.errors) ShowLibMessage(kMsgError, 9114, e.line, e.text.c_str(), templateBase_.c_str());
  // Parse messages that are not fatal have been shown by now, and the load goes on with the rest
  // of the template.
  if (tpl_.HasFatalError()) return Finish(kRwtParseError);

  bool ok = true;
  // Callback names in the query are resolved now; those in the condition wait until the run,
  // because the user may still edit that text.
  tpl_.options[kOptQuery].text = replaceQuotedCallbacks(tpl_.options[kOptQuery].text, &ok);
  const std::string& cond = tpl_.options[kOptCondition].text;
  condition_.clear();
  // "ON" and "OFF" only switch the condition field of the scope dialog, so they are not taken as a
  // condition. Any other text is the starting condition, unless one is remembered from the last
  // use of the same template.
  if (!cond.empty() && !equalsNoCase(cond, "ON") && !equalsNoCase(cond, "OFF")) {
    condition_ = cond;
    if (equalsNoCase(path, g_lastTemplate) && !g_lastCondition.empty()) condition_ = g_lastCondition;
  }
  // The condition kept belongs to the last template only.
  if (!equalsNoCase(path, g_lastTemplate)) g_lastCondition.clear();
  g_lastTemplate = path;
  rangeFrom_ = tpl_.rangeFrom;
  rangeTo_ = tpl_.rangeTo;
  int lines = tpl_.options[kOptLines].value;
  // Zero means a page without end, held as INT_MAX. A negative count is a length that SetPageLines
  // cannot change: -66 gives 66 lines whatever was set, while 66 gives way to the caller's number.
  pageLength_ = lines == 0 ? INT_MAX : std::abs(lines);
  if (lines >= 0 && pageLinesSet_ >= 0) pageLength_ = pageLinesSet_ == 0 ? INT_MAX : pageLinesSet_;
  // Entries stand in the same order as the template's tables, because band lines name their tables
  // by that index.
  entries_.clear();
  for (const RwtTableSpec& t : tpl_.tables) {
    auto e = std::make_unique<Entry>();
    e->kind = t.kind;
    e->keys = t.keys;
    e->report = this;
    entries_.push_back(std::move(e));
  }
  masterEntry_ = tpl_.MasterEntry();
  loaded_ = true;
  return kRwtOk;
}

// Works before and after loading: the number is kept for load, and a template already loaded takes
// it at once unless its own count is negative.
void CRwtReport::SetPageLines(int lines) {
  pageLinesSet_ = lines;
  if (tpl_.options[kOptLines].value < 0) return;
  pageLength_ = lines == 0 ? INT_MAX : lines;
}

// Only the two limits are used; a null limit clears it. The meaning of the texts is settled later,
// in PrepareRange.
void CRwtReport::SetRange(int, int, int, const char* from, const char* to, int) {
  rangeFrom_ = from ? from : "";
  rangeTo_ = to ? to : "";
}

int CRwtReport::SetFileSpec(int kind, const char* file, const char* alias, const char* index, const char* tag,
                            const char* path, const char* system, const char* key, const char* filter,
                            const char* masterFile, const char* masterRelatedField, const char* descending,
                            const char* unique) {
  if (alias == nullptr || *alias == 0) return -1;
  // The star tells OpenTables to give the open table this alias. It is left out when aliases are
  // compared, so a template's "*CUST" and a caller's "cust" are the same entry.
  std::string starred = std::string("*") + alias;
  Entry* target = nullptr;
  for (auto& e : entries_) {
    std::string a = e->keys[kKeyAlias];
    if (!a.empty() && a[0] == '*') a.erase(0, 1);
    if (equalsNoCase(a, alias)) target = e.get();
  }
  if (target == nullptr) {
    entries_.push_back(std::make_unique<Entry>());
    target = entries_.back().get();
    target->report = this;
    RwtTableSpec entry;
    // An empty specification is added along with the entry, so both lists keep the same length for
    // the copying loop at the end.
    tpl_.tables.push_back(entry);
  }
  target->kind = kind;
  target->keys[kKeyAlias] = starred;
  // A null or empty argument leaves what the template said, so a caller can change single keys of
  // an entry.
  auto put = [&](int k, const char* v) {
    if (v && *v) target->keys[k] = v;
  };
  put(kKeyFile, file);
  put(kKeyIndex, index);
  put(kKeyTag, tag);
  put(kKeyPath, path);
  put(kKeySystem, system);
  put(kKeyKey, key);
  put(kKeyFilter, filter);
  put(kKeyMasterFile, masterFile);
  put(kKeyMasterRelatedField, masterRelatedField);
  put(kKeyDescending, descending);
  put(kKeyUnique, unique);
  // Entries are the newer copy at this point. They are written back because alias resolution and
  // the search for the master read the template's list.
  for (size_t i = 0; i < entries_.size(); ++i) {
    tpl_.tables[i].kind = entries_[i]->kind;
    tpl_.tables[i].keys = entries_[i]->keys;
  }
  masterEntry_ = tpl_.MasterEntry();
  return 0;
}

// Without a hook the answer is 1, so a program that installs no owner hooks has no print check
// here.
int CRwtReport::CheckOwnerPrintRight() { return g_owner.checkPrintRight ? g_owner.checkPrintRight(owner_) : 1; }
bool CRwtReport::IsOwnerWithoutRecord() { return g_owner.withoutRecord ? g_owner.withoutRecord(owner_) : owner_ == nullptr; }
DATA4* CRwtReport::GetOwnerTable() { return g_owner.table ? g_owner.table(owner_) : nullptr; }

// ---------------------------------------------------------------------------
// Expressions, variables and callbacks.

namespace {

// Keeps the name hook in place for a single parse. The destructor sets it to null and not to an
// earlier hook, so two of these must not overlap.
struct HookScope {
  CODE4* cb;
  HookScope(CODE4* c, ExprNameHook hook, void* data) : cb(c) {
    cb->exprNameHook = hook;
    cb->exprNameHookData = data;
  }
  ~HookScope() {
    cb->exprNameHook = nullptr;
    cb->exprNameHookData = nullptr;
  }
};

}  // namespace

CRwtReport::Variable* CRwtReport::findVariable(const std::string& name) {
  std::string n = upper(name);
  for (auto& v : variables_)
    if (n == v->name) return v.get();
  return nullptr;
}

CRwtReport::Variable* CRwtReport::makeVariable(const std::string& name, char type) {
  // Refuses the 250th variable: with 249 stored, 249 + 1 reaches the limit. The report stops
  // there, and callers must expect null.
  if (static_cast<int>(variables_.size()) + 1 >= kMaxVariables) {
    ShowTextBox(SessionLanguage() == 'E' ? "Too many variables" : "\xB5\xD1\xC7\xE1\xBB\xC3\xC1\xD2\xA1\xE0\xA1\xD4\xB9\xE4\xBB");
    stop_ = true;
    return nullptr;
  }
  auto v = std::make_unique<Variable>();
  // Names are kept in capitals and cut to ten characters, which with the zero fills the name
  // field.
  std::string n = upper(name).substr(0, 10);
  std::memcpy(v->name, n.c_str(), n.size());
  v->type = type;
  variables_.push_back(std::move(v));
  return variables_.back().get();
}

// Compiles an expression in the context of a table: the given one, else the master, else the first
// entry that has data. Template aliases are resolved first, and names the table does not know are
// looked up as report variables. The caller owns the result and frees it with expr4free; null
// means no table or a text that did not parse.
EXPR4* CRwtReport::parse(DATA4* table, const std::string& text, bool showError) {
  if (table == nullptr) table = master();
  if (table == nullptr) {
    for (auto& e : entries_)
      if (e->data) {
        table = e->data;
        break;
      }
  }
  if (table == nullptr || db_ == nullptr) return nullptr;
  CODE4* cb = &db_->cb4;
  int oldErr = c4getErrExpr(cb);
  // The library's own error reporting is turned off for the parse, so the user sees the single
  // message chosen below. The old setting is put back on both outcomes.
  c4setErrExpr(cb, 0);
  unknownName_.clear();
  auto hook = [](const char* name, E4PARSE* state, void* data) -> int {
    auto* self = static_cast<CRwtReport*>(data);
    Variable* v = self->findVariable(name);
    if (v == nullptr) {
      // The first unknown name is kept because it is the useful one to report.
      if (self->unknownName_.empty()) self->unknownName_ = name;
      return -1;
    }
    // Variables are passed by address, so an expression parsed once sees later assignments without
    // being parsed again.
    switch (v->type) {
      case 'n': return e4functionAdd(state, 'n', 8, &v->number);
      case 'D': return e4functionAdd(state, 'D', 8, v->date);
      case 'L': return e4functionAdd(state, 'L', sizeof(int), &v->logical);
      default: return e4functionAdd(state, 'C', v->len, v->text);
    }
  };
  EXPR4* e = nullptr;
  {
    HookScope scope(cb, hook, this);
    e = expr4parse(table, ResolveAliases(tpl_, text).c_str());
  }
  if (e == nullptr) {
    // The library goes on refusing work while an error code is set, so the code is cleared after a
    // parse that failed.
    error4set(cb, 0);
    // A name that is neither a field nor a variable is told by name.
    if (showError) {
      if (!unknownName_.empty()) ShowLibMessage(kMsgError, 9112, unknownName_.c_str());
      else ShowLibMessage(kMsgError, 4002, text.c_str());
    }
  }
  c4setErrExpr(cb, oldErr);
  return e;
}

// The answer points into this object and holds until the next call. Null comes back when the
// expression does not parse. A copy is also left in the database object's exprValue.
const RwtValue* CRwtReport::EvaluateExpression(const char* expression, DATA4* table) {
  if (table == nullptr && !entries_.empty()) table = entries_[0]->data;
  EXPR4* e = parse(table, expression ? expression : "", true);
  if (e == nullptr) return nullptr;
  char* result = nullptr;
  int len = expr4vary(e, &result);
  lastValue_ = RwtValue{};
  lastValue_.type = static_cast<char>(expr4type(e));
  // The value is copied out before expr4free, since the result pointer belongs to the library.
  // Texts are held to 255 bytes.
  if (len >= 0 && result) {
    switch (lastValue_.type) {
      case 'n': std::memcpy(&lastValue_.number, result, sizeof(double)); break;
      case 'L': lastValue_.logical = *reinterpret_cast<int*>(result) != 0; break;
      default: lastValue_.text.assign(result, static_cast<size_t>(std::min(len, 255))); break;
    }
  }
  if (db_) {
    std::memset(db_->exprValue, 0, sizeof db_->exprValue);
    if (lastValue_.type == 'n') std::memcpy(db_->exprValue, &lastValue_.number, sizeof(double));
    else std::memcpy(db_->exprValue, lastValue_.text.data(), std::min<size_t>(lastValue_.text.size(), 255));
  }
  expr4free(e);
  return &lastValue_;
}

// Searches two tables, each ended by an entry with a null name, and takes the first match in
// either. Names in fields look in the report's own table first; quoted names in queries and
// filters look in the program-wide table first.
const RwtCallback* CRwtReport::findCallback(const std::string& name, bool globalFirst) const {
  auto search = [&](const RwtCallback* table) -> const RwtCallback* {
    for (; table && table->name; ++table)
      if (equalsNoCase(table->name, name)) return table;
    return nullptr;
  };
  const RwtCallback* first = globalFirst ? GlobalReportCallbacks : callbacks_;
  const RwtCallback* second = globalFirst ? callbacks_ : GlobalReportCallbacks;
  const RwtCallback* found = search(first);
  return found ? found : search(second);
}

// Calls a callback written as "@name(args)" and learns the type of its result from the first
// letter of the name: "l" an int, "n" a double, lower-case "d" a date, anything else a text. A
// number comes back as the raw bytes of a double in the string, which callers copy out with
// memcpy. An unknown name stops the report.
std::string CRwtReport::callCallback(const std::string& nameAndArgs, char* type, bool fromAssignment) {
  std::string s = nameAndArgs;
  if (!s.empty() && s[0] == '@') s.erase(0, 1);
  size_t open = s.find('(');
  size_t close = s.rfind(')');
  std::string name = trimBoth(s.substr(0, open));
  std::string arg;
  // The last ")" closes the arguments, so "nSum(F(A),B)" passes "F(A),B". Without a closing one
  // the rest of the text is the argument.
  if (open != std::string::npos) arg = s.substr(open + 1, close != std::string::npos && close > open ? close - open - 1 : std::string::npos);
  if (fromAssignment) {
    size_t i = 0;
    while (i < arg.size() && arg[i] == ' ') ++i;
    arg.erase(0, i);
  }
  const RwtCallback* cb = findCallback(name, false);
  if (cb == nullptr) {
    ShowLibMessage(kMsgError, 4002, name.c_str());
    stop_ = true;
    *type = 'C';
    return {};
  }
  char first = static_cast<char>(std::tolower(static_cast<unsigned char>(name.empty() ? 'c' : name[0])));
  // Dates are the names with a lower-case 'd' first ("Doc1" and "Date1"
  // are texts), except the amounts in words "d_baht" and "dx_baht".
  bool baht = startsNoCase(name, "d_baht") || startsNoCase(name, "dx_baht");
  const bool dateName = !name.empty() && name[0] == 'd' && !baht;
  const void* r = cb->function(this, arg.c_str());
  if (first == 'l') {
    *type = 'L';
    // A null result counts as false here, as zero for numbers and as an empty text below.
    return r && *static_cast<const int*>(r) ? "T" : "F";
  }
  if (first == 'n') {
    *type = 'n';
    double v = r ? *static_cast<const double*>(r) : 0;
    std::string out(sizeof(double), 0);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
  }
  *type = dateName ? 'D' : 'C';
  if (r == nullptr) return {};
  std::string text(static_cast<const char*>(r));
  if (text.size() > 255) text.resize(255);
  return text;
}

// Replaces quoted callback names by their results: with sKind returning "A", KIND = 'sKind()'
// becomes KIND = 'A'. Quoted text that does not have this form is copied unchanged.
std::string CRwtReport::replaceQuotedCallbacks(const std::string& text, bool* ok) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'') {
      size_t end = text.find('\'', i + 1);
      // The name is what stands between the opening quote and "()'". It must consist of letters,
      // digits and underscores; a quoted text such as 'see (x)()' therefore stays a text.
      if (end != std::string::npos && end >= i + 3 && text.compare(end - 2, 2, "()") == 0) {
        std::string name = text.substr(i + 1, end - i - 3);
        bool plainName = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
        if (plainName) {
          if (name.size() > 19) name.resize(19);
          const RwtCallback* cb = findCallback(name, true);
          if (cb == nullptr) {
            ShowLibMessage(kMsgError, 9112, name.c_str());
            *ok = false;
            out += text.substr(i, end - i + 1);
          } else {
            // The result is read as text whatever letter the name begins with, unlike in
            // callCallback, so a callback used here must return characters or null.
            const void* r = cb->function(this, "");
            out += "'";
            out += r ? static_cast<const char*>(r) : "";
            out += "'";
          }
          i = end + 1;
          continue;
        }
      }
      // A quote that is not closed takes the rest of the text with it, and the loop ends there.
      if (end == std::string::npos) end = text.size() - 1;
      out += text.substr(i, end - i + 1);
      i = end + 1;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// ---------------------------------------------------------------------------
// Run.

DATA4* CRwtReport::entryData(int entry) const {
  return entry >= 0 && entry < static_cast<int>(entries_.size()) ? entries_[entry]->data : nullptr;
}
DATA4* CRwtReport::master() const { return entryData(masterEntry_); }

int CRwtReport::Run() {
  if (running_) return kRwtCancelled;
  if (!loaded_) return kRwtCannotOpen;
  const RwtTemplate& t = tpl_;
  int top = t.options[kOptTop].value;
  // The page must hold its frame and one line more, or no body line would ever fit. With top 2,
  // header 4, group header 1 and footer 3 the sum is 10: a page of 10 lines is refused and the
  // message asks for 11.
  long needed = top + t.bandCounted[kBandHe] + t.bandCounted[kBandGh] + t.bandCounted[kBandFo];
  if (t.options[kOptFixSummaryLine].value) needed += t.bandCounted[kBandSu];
  int result = 0;
  if (pageLength_ <= needed) {
    ShowLibMessage(kMsgError, 9116, static_cast<int>(needed + 1));
    result = kRwtFrameTooLong;
  } else if (!stop_) {
    result = RunLoop();
  }
  if (optimize_ && db_) code4optSuspend(&db_->cb4);
  return Finish(result);
}

int CRwtReport::LoadAndRun(const char* name, int, const std::vector<RwtPathVariable>& vars) {
  int r = LoadTemplate(name, vars);
  return r == 0 ? Run() : r;
}

int CRwtReport::RunTemplate(const char* name, int closeTables, int, bool userReport) {
  std::string path = name ? name : "";
  // Looks for the file before loading, so a missing template gives one plain message and leaves
  // this object as it was.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(templatePath(path), ec)) {
    ShowMessage(kMsgError | kMsgBeep, 305);
    return -1;
  }
  std::vector<RwtPathVariable> vars = g_pathVariables;
  if (userReport) {
    // A user's own template reaches the data folder's tables only.
    vars.erase(std::remove_if(vars.begin(), vars.end(), [](const RwtPathVariable& v) { return v.name != "DATA_PATH"; }),
               vars.end());
  }
  userReport_ = userReport;
  std::vector<std::string> aliases;
  int r = LoadTemplate(name, vars);
  if (r == 0) {
    // The table names are noted before the run, for the closing below.
    for (auto& e : entries_) aliases.push_back(e->keys[kKeyFile]);
    r = Run();
  }
  userReport_ = false;
  // Closes tables by the base name of their files, also those that were open before the run.
  if (closeTables && db_) {
    for (const std::string& a : aliases) {
      DATA4* d = code4data(&db_->cb4, baseName(a).c_str());
      if (d) d4close(d);
    }
  }
  return r;
}

// The end of each run and of each failed load. The order matters: the file is closed before the
// preview reads it, the preview's print guard needs the master table, and only then are the tables
// released and the template's contents cleared. Running again needs a new load.
int CRwtReport::Finish(int result) {
  if (writeError_) ShowLibMessage(kMsgError, 9115, std::strerror(writeErrno_ ? writeErrno_ : EIO));
  if (out_) {
    // Output is buffered, so the last bytes may reach the disk only now and closing can be the
    // first to report a full disk. An earlier write error has been shown already and is not
    // reported twice.
    if (std::fclose(out_) != 0 && !writeError_) {
      writeError_ = true;
      ShowLibMessage(kMsgError, 9115, std::strerror(errno));
    }
    out_ = nullptr;
  }
  if (writeError_ && result == 0) result = kRwtOutputFailed;
  // True for output kept in a temporary file, which is either shown or, with printNow_, handed on
  // to be printed at once.
  bool toPreview = (output_ == kOutputScreen || printNow_) && !outputPath_.empty() && outputIsTemp_;
  if (toPreview) {
    if (!writeError_ && g_preview) {
      RwtPreviewRequest req;
      req.path = outputPath_;
      req.name = templateBase_;
      // Right number 5 with the value 3 means that the user may look but not print. Without a
      // table of rights printing is allowed.
      int right = rights_ ? rights_[5] : 1;
      req.mayPrint = printNow_ ? 1 : (right == 3 || !previewMayPrint_) ? 0 : 1;
      req.lineWidth = tpl_.options[kOptRight].value;
      req.printNow = printNow_;
      req.printMode = tpl_.options[kOptPrintMode].value;
      req.landscape = tpl_.options[kOptLandscape].value;
      // Must come while the tables are still held, because the guard compares the master with the
      // owner's table.
      if (!printNow_ && req.mayPrint) guardPreviewPrint(req);
      g_preview(req);
    }
    // The file goes as soon as the hook returns, unless it is to be kept, so the hook must be done
    // reading it by then.
    if (!keepScreenFile_) std::remove(outputPath_.c_str());
  }
  // Positive results other than a cancel double as message numbers, so a new result code that
  // reaches this place needs a text of the same number.
  if (tpl_.options[kOptAfterFinishShow].value) {
    // The name its failure was about, for the texts that take one.
    if (result != 0 && result != kRwtCancelled && result > 0) ShowLibMessage(kMsgError, result, resultName_.c_str());
    else if (result == 0 && !stop_) ShowLibMessage(0, 9601);
  }
  resultName_.clear();
  // The print hooks and the cleanup routine hold for one run. Callers set them again before the
  // next one.
  beforePrint_ = nullptr;
  afterPrint_ = nullptr;
  previewMayPrint_ = 1;
  releaseTables();
  for (int i = 0; i < kOptCount; ++i)
    if (tpl_.options[i].type == 'C') tpl_.options[i].text.clear();
  clearRun();
  loaded_ = false;
  return result;
}

// Drops what belongs to one run. The entries stay, with their table pointers already cleared by
// releaseTables.
void CRwtReport::clearRun() {
  fieldStates_.clear();
  tpl_.lines.clear();
  tpl_.fields.clear();
  variables_.clear();
  rangeFrom_.clear();
  rangeTo_.clear();
  groupValues_.clear();
  groupLines_.clear();
  printNow_ = 0;
  documents_.clear();
  useRelationWalk_ = false;
}

// A document shown on the screen by a window whose prints are checked and
// stamped: what the preview prints is that document's print, so it passes
// the same check and takes the same stamps (and activity-log entry) as a
// run to the printer. The run's own object is gone by then; a stand-in on
// the same tables, rights and owner carries the check's answer and the
// run's date and time to the callbacks. Only a run of one document on the
// owner's own table is guarded; the rest print as composed.
void CRwtReport::guardPreviewPrint(RwtPreviewRequest& request) {
  if ((beforePrint_ == nullptr && afterPrint_ == nullptr) || documents_.size() != 1 || master() == nullptr ||
      master() != GetOwnerTable())
    return;
  // Both callbacks share this object, so it lives until the preview lets go of them, however long
  // after the report that is.
  auto stand = std::make_shared<CRwtReport>(db_, rights_, owner_, callbacks_);
  std::memcpy(stand->runDate_, runDate_, sizeof runDate_);
  std::memcpy(stand->runTime_, runTime_, sizeof runTime_);
  // The record the owner stood on, written by the first callback and read by the second.
  auto ownerRecord = std::make_shared<long>(0);
  request.beforePrint = [stand, ownerRecord, before = beforePrint_, document = documents_.front()] {
    return stand->beginPreviewPrint(before, document, ownerRecord.get());
  };
  request.afterPrint = [stand, ownerRecord, after = afterPrint_](bool printed) {
    stand->endPreviewPrint(after, printed, *ownerRecord);
  };
}

// Puts the owner's table on the document, then runs the print check there. When true is returned
// the table stays on the document until endPreviewPrint; a refusal (-1) unlocks it and goes back
// to the owner's record.
bool CRwtReport::beginPreviewPrint(PrintFn before, long document, long* ownerRecord) {
  constexpr int kMsgPrintFromItsWindow = 9811;
  // The window may have closed while the preview was open, so it is asked about before its table
  // is touched. The record number is checked too, because the table may have become shorter.
  const bool open = !g_owner.alive || g_owner.alive(owner_);
  DATA4* table = open ? GetOwnerTable() : nullptr;
  if (table == nullptr || (g_owner.browsing && !g_owner.browsing(owner_)) || document < 1 ||
      document > d4recCount(table)) {
    ShowLibMessage(kMsgError, kMsgPrintFromItsWindow);
    return false;
  }
  *ownerRecord = d4recNo(table);
  d4go(table, document);
  beforePrintResult_ = before != nullptr ? before(this, owner_) : 1;
  if (beforePrintResult_ != -1) return true;
  d4unlock(table);
  if (*ownerRecord > 0 && *ownerRecord <= d4recCount(table)) d4go(table, *ownerRecord);
  return false;
}

// Stamps the document when it was printed, then unlocks the table, returns to the record
// beginPreviewPrint noted and lets the window read it again. If the owner has gone, nothing is
// touched.
void CRwtReport::endPreviewPrint(AfterFn after, bool printed, long ownerRecord) {
  if (g_owner.alive && !g_owner.alive(owner_)) return;
  DATA4* table = GetOwnerTable();
  if (table == nullptr) return;
  if (printed && after != nullptr) after(this, owner_);
  // Held by the check until the stamps, or let go when nothing went out.
  d4unlock(table);
  if (ownerRecord > 0 && ownerRecord <= d4recCount(table)) d4go(table, ownerRecord);
  if (g_owner.reread) g_owner.reread(owner_);
}

// Chained filter: the table's own filter, then the template's expression.
int CRwtReport::chainedFilter(void* data) {
  auto* e = static_cast<Entry*>(data);
  if (e->ownRoutine) {
    int own = e->ownRoutine(e->ownData);
    // Any verdict but "keep" is passed on as it is, so a filter that can end the whole walk still
    // does.
    if (own != x4keep) return own;
  }
  if (e->filterExpr == nullptr) return x4keep;
  // An expression that fails to evaluate gives a negative number and skips the record, as a false
  // one does.
  return expr4true(e->filterExpr) > 0 ? x4keep : x4skipRecord;
}

// Gives the tables back in reverse order of opening. Each pointer and flag is cleared on the way,
// so a second call, such as the destructor's, finds nothing left to do.
void CRwtReport::releaseTables() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    Entry& e = **it;
    if (e.relationCreated && e.data && e.data->pRelate) {
      relate4free(e.data->pRelate, 0);
      e.data->pRelate = nullptr;
    }
    e.relationCreated = false;
    // The filter is taken off the table before its expression is freed. In the other order the
    // table would keep a routine that reads freed memory.
    if (e.data && e.filterChained) {
      if (e.hadFilter) SetDbfFilter(e.data, e.ownRoutine, e.ownData);
      else ClearDbfFilter(e.data);
    }
    e.filterChained = false;
    if (e.filterExpr) expr4free(e.filterExpr);
    e.filterExpr = nullptr;
    // Closes the index but leaves its file on the disk, where a later run of this process can use
    // it again.
    if (e.tempIndex && e.data) i4close(e.tempIndex);
    e.tempIndex = nullptr;
    if (e.data) {
      if (e.opened) {
        d4close(e.data);
      } else {
        // The old tag comes first, so the table goes back to its record in the order its owner had
        // chosen.
        d4tagSelect(e.data, e.savedTag);
        if (e.savedRec > 0) d4go(e.data, e.savedRec);
        else if (e.savedEof) d4goEof(e.data);
      }
    }
    e.data = nullptr;
    e.opened = false;
  }
  if (cleanup_) {
    // Cleared before the call, so the routine runs once even if it leads back here.
    CleanupFn c = cleanup_;
    cleanup_ = nullptr;
    c(this);
  }
}

// Works in three steps: open each table with its index, tag and filter; then link the related
// tables; then put sort and query on the master's relation. Linking waits for the end of the first
// loop because a table may name a master that stands after it. A failure returns at once and
// leaves the cleaning up to Finish.
int CRwtReport::OpenTables() {
  if (db_ == nullptr) return kRwtTableFailed;
  CODE4* cb = &db_->cb4;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = *entries_[i];
    auto& k = e.keys;
    // An explicit path wins. With neither path nor system name the default folder is used; a
    // system name is looked up among the path variables, and an unknown one ends the run.
    std::string folder = k[kKeyPath];
    if (folder.empty() && k[kKeySystem].empty()) folder = defaultFolder_;
    if (folder.empty() && !k[kKeySystem].empty()) {
      bool found = false;
      for (const RwtPathVariable& v : pathVariables_)
        if (equalsNoCase(v.name, k[kKeySystem])) {
          folder = v.folder;
          found = true;
        }
      if (!found) {
        ShowLibMessage(kMsgError, 9101, (k[kKeySystem] + "/" + k[kKeyFile]).c_str());
        return kRwtTableFailed;
      }
    }
    if (userReport_) {
      // A user template reaches only the data folder.
      std::string data;
      for (const RwtPathVariable& v : pathVariables_)
        if (v.name == "DATA_PATH") data = v.folder;
      bool inData = k[kKeyPath].empty() && (k[kKeySystem].empty() || equalsNoCase(k[kKeySystem], "DATA_PATH"));
      // Checked here and not only in the template text, because SetFileSpec can change an entry
      // after loading. A file name with a folder or ".." in it is refused.
      if (!inData || k[kKeyFile].find_first_of("/\\") != std::string::npos || k[kKeyFile].find("..") != std::string::npos) {
        ShowLibMessage(kMsgError, 9101, k[kKeyFile].c_str());
        return kRwtTableFailed;
      }
      folder = data;
    }
    std::string fileBase = baseName(k[kKeyFile]);
    if (!k[kKeyCloneFrom].empty()) {
      DATA4* src = code4data(cb, k[kKeyCloneFrom].c_str());
      if (src == nullptr) {
        ShowLibMessage(kMsgError, 9123, k[kKeyCloneFrom].c_str());
        return kRwtTableFailed;
      }
      // A clone is a second view of an open table with a position of its own, so the same data can
      // serve as two entries.
      e.data = d4openClone(src);
      if (e.data == nullptr) {
        error4set(cb, 0);
        ShowLibMessage(kMsgError, 9101, k[kKeyFile].c_str());
        return kRwtTableFailed;
      }
      d4aliasSet(e.data, fileBase.c_str());
      e.opened = true;
    } else {
      // A table that is already open is used as it stands, and its position is noted so that
      // releaseTables can put it back.
      e.data = fileBase.empty() ? nullptr : code4data(cb, fileBase.c_str());
      if (e.data) {
        e.savedEof = d4eof(e.data) != 0;
        e.savedRec = e.savedEof ? 0 : d4recNo(e.data);
      } else {
        // A missing file is an expected case with its own message below, so the library's message
        // is held back during the attempt.
        int oldErr = c4getErrOpen(cb);
        c4setErrOpen(cb, 0);
        e.data = OpenDbf(cb, folder.c_str(), k[kKeyFile].c_str(), nullptr);
        c4setErrOpen(cb, oldErr);
        if (e.data == nullptr) {
          error4set(cb, 0);
          ShowLibMessage(kMsgError, 9101, k[kKeyFile].c_str());
          return kRwtTableFailed;
        }
        e.opened = true;
      }
    }
    if (!k[kKeyAlias].empty() && k[kKeyAlias][0] == '*') d4aliasSet(e.data, k[kKeyAlias].c_str() + 1);
    e.savedTag = d4tagSelected(e.data);
    // Index.
    std::string index = k[kKeyIndex], tag = k[kKeyTag];
    // A filter reading another table (the scope record) changes from run to
    // run, so it stays a per-record filter over a tag that holds every record.
    bool filterPerRecord = false;
    if (!k[kKeyKey].empty() && !k[kKeyFilter].empty()) {
      std::string resolved = ResolveAliases(tpl_, k[kKeyFilter]);
      const char* alias = d4alias(e.data);
      // The filter may name its own table by alias or by file name. Only when it still reads
      // another table under both readings is it kept out of the temporary tag.
      filterPerRecord = ReadsOtherTable(resolved, alias ? alias : "") && ReadsOtherTable(resolved, fileBase);
    }
    if (!k[kKeyKey].empty()) {
      if (tag.empty()) tag = templateBase_;
      std::string dir = tempFolder();
      std::string tableDir = folder.empty() ? "." : folder;
      if (dir.empty()) dir = tableDir;
      // Per process: another user's run never meets this file, and this
      // process reuses it while it is current.
      char unique[96];
      // Example: index "list.cdx" in process 1234 gives "LIST_1234.TMP". The name part is held to
      // 40 characters.
      std::snprintf(unique, sizeof unique, "%s_%d.TMP",
                    upper(index.empty() ? templateBase_ : baseName(index)).substr(0, 40).c_str(), static_cast<int>(getpid()));
      std::string path = dir + "/" + unique;
      // Key and filter are compiled once just to test them, so a mistake is reported with its text
      // before any file is made.
      EXPR4* keyCheck = parse(e.data, k[kKeyKey], false);
      if (keyCheck == nullptr) {
        ShowLibMessage(kMsgError, 9118, k[kKeyKey].c_str());
        return failOn(9117, path, kRwtIndexFailed);
      }
      expr4free(keyCheck);
      if (!k[kKeyFilter].empty()) {
        EXPR4* f = parse(e.data, k[kKeyFilter], false);
        if (f == nullptr) {
          ShowLibMessage(kMsgError, 9119, k[kKeyFilter].c_str());
          return failOn(9117, path, kRwtIndexFailed);
        }
        expr4free(f);
      }
      std::string key = ResolveAliases(tpl_, k[kKeyKey]);
      std::string filt = filterPerRecord ? std::string() : ResolveAliases(tpl_, k[kKeyFilter]);
      std::string tagName = upper(tag.substr(0, 10));
      bool unique1 = equalsNoCase(k[kKeyUnique], "Y");
      bool descending = equalsNoCase(k[kKeyDescending], "Y");
      std::string indexBase = baseName(path);
      // An index of the same name still attached to the table would stand in the way of opening or
      // creating the file.
      if (INDEX4* open = d4index(e.data, indexBase.c_str())) i4close(open);
      e.tempIndex = nullptr;
      // A file of this name that this process did not make is not opened. Creating the index then
      // fails rather than replacing it.
      if (IsOwnTemporaryIndex(path)) {
        std::string table = d4fileName(e.data) ? d4fileName(e.data) : "";
        std::filesystem::path tp(table);
        int current = CheckIndexCurrent(tp.parent_path().string(), tp.filename().string(), dir, unique);
        if (current != 2) {
          int oldErr = c4getErrOpen(cb);
          c4setErrOpen(cb, 0);
          e.tempIndex = i4open(e.data, path.c_str());
          c4setErrOpen(cb, oldErr);
          if (e.tempIndex == nullptr) error4set(cb, 0);
          TAG4* t = e.tempIndex ? d4tag(e.data, tagName.c_str()) : nullptr;
          // The file name does not show how the index was defined, so key, filter, unique and
          // descending are compared as well. If one differs, the file is removed and made again
          // below.
          bool same = t && t4index(t) == e.tempIndex && equalsNoCase(t4exprSource(t), key) &&
                      equalsNoCase(t4filterSource(t), filt) && (t4unique(t) != 0) == unique1 &&
                      (t4descending(t) != 0) == descending;
          if (!same) {
            if (e.tempIndex) i4close(e.tempIndex);
            e.tempIndex = nullptr;
            std::remove(path.c_str());
          } else if (current == 0) {
            ShowLibMessage(kMsgStatus, 9609, path.c_str());
            // The definition fits but the table is newer, so the keys are rebuilt in place. If
            // that fails, the file is dropped and the index created from nothing.
            if (i4reindex(e.tempIndex) != 0) {
              error4set(cb, 0);
              i4close(e.tempIndex);
              e.tempIndex = nullptr;
              std::remove(path.c_str());
            }
          }
        }
      }
      if (e.tempIndex == nullptr) {
        ShowLibMessage(kMsgStatus, 9609, path.c_str());
        // The second, empty element ends the list for the library.
        TAG4INFO tags[2] = {{tagName.c_str(), key.c_str(), filt.empty() ? nullptr : filt.c_str(),
                             static_cast<short>(unique1 ? r4unique : 0), static_cast<unsigned short>(descending ? 1 : 0)},
                            {nullptr, nullptr, nullptr, 0, 0}};
        int oldSafety = c4getSafety(cb);
        c4setSafety(cb, 1);  // created exclusively: never replaces a file
        e.tempIndex = i4create(e.data, path.c_str(), tags);
        c4setSafety(cb, oldSafety);
        if (e.tempIndex) RegisterTemporaryIndex(path);
      }
      ClearStatusMessage();
      if (e.tempIndex == nullptr) {
        error4set(cb, 0);
        return failOn(9117, path, kRwtIndexFailed);
      }
      // The tag is looked up below under the name it was created with: in capitals and at most ten
      // characters.
      tag = tagName;
    } else if (!index.empty()) {
      // An index named without a tag is expected to hold one named like the file.
      if (tag.empty()) tag = baseName(index);
      std::string dir = folder.empty() ? "." : folder;
      std::string ext = upper(std::filesystem::path(index).extension().string());
      // A ".TMP" index is a work file, so it is looked for in the TMP folder when there is one,
      // not beside the table. A name with a folder of its own is used as it is.
      if (ext == ".TMP" && !tempFolder().empty()) dir = tempFolder();
      std::string ipath = index.find_first_of("/\\") != std::string::npos ? index : dir + "/" + index;
      if (d4index(e.data, baseName(index).c_str()) == nullptr) {
        if (i4open(e.data, ipath.c_str()) == nullptr) {
          error4set(cb, 0);
          return failOn(9117, index, kRwtIndexFailed);
        }
      }
    }
    if (index.empty() && k[kKeyKey].empty() && d4tagDefault(e.data) == nullptr) {
      // A table without an index of its own takes the one named like it.
      std::string own = (folder.empty() ? "." : folder) + "/" + baseName(k[kKeyCloneFrom].empty() ? k[kKeyFile] : k[kKeyCloneFrom]);
      int oldErr = c4getErrOpen(cb);
      c4setErrOpen(cb, 0);
      // It is no failure when there is no such index; the table is then read in record order.
      if (i4open(e.data, own.c_str()) == nullptr) error4set(cb, 0);
      c4setErrOpen(cb, oldErr);
    }
    if (!tag.empty()) {
      TAG4* t = d4tag(e.data, upper(tag).c_str());
      // A tag that the template or caller named must exist, since printing in another order would
      // give a wrong report without a word.
      if (t == nullptr) {
        error4set(cb, 0);
        return failOn(9117, tag, kRwtIndexFailed);
      }
      d4tagSelect(e.data, t);
    }
    e.runTag = d4tagSelected(e.data);
    // Filter.
    std::string filter = k[kKeyFilter];
    if (!k[kKeyKey].empty() && !filterPerRecord) filter.clear();  // built into the temporary tag
    // The selected tag already leaves out the same records, so testing each of them again would
    // gain nothing.
    if (!filter.empty() && e.runTag && equalsNoCase(filter, t4filterSource(e.runTag))) filter.clear();
    if (!filter.empty()) {
      bool ok = true;
      filter = replaceQuotedCallbacks(filter, &ok);
      e.filterExpr = parse(e.data, filter, true);
      if (e.filterExpr == nullptr) return kRwtTableFailed;
      // The table's own filter is noted before it is replaced; chainedFilter then applies both.
      e.hadFilter = e.data->pFilter != nullptr;
      if (e.hadFilter) {
        e.ownRoutine = e.data->pFilter->routine;
        e.ownData = e.data->pFilter->data;
      }
      // The entry's address is the filter's data. Entries are held by pointer, so it stays good
      // when the list grows.
      SetDbfFilter(e.data, &CRwtReport::chainedFilter, &e);
      e.filterChained = true;
    }
    if (optimize_) d4optimize(e.data, 1);
  }
  // Relations.
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = *entries_[i];
    // An entry without a master or a linking expression stays unlinked, and so does one whose
    // master is unknown, not open or itself.
    if (e.kind != kEntryRelated || e.keys[kKeyMasterRelatedField].empty() || e.keys[kKeyMasterFile].empty()) continue;
    int m = tpl_.FindEntry(e.keys[kKeyMasterFile]);
    if (m < 0 || m == static_cast<int>(i) || entries_[m]->data == nullptr) continue;
    Entry& me = *entries_[m];
    if (me.data->pRelate == nullptr) {
      me.data->pRelate = relate4init(me.data);
      me.relationCreated = me.data->pRelate != nullptr;
    }
    if (me.data->pRelate == nullptr) continue;
    // A relation the table came with (a window's, or one a run before added
    // to it) may already carry the slave: it is followed, not added again.
    if (RELATE4* held = relate4findSlave(me.data->pRelate, e.data)) {
      e.relation = held;
      continue;
    }
    std::string expr = ResolveAliases(tpl_, e.keys[kKeyMasterRelatedField]);
    // The slave is looked up through the tag chosen for it above, so the linking expression must
    // give a key of that tag.
    RELATE4* node = relate4createSlave(me.data->pRelate, e.data, expr.c_str(), e.runTag);
    if (node == nullptr) {
      error4set(&db_->cb4, 0);
      continue;
    }
    e.relation = node;
    const std::string& type = e.keys[kKeyRelateType];
    // Four letters decide, so "EXACT" and "exac" are the same. Other texts leave the library's
    // default.
    if (startsNoCase(type, "EXAC")) relate4type(node, relate4exact);
    else if (startsNoCase(type, "SCAN")) relate4type(node, relate4scan);
    else if (startsNoCase(type, "APPR")) relate4type(node, relate4approx);
    const std::string& err = e.keys[kKeyRelateError];
    if (startsNoCase(err, "BLAN")) relate4errorAction(node, relate4blank);
    else if (startsNoCase(err, "SKIP")) relate4errorAction(node, relate4skipRec);
    else if (startsNoCase(err, "TERM")) relate4errorAction(node, relate4terminate);
  }
  if (optimize_) code4optStart(&db_->cb4);
  DATA4* m = master();
  const std::string& sort = tpl_.options[kOptSort].text;
  const std::string& query = tpl_.options[kOptQuery].text;
  // Sort and query need a relation even when the master stands alone, so one is made for it if
  // none exists.
  if (m && (!sort.empty() || !query.empty())) {
    Entry& me = *entries_[masterEntry_];
    if (m->pRelate == nullptr) {
      m->pRelate = relate4init(m);
      me.relationCreated = m->pRelate != nullptr;
    }
    if (m->pRelate == nullptr) return kRwtEmpty;
    if ((!sort.empty() && relate4sortSet(m->pRelate, ResolveAliases(tpl_, sort).c_str()) != 0) ||
        (!query.empty() && relate4querySet(m->pRelate, ResolveAliases(tpl_, query).c_str()) != 0)) {
      error4set(&db_->cb4, 0);
      ShowLibMessage(kMsgError, 4002, (sort.empty() ? query : sort).c_str());
      return kRwtEmpty;
    }
    // From here the order comes from the relation, and moveMaster steps through it instead of
    // through the master's tag.
    useRelationWalk_ = true;
  }
  return 0;
}

// Goes to the first or the next master record and answers 0 on success, another number at the end
// or on failure. An error code is cleared, so callers treat a failure like the end of the records.
int CRwtReport::moveMaster(bool first) {
  DATA4* m = master();
  if (m == nullptr) return r4eof;
  int rc;
  if (useRelationWalk_ && m->pRelate) {
    rc = first ? relate4top(m->pRelate) : relate4skip(m->pRelate, 1);
    // The table's own filter (a register's month and side, a start
    // function's choice) holds on the walk as on a plain move.
    while (rc == 0 && !d4eof(m) && m->pFilter != nullptr) {
      // "Keep" accepts the record and "skip" tries the next. Any other verdict ends the walk by
      // moving the master past its last record.
      const int verdict = x4filterTest(m->pFilter);
      if (verdict == x4keep) break;
      if (verdict != x4skipRecord) {
        rc = d4goEof(m);
        break;
      }
      rc = relate4skip(m->pRelate, 1);
    }
    // Counts accepted records only. returnToDocument repeats this many steps, which leads to the
    // same place as long as filter and order have not changed.
    walkStep_ = first ? 0 : walkStep_ + 1;
  } else {
    rc = first ? GoTopDbf(m) : SkipDbf(m, 1);
  }
  if (rc < 0) error4set(&db_->cb4, 0);
  return rc;
}

// Shows a failure's message about a name; the closing box of "After Finish
// Show" names it again.
int CRwtReport::failOn(int message, const std::string& name, int result) {
  resultName_ = name;
  ShowLibMessage(kMsgError, message, name.c_str());
  return result;
}

// Puts the master back where a document began. A sorted or queried run walks
// the relation, whose order a plain move would leave: the walk starts again
// and steps as far as it had gone (a record may come more than once in it).
void CRwtReport::returnToDocument(long record, long walkStep) {
  DATA4* m = master();
  if (m == nullptr) return;
  if (useRelationWalk_ && m->pRelate && rangeMode_ != 1) {
    // Example: a document that began at step 3 is reached by going to the top (step 0) and moving
    // three times.
    int rc = moveMaster(true);
    while (rc == 0 && walkStep_ < walkStep) rc = moveMaster(false);
    return;
  }
  d4go(m, record);
  // A plain jump moves the master alone, so the related tables are told to follow.
  if (m->pRelate && !useRelationWalk_) RefreshDbfRelation(m);
}

bool CRwtReport::pastRangeEnd() {
  DATA4* m = master();
  if (m == nullptr || d4eof(m)) return true;
  // Only a from-to range with an upper limit can be passed. The other modes end with the table.
  if (rangeMode_ != 3 || rangeTo_.empty() || keyLen_ <= 0) return false;
  Entry& me = *entries_[masterEntry_];
  if (me.runTag == nullptr) return false;
  char* key = nullptr;
  int len = expr4key(t4expr(me.runTag), &key);
  // Compares as many bytes as the shortest of key, key length and limit. The limit "AB" thus still
  // takes in "ABX", and "AC" is the first key beyond it. In a descending tag the comparison turns
  // round.
  int n = std::min({len, keyLen_, static_cast<int>(rangeTo_.size())});
  int cmp = std::memcmp(key, rangeTo_.data(), static_cast<size_t>(n));
  return t4descending(me.runTag) ? cmp < 0 : cmp > 0;
}

// Settles where the master starts and ends: mode 1 is the current record, 2 the whole table, 3 a
// range of keys. It positions the master and answers -1 when there is nothing to print.
int CRwtReport::PrepareRange() {
  DATA4* m = master();
  if (m == nullptr) return 0;
  // On a relation walk there is no key range; only a table without any records is told apart here.
  if (useRelationWalk_) return d4recCount(m) > 0 ? 0 : -1;
  if (d4recCount(m) <= 0) return -1;
  bool selectScope = tpl_.options[kOptSelectScope].value != 0;
  if (!selectScope && rangeFrom_.empty() && rangeTo_.empty()) {
    rangeMode_ = 2;
    GoTopDbf(m);
    return d4eof(m) ? -1 : 0;
  }
  if (equalsNoCase(rangeFrom_, "CUR")) rangeMode_ = 1;
  else if (equalsNoCase(rangeFrom_, "ALL") || rangeFrom_.empty()) rangeMode_ = 2;
  else rangeMode_ = 3;
  Entry& me = *entries_[masterEntry_];
  // A range needs a tag to seek in and an order that a sort would undo. Lacking that, the scope
  // question is switched off.
  if (me.runTag == nullptr || !tpl_.options[kOptSort].text.empty()) {
    tpl_.options[kOptSelectScope].value = 0;
    if (rangeMode_ != 1) GoTopDbf(m);
    return 0;
  }
  keyLen_ = t4keyLen(me.runTag);
  ShowLibMessage(kMsgStatus, 9606);
  auto keyOf = [&]() {
    char* key = nullptr;
    int len = expr4key(t4expr(me.runTag), &key);
    return std::string(key ? key : "", static_cast<size_t>(std::max(len, 0)));
  };
  // A limit in double quotes is an expression, worked out now against the master. If it does not
  // parse, the text stays as it was.
  auto evalQuoted = [&](std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      EXPR4* e = parse(m, text.substr(1, text.size() - 2), true);
      if (e) {
        text = expr4str(e);
        expr4free(e);
      }
    }
  };
  int result = 0;
  if (rangeMode_ == 1) {
    if (d4recNo(m) <= 0 || d4eof(m)) GoTopDbf(m);
    // Both limits become the current key, so a scope dialog can show them.
    rangeFrom_ = rangeTo_ = keyOf();
  } else if (rangeMode_ == 2) {
    GoTopDbf(m);
    rangeFrom_ = keyOf();
    rangeTo_.clear();
  } else {
    evalQuoted(rangeTo_);
    evalQuoted(rangeFrom_);
    // A short upper limit shortens the compared length: with a key of 10 bytes and the limit "AB",
    // two bytes decide from here on.
    if (!rangeTo_.empty() && static_cast<int>(rangeTo_.size()) < keyLen_) keyLen_ = static_cast<int>(rangeTo_.size());
    // Stops on the first key at or after the lower limit. If that is already beyond the upper one,
    // the range holds nothing.
    SeekDbf(m, rangeFrom_.c_str());
    if (d4eof(m) || pastRangeEnd()) result = -1;
  }
  ClearStatusMessage();
  return result;
}

// A report whose owner window has closed is treated as cancelled, because its callbacks would work
// on an owner that is gone.
bool CRwtReport::checkCancel() {
  if (ReportDialogs().WaitCancelled() || (g_owner.alive && !g_owner.alive(owner_))) {
    stop_ = true;
    cancelled_ = true;
    return true;
  }
  return false;
}

int CRwtReport::AskUser() {
  const auto& o = tpl_.options;
  bool conditionField = !o[kOptCondition].text.empty() && !equalsNoCase(o[kOptCondition].text, "OFF");
  bool scope = o[kOptSelectScope].value || o[kOptSelectPage].value || conditionField || o[kOptCopy].value == 1 ||
               o[kOptIteration].value;
  // Nothing to ask: the output is given and the template opens no scope question.
  if (output_ != kOutputAsk && !scope) return 0;
  // Only the output is open, so the smaller dialog is enough, and its answer becomes the next
  // default.
  if (output_ == kOutputAsk && !scope) {
    if (firstPage_ > lastPage_) return kRwtBadPages;
    int choice = g_lastOutput;
    if (!ReportDialogs().AskOutput(&choice)) return kRwtCancelled;
    output_ = choice;
    g_lastOutput = choice;
    return 0;
  }
  RwtScopeRequest req;
  if (o[kOptSelectScope].value) {
    // Each bit opens a part of the dialog: 1 range, 2 condition, 4 copies, 8 iterations, 16 pages.
    req.enableMask |= 1;
    rangeMode_ = 2;
  }
  if (conditionField) req.enableMask |= 2;
  if (o[kOptSelectPage].value) req.enableMask |= 16;
  if (o[kOptCopy].value == 1) req.enableMask |= 4;
  if (o[kOptIteration].value) req.enableMask |= 8;
  req.from = rangeFrom_;
  req.to = rangeTo_;
  req.condition = condition_;
  req.copies = copies_;
  req.iterations = iterations_;
  req.firstPage = firstPage_;
  req.lastPage = lastPage_;
  req.outputFixed = output_ != kOutputAsk;
  req.output = req.outputFixed ? output_ : g_lastOutput;
  DATA4* m = master();
  // Lets the dialog test a condition while it is still on the screen. The compiled form is thrown
  // away; runSteps parses the text again.
  req.conditionParses = [this, m](const std::string& text) {
    EXPR4* e = parse(m, text, true);
    if (e) expr4free(e);
    return e != nullptr;
  };
  int r = ReportDialogs().AskScope(req);
  if (r == kRwtCancelled) return r;
  if (!req.outputFixed) {
    output_ = req.output;
    g_lastOutput = req.output;
  }
  if (req.enableMask & 1) {
    // Keys are compared byte by byte, so an entered limit is padded or cut to the key length: "A1"
    // with length 5 becomes "A1   ".
    auto fit = [this](std::string s) {
      if (keyLen_ > 0) s.resize(static_cast<size_t>(keyLen_), ' ');
      return s;
    };
    if (!req.from.empty()) rangeFrom_ = fit(req.from);
    if (!req.to.empty()) rangeTo_ = fit(req.to);
    // With a lower limit this is a from-to range; without one the whole table is taken.
    rangeMode_ = rangeFrom_.empty() ? 2 : 3;
  }
  if (req.enableMask & 2) {
    std::string c = req.condition.substr(0, 255);
    while (!c.empty() && c.back() == ' ') c.pop_back();
    condition_ = c;
  }
  copies_ = req.copies;
  firstPage_ = req.firstPage;
  lastPage_ = req.lastPage;
  iterations_ = req.iterations;
  if (firstPage_ > lastPage_) return kRwtBadPages;
  return r;
}

// Opens the destination chosen so far and may change it on the way. Answers 0 when ready, -1 on
// failure and -2 when the user declined.
int CRwtReport::OpenOutput() {
  int right = rights_ ? rights_[5] : 1;
  // A user who may not print is warned and gets the report on the screen, even if a file was asked
  // for.
  if (right == 3 && output_ != kOutputScreen) {
    ShowLibMessage(kMsgWarning, 1039, SessionUserId(), db_ && db_->moduleCode ? db_->moduleCode : "");
    output_ = kOutputScreen;
  }
  int printerMode = g_printer.printMode ? g_printer.printMode() : 0;
  // A print mode above zero is not raw text output. The report is written to the temporary file as
  // if for the screen, and printNow_ has the preview hook print it at once.
  if (output_ == kOutputPrinter && (tpl_.options[kOptPrintMode].value > 0 || printerMode > 0)) {
    output_ = kOutputScreen;
    printNow_ = 1;
  }
  auto openFile = [this](const std::string& path) -> bool {
    if (g_outputOpen) {
      out_ = g_outputOpen(path);
    } else {
      // Created or emptied, others kept from writing; asks again while it
      // cannot be opened.
      int fd = OpenFileRetry(path.c_str(), O_NOFOLLOW);
      out_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
      // A descriptor that could not be turned into a stream would otherwise stay open.
      if (out_ == nullptr && fd >= 0) ::close(fd);
    }
    if (out_) std::setvbuf(out_, nullptr, _IOFBF, 1 << 16);
    return out_ != nullptr;
  };
  if (output_ == kOutputScreen || output_ == kOutputAsk) {
    output_ = kOutputScreen;
    std::string folder = g_workFolder.empty() ? "." : g_workFolder;
    std::string tmpl = folder + "/TMPXXXXXX";
    // Creates a new file under a name nobody else has and fills the X's in tmpl, so reports
    // running at the same time do not meet.
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return -1;
    outputPath_ = tmpl;
    outputIsTemp_ = true;
    if (g_outputOpen) {
      ::close(fd);
      out_ = g_outputOpen(outputPath_);
    } else {
      out_ = fdopen(fd, "wb");
    }
    return out_ ? 0 : -1;
  }
  if (output_ == kOutputPrinter) {
    if (!g_printer.open) {
      ShowLibMessage(kMsgError, 9104);  // no printer output in this program
      return -1;
    }
    if (!g_printer.open("Corvane")) return -1;
    // Comes after opening, because opening can select the printer, and its set-up record would
    // overwrite the amounts.
    if (!tpl_.options[kOptFeedLevel].text.empty()) SetFeedLevel(tpl_.options[kOptFeedLevel].text.c_str());
    printerOpen_ = true;
    return 0;
  }
  if (!forcedOutput_.empty()) {
    sdf_ = forcedSdf_;
    outputPath_ = forcedOutput_;
    outputIsTemp_ = false;
    return openFile(outputPath_) ? 0 : -1;
  }
  // File.
  std::string fileName = tpl_.options[kOptFileName].text;
  // Text after a comma fixes the file type: "LIST.TXT, sdf" gives "SDF" from its first three
  // letters in capitals. Types other than TXT and SDF go to the dialogs.
  size_t comma = fileName.find(',');
  std::string type;
  if (comma != std::string::npos) {
    type = fileName.substr(comma + 1);
    size_t i = 0;
    while (i < type.size() && type[i] == ' ') ++i;
    type = upper(type.substr(i, 3));
  }
  std::string path;
  if (type == "TXT" || type == "SDF") {
    // The template alone decides here, so the name must be a bare one and the user's output
    // override is not used.
    std::string name = trimBoth(fileName.substr(0, comma));
    if (!IsSafeOutputName(name)) {
      ShowLibMessage(kMsgError, 9115, name.c_str());
      return -1;
    }
    sdf_ = type == "SDF";
    path = MakeOutputPath(name, templateBase_, false);
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && !AskLibMessage(9124, path.c_str())) return -2;
  } else {
    // The user picks type and name. An override in force follows the picked path, so the next
    // report proposes it again.
    if (!ReportDialogs().AskFileType(&sdf_)) return -2;
    path = MakeOutputPath(fileName.substr(0, comma), templateBase_);
    if (!ReportDialogs().AskSaveFile(&path)) return -2;
    if (!g_outputOverride.empty() && g_outputOverride != path) g_outputOverride = path;
  }
  outputPath_ = path;
  outputIsTemp_ = false;
  return openFile(path) ? 0 : -1;
}

// The one place where report bytes leave. A counting pass drops them and still reports success, so
// the pages are counted as if printed.
int CRwtReport::writeRaw(const char* bytes, size_t length) {
  if (countingPass_ || length == 0) return 0;
  if (writeError_) return -1;  // nothing more after a failed write
  bool ok;
  if (printerOpen_) ok = g_printer.write && g_printer.write(bytes, length);
  else ok = out_ && std::fwrite(bytes, 1, length, out_) == length;
  if (!ok) {
    // The system error is noted at once, before later calls can change it; Finish shows it. stop_
    // ends the printing loops.
    if (!writeError_) writeErrno_ = errno;
    writeError_ = true;
    stop_ = true;
    return -1;
  }
  return 0;
}

namespace {

// Printer codes of an option text: digit runs are bytes, letter runs as
// written; blanks, ":" and "\" separate.
std::string printerCodes(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      int v = 0;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) v = v * 10 + (text[i++] - '0');
      // Example: "27:69" gives the two bytes 27 and 69, and "27E" gives 27 and the letter E. Only
      // the low eight bits count, so 283 is the same as 27.
      out += static_cast<char>(v & 0xFF);
    } else if (std::isalpha(c)) {
      while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) out += text[i++];
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

// Wraps a run so that what it borrows is returned however runSteps ends: the printer selection,
// the database's date format, the printer job and the wait window. running_ turns away a load or
// run started from inside this one.
int CRwtReport::RunLoop() {
  running_ = true;
  stop_ = false;
  cancelled_ = false;
  ReportDialogs().WaitReset();
  // A template's own printer holds for this run only; it never starts a
  // printer program.
  const std::string& printer = tpl_.options[kOptPrinter].text;
  std::string previousPrinter;
  if (!printer.empty()) {
    previousPrinter = GetSelectedPrinterCode();
    SelectReportPrinter(printer.c_str(), false, true);
  }
  int result = runSteps();
  if (!printer.empty()) SelectReportPrinter(previousPrinter.c_str(), false, true);
  if (db_) code4dateFormatSet(&db_->cb4, savedDateFormat_.c_str());
  if (printerOpen_) {
    // The printer's last bytes go out on closing, so a failure may show only here and still counts
    // as failed output.
    if (g_printer.close && !g_printer.close()) {
      writeError_ = true;
    }
    printerOpen_ = false;
  }
  ReportDialogs().WaitHide();
  ClearStatusMessage();
  running_ = false;
  if (writeError_ && result == 0) result = kRwtOutputFailed;
  return result;
}

// The run in order: tables, range, questions to the user, output, printer codes, condition, then
// the documents. Each step can end the run with its own result; RunLoop and Finish clean up behind
// it.
int CRwtReport::runSteps() {
  auto& o = tpl_.options;
  if (db_) {
    savedDateFormat_ = code4dateFormat(&db_->cb4);
    // The company's era, whatever the user's language and the template's
    // date picture: one era a document.
    const std::string picture = o[kOptDateFormat].text.empty() ? "DD/MM/YY" : o[kOptDateFormat].text;
    code4dateFormatSet(&db_->cb4, EraDatePicture(picture).c_str());
  }
  if (o[kOptCopy].value > 1) copies_ = o[kOptCopy].value;
  bool sample = o[kOptSample].value != 0;
  if (sample) {
    // A sample shows the form and not chosen data, so the condition and the range question are
    // dropped.
    condition_.clear();
    o[kOptSelectScope].value = 0;
  }
  output_ = forcedOutput_.empty() ? o[kOptOutput].value : kOutputFile;
  int r = OpenTables();
  if (r) return r;
  // Comes before any question, so the user is not asked about a report that has nothing to print.
  if (!sample && PrepareRange() == -1) return kRwtEmpty;
  if (!sample) {
    r = AskUser();
    if (r) return r;
  } else if (output_ == kOutputAsk) {
    output_ = kOutputScreen;
  }
  if (!o[kOptPrompt].text.empty() && output_ != kOutputScreen) ReportDialogs().ShowPrompt(o[kOptPrompt].text);
  int opened = OpenOutput();
  // A declined dialog ends here in the same way as a file that cannot be opened.
  if (opened != 0) return kRwtOutputFailed;
  if (!o[kOptPrompt].text.empty() && output_ == kOutputPrinter) ReportDialogs().ShowPrompt(o[kOptPrompt].text);
  if (output_ == kOutputPrinter && !o[kOptSelectPaper].text.empty()) {
    const std::string& sp = o[kOptSelectPaper].text;
    // Each bit offers one paper: 1 for 8 inches, 2 for 15 inches, 4 for the default. The first two
    // add their own codes to those sent before the report.
    int mask = (sp.find("8_Inch") != std::string::npos ? 1 : 0) | (sp.find("15_Inch") != std::string::npos ? 2 : 0) |
               (sp.find("Default") != std::string::npos ? 4 : 0);
    int choice = 4;
    if (!ReportDialogs().AskPaper(mask, &choice)) return kRwtOutputFailed;
    if (choice == 1) o[kOptPrintControl].text += " " + o[kOpt8Inch].text;
    if (choice == 2) o[kOptPrintControl].text += " " + o[kOpt15Inch].text;
  }
  // The codes must reach the printer before the first line. A screen file and a comma-separated
  // file get none.
  if (output_ != kOutputScreen && !sdf_) {
    std::string codes = printerCodes(o[kOptPrintControl].text);
    if (o[kOptLandscape].value) codes += "\x1B&aZP";
    if (!codes.empty() && writeRaw(codes.data(), codes.size()) != 0) return kRwtOutputFailed;
  }
  // The condition joins the master's filter.
  DATA4* m = master();
  if (!condition_.empty() && m) {
    bool ok = true;
    std::string c = replaceQuotedCallbacks(condition_, &ok);
    Entry& me = *entries_[masterEntry_];
    // With a filter F and a condition C the new expression is "(F).and.(C)". The old one is freed
    // only after the new one has parsed; chainedFilter reads it through the entry, so nothing else
    // has to change.
    std::string joined = me.filterExpr ? "(" + std::string(expr4source(me.filterExpr)) + ").and.(" + c + ")" : c;
    EXPR4* e = parse(m, joined, true);
    if (e == nullptr) return kRwtEmpty;
    if (me.filterExpr) expr4free(me.filterExpr);
    me.filterExpr = e;
    if (!me.filterChained) {
      me.hadFilter = m->pFilter != nullptr;
      if (me.hadFilter) {
        me.ownRoutine = m->pFilter->routine;
        me.ownData = m->pFilter->data;
      }
      SetDbfFilter(m, &CRwtReport::chainedFilter, &me);
      me.filterChained = true;
    }
    // The record reached before may not pass the new condition, so the start is sought again. The
    // current-record mode keeps its record.
    if (rangeMode_ != 1) {
      if (rangeMode_ == 3) SeekDbf(m, rangeFrom_.c_str());
      else moveMaster(true);
    }
  }
  ShowLibMessage(kMsgStatus, 9606);
  ReportDialogs().WaitShow();
  long startRec = m ? d4recNo(m) : 0;
  bool form = o[kOptForm].value != 0;
  bool viaPrinter = output_ == kOutputPrinter || printNow_;
  int result = 0;
  for (copy_ = 1; copy_ <= copies_ && !stop_; ++copy_) {
    if (m) {
      // The start of the range, as the scope dialog may have changed it.
      if (rangeMode_ == 1) {
        d4go(m, startRec);
      } else if (rangeMode_ == 3 && !useRelationWalk_) {
        SeekDbf(m, rangeFrom_.c_str());
        if (d4eof(m) || pastRangeEnd()) {
          result = kRwtEmpty;
          continue;
        }
      } else if (moveMaster(true) < 0) {
        result = kRwtEmpty;
        continue;
      }
      if (useRelationWalk_ == false && m->pRelate) RefreshDbfRelation(m);
    }
    if (copy_ == 1 && viaPrinter && beforePrint_) {
      // The check can refuse a document with -1. In a form report the next document is tried until
      // one passes or the range ends; in other reports a refusal ends the run without an error.
      beforePrintResult_ = beforePrint_(this, owner_);
      while (beforePrintResult_ == -1) {
        if (!form || m == nullptr) return 0;
        if (moveMaster(false) != 0 || pastRangeEnd()) return 0;
        beforePrintResult_ = beforePrint_(this, owner_);
      }
    }
    while (!stop_) {
      long docStart = m ? d4recNo(m) : 0;
      long docStep = walkStep_;
      // Noted for screen output only: guardPreviewPrint needs to know which single document was
      // shown.
      if (copy_ == 1 && !viaPrinter && m) documents_.push_back(docStart);
      if (tpl_.usesTotalPages) {
        // The counting pass runs with a page window no page can reach. So nothing is in range and
        // the pass does not stop at the user's last page.
        int f = firstPage_, l = lastPage_;
        firstPage_ = lastPage_ = INT_MAX;
        countingPass_ = true;
        RunPass();
        countingPass_ = false;
        // Closing a page raises page_ and sets lineOnPage_ to -1. After three closed pages page_
        // is 4, and one is taken off to give 3.
        totalPages_ = page_ > 0 ? page_ - (lineOnPage_ < 0 ? 1 : 0) : 0;
        if (totalPages_ < 1) totalPages_ = 1;
        firstPage_ = f;
        lastPage_ = l;
        // Only a cancel carries over from the counting pass; any other stop is lifted so that the
        // real pass can run.
        stop_ = cancelled_;
        returnToDocument(docStart, docStep);
      }
      int pass = RunPass();
      if (pass != 0 && result == 0) result = pass;
      // Stamps a document once, on the first copy, and only when its output went through.
      if (copy_ == 1 && viaPrinter && afterPrint_ && pass == 0 && !writeError_) afterPrint_(this, owner_);
      // Without the form option one pass has printed all the records. With it a pass is one
      // document, and the loop moves on to the next.
      if (!form || m == nullptr || pass != 0) break;
      if (endedOnNewDocument_) {
        // The body-item run ended on the next document's first record.
        if (d4eof(m) || pastRangeEnd() || o[kOptSample].value) break;
      } else if (moveMaster(false) != 0 || pastRangeEnd() || o[kOptSample].value) {
        break;
      }
      if (viaPrinter && beforePrint_) {
        beforePrintResult_ = beforePrint_(this, owner_);
        bool ended = false;
        while (beforePrintResult_ == -1) {
          if (moveMaster(false) != 0 || pastRangeEnd()) {
            ended = true;
            break;
          }
          beforePrintResult_ = beforePrint_(this, owner_);
        }
        if (ended) break;
      }
    }
  }
  if (cancelled_) return kRwtCancelled;
  return result;
}

// ---------------------------------------------------------------------------
// Pass and pages.

int CRwtReport::RunPass() {
  const auto& o = tpl_.options;
  page_ = 1;
  // Columns are counted from the margin: Left 5 and Right 80 give a margin of 4 blanks and a width
  // of 76.
  leftMargin_ = std::max(o[kOptLeft].value - 1, 0);
  width_ = std::abs(o[kOptRight].value) - leftMargin_;
  if (width_ > kLineWidth) width_ = kLineWidth;
  if (width_ < 0) width_ = 0;
  int top = o[kOptTop].value;
  // The index of the last line below the top margin, counted from 0: a page of 66 lines with top 3
  // gives 62, which is 63 lines. Footer and fixed summary are taken off further down.
  long bodyLines = pageLength_ == INT_MAX ? INT_MAX - 1 : pageLength_ - top - 1;
  lastBodyLine_ = static_cast<int>(bodyLines);
  headerPhase_ = summaryPhase_ = false;
  // A negative count means that no page is open, so the next line printed calls NewPage. The value
  // -2, set further down, marks the first page, where a title may already stand.
  lineOnPage_ = -1;
  lineCounter_ = 0;
  contState_ = 0;
  printedColumn_ = 0;
  breakRequest_ = 0;
  printedAnything_ = false;
  titlePrinted_ = false;
  pageInRange_ = page_ >= firstPage_ && page_ <= lastPage_;
  attrState_.fill(0);
  std::fill(rememberBuf_.begin(), rememberBuf_.end(), 0);
  rememberBand_ = -1;
  firstAfterTitle_ = 0;
  // The title goes out before headers are switched on, so no header comes above it.
  // firstAfterTitle_ keeps the lines it used, and the first page counts on from there.
  if (tpl_.bandCount[kBandTi] > 0) {
    lineOnPage_ = 0;
    if (pageInRange_)
      for (int i = 0; i < top; ++i) {
        writeRaw("", 0);
        endLine();
      }
    lineOnPage_ = 0;
    PrintBand(kBandTi);
    firstAfterTitle_ = std::max(lineOnPage_, 0);
    titlePrinted_ = true;
  }
  headerPhase_ = true;
  lastBodyLine_ -= tpl_.bandCount[kBandFo];
  if (o[kOptFixSummaryLine].value) lastBodyLine_ -= tpl_.bandCount[kBandSu];
  lineOnPage_ = -2;
  bottomText_.clear();
  // The bottom text is composed once per pass and kept; writeLine lays it under the body lines.
  if (tpl_.bandCount[kBandBt] > 0) {
    std::fill(mainBuf_.begin(), mainBuf_.begin() + kLineWidth, ' ');
    std::fill(secondBuf_.begin(), secondBuf_.begin() + kLineWidth, ' ');
    currentBand_ = kBandBt;
    ComposeLine(tpl_.lines[tpl_.bandFirst[kBandBt]].text, mainBuf_.data(), secondBuf_.data());
    bottomText_ = trimRight(std::string(mainBuf_.data(), kLineWidth));
  }
  int result = 0;
  if (master() && !stop_) result = this->body();
  summaryPhase_ = true;
  headerPhase_ = false;
  // With no body line printed there is no page yet. One is started here, header included, so that
  // the fixed summary has a page to stand on.
  if (!stop_ && o[kOptFixSummaryLine].value && !printedAnything_) {
    headerPhase_ = true;
    NewPage(kBandSu);
    headerPhase_ = false;
  }
  if (!stop_ && (o[kOptFixFootLine].value || o[kOptFixSummaryLine].value) && lineOnPage_ >= 0) {
    // Pads the last page so that the fixed bands end at its foot. When only the footer is fixed,
    // room is left for a summary that prints before or after it.
    int target = lastBodyLine_;
    if (o[kOptFixFootLine].value && !o[kOptFixSummaryLine].value) target -= tpl_.bandCount[kBandSu];
    while (lineOnPage_ <= target && !stop_) {
      blankLine();
    }
  }
  // The lines held back from the body are given back now; otherwise the footer and summary would
  // look like overflow and open a new page.
  lastBodyLine_ = static_cast<int>(bodyLines);
  if (!stop_) {
    int su = tpl_.bandFirst[kBandSu], fo = tpl_.bandFirst[kBandFo];
    // Summary and footer print in the order in which the template has them.
    if (fo >= 0 && (su < 0 || fo < su)) {
      PrintBand(kBandFo);
      PrintBand(kBandSu);
    } else {
      PrintBand(kBandSu);
      PrintBand(kBandFo);
    }
  }
  // A line still waiting for its continuation gets its line end, since nothing more will follow.
  if (contState_ == 2 || contState_ == 3 || contState_ == 1) {
    contState_ = 0;
    endLine();
  }
  if (printedAnything_ && lineOnPage_ != -1) closePage();
  if (cancelled_) return kRwtCancelled;
  return result;
}

int CRwtReport::NewPage(int band) {
  // An open page is ended when it is full or a break was asked for. A negative count has no page
  // to end.
  if (lineOnPage_ > lastBodyLine_ || breakRequest_) {
    if (lineOnPage_ >= 0) EndPage();
  }
  breakRequest_ = 0;
  bool afterTitle = lineOnPage_ == -2 && titlePrinted_;
  pageInRange_ = page_ >= firstPage_ && page_ <= lastPage_;
  // Beyond the last page wanted the whole run can stop. Pages before the first one are still
  // composed, to keep the count right.
  if (page_ > lastPage_) {
    stop_ = true;
    return 0;
  }
  lineCounter_ = tpl_.options[kOptTop].value;
  lineOnPage_ = page_ == 1 && titlePrinted_ ? firstAfterTitle_ : 0;
  // On the first page the margin is already there when a title was printed.
  if (pageInRange_ && !afterTitle) {
    for (int i = 0; i < tpl_.options[kOptTop].value; ++i) {
      blankLine();
    }
    // The margin's blank lines were counted as they went out; the body count starts after them.
    lineOnPage_ = page_ == 1 && titlePrinted_ ? firstAfterTitle_ : 0;
  }
  printedAnything_ = true;
  // Header lines come back through printComposed. They open no further page, because lineOnPage_
  // is no longer negative.
  if (headerPhase_) {
    int saveBand = currentBand_;
    PrintBand(kBandHe);
    if (tpl_.options[kOptSubgroup].value == 1 &&
        (band == kBandBo || band == kBandIh || band == kBandIb || band == kBandIf)) {
      // The groups the page continues, headed again.
      for (int g : groupLines_)
        if (printBlock(g)) {
          currentBand_ = saveBand;
          return kRwtGroupFailed;
        }
    }
    currentBand_ = saveBand;
  }
  return 0;
}

int CRwtReport::EndPage() {
  if (headerPhase_) {
    const auto& o = tpl_.options;
    if (o[kOptFixFootLine].value || o[kOptFixSummaryLine].value) {
      // Fills up to and including the last body line, so the footer lands on the same line of each
      // page.
      int target = lastBodyLine_;
      while (lineOnPage_ <= target && !stop_) {
        blankLine();
      }
    }
    // A full page leaves the count above the body limit, and the footer's first line would ask for
    // a new page at once. Counting from 0 prevents that.
    lineOnPage_ = 0;
    if (!summaryPhase_) {
      headerPhase_ = false;  // the footer's own lines never start a page
      PrintBand(kBandFo);
      headerPhase_ = true;
      // Pages before the last keep the lines of the fixed summary empty, so the footer stays in
      // place.
      if (o[kOptFixSummaryLine].value)
        for (int i = 0; i < tpl_.bandCount[kBandSu]; ++i) {
          blankLine();
        }
    }
  }
  closePage();
  return 0;
}

int CRwtReport::closePage() {
  int fap = tpl_.options[kOptFeedAfterPrint].value;
  // A value of 2 feeds after pages 2, 4 and so on, and 0 not at all. There is no feed in a
  // comma-separated file or on a page without end.
  if (pageLength_ != INT_MAX && pageInRange_ && fap > 0 && page_ % fap == 0 && !sdf_) {
    if (output_ == kOutputScreen) writeRaw("\f\r\n", 3);
    else writeRaw("\f", 1);
  }
  // Marks that no page is open; the next line calls NewPage, which prints the header.
  lineOnPage_ = -1;
  ++page_;
  pageInRange_ = page_ >= firstPage_ && page_ <= lastPage_;
  return 0;
}

// ---------------------------------------------------------------------------
// Bands.

int CRwtReport::PrintBand(int band) {
  int first = tpl_.bandFirst[band];
  if (first < 0) return 0;
  int count = tpl_.bandCount[band];
  for (int i = first; i < first + count && i < static_cast<int>(tpl_.lines.size()); ++i) {
    if (stop_) return 0;
    const RwtBandLine& bl = tpl_.lines[i];
    // First line and count span a stretch of the template; a line of another band in between is
    // passed over.
    if (bl.band != band) continue;
    if (bl.level == kLevelFirstPageOnly && page_ != 1) continue;
    int r = PrintFrameLine(i);
    if (r) return r;
  }
  return 0;
}

// Prints the run of lines that belongs to one heading, detail or footing, starting at the given
// line.
int CRwtReport::printBlock(int line) {
  const RwtBandLine& head = tpl_.lines[line];
  for (int i = line; i < static_cast<int>(tpl_.lines.size()); ++i) {
    const RwtBandLine& bl = tpl_.lines[i];
    // A level of -1 continues the block. After a first line of level 2, lines with -1 and 2 are
    // printed, and a line of level 3 or of another band ends it.
    if (bl.band != head.band || (bl.level != head.level && bl.level != -1 && i != line)) break;
    bool item = bl.band == kBandIh || bl.band == kBandIb || bl.band == kBandIf;
    if (item && bl.entry1 != head.entry1) break;  // a nested table's own lines
    if (stop_) return 0;
    int r = PrintFrameLine(i);
    if (r) return r;
  }
  return 0;
}

// Gives the part of the group expression that decides the group: from "20240131", start 0 and
// length 6 give "202401", so the group changes by month. Negative numbers mean from the beginning
// and to the end.
void CRwtReport::groupValue(size_t g, std::string* out) {
  const RwtBandLine& bl = tpl_.lines[groupLines_[g]];
  EXPR4* e = parse(master(), bl.expr1, false);
  std::string v;
  if (e) {
    v = expr4str(e);
    expr4free(e);
  }
  int start = bl.start < 0 ? 0 : bl.start;
  if (start > static_cast<int>(v.size())) v.clear();
  else v = v.substr(static_cast<size_t>(start), bl.length < 0 ? std::string::npos : static_cast<size_t>(bl.length));
  *out = v;
}

// Collects one group per level from the group header lines and prints the first headings. The
// values are kept at the same time, so CheckGroups sees no change on the first record.
int CRwtReport::startGroups() {
  groupLines_.clear();
  groupValues_.clear();
  for (size_t i = 0; i < tpl_.lines.size(); ++i) {
    const RwtBandLine& bl = tpl_.lines[i];
    if (bl.band != kBandGh || bl.level <= 0) continue;
    if (!groupLines_.empty() && tpl_.lines[groupLines_.back()].level == bl.level) continue;
    groupLines_.push_back(static_cast<int>(i));
  }
  groupValues_.resize(groupLines_.size());
  for (size_t g = 0; g < groupLines_.size();) {
    // An expression that gives nothing switches its group off.
    EXPR4* e = parse(master(), tpl_.lines[groupLines_[g]].expr1, true);
    std::string whole = e ? trimRight(expr4str(e)) : std::string();
    if (e) expr4free(e);
    // The group leaves both lists together, because they share one index. It stays off for the
    // rest of the pass.
    if (whole.empty()) {
      groupLines_.erase(groupLines_.begin() + static_cast<long>(g));
      groupValues_.erase(groupValues_.begin() + static_cast<long>(g));
      continue;
    }
    groupValue(g, &groupValues_[g]);
    if (printBlock(groupLines_[g])) return kRwtGroupFailed;
    ++g;
  }
  return 0;
}

// Prints the footings from the innermost group out to fromIndex, the reverse of the order in which
// the headings were printed.
int CRwtReport::endGroups(int fromIndex) {
  for (int g = static_cast<int>(groupLines_.size()) - 1; g >= fromIndex; --g) {
    int level = tpl_.lines[groupLines_[g]].level;
    for (size_t i = 0; i < tpl_.lines.size(); ++i) {
      const RwtBandLine& bl = tpl_.lines[i];
      if (bl.band == kBandGf && bl.level == level) {
        int r = printBlock(static_cast<int>(i));
        if (r) return kRwtGroupFailed;
        break;
      }
    }
  }
  return 0;
}

// The outermost group that changed takes the inner ones with it. With groups year and month, a new
// year prints the month and year footings, then the year and month headings, even if the month is
// the same.
int CRwtReport::CheckGroups() {
  for (size_t g = 0; g < groupLines_.size(); ++g) {
    std::string v;
    groupValue(g, &v);
    if (v == groupValues_[g]) continue;
    if (endGroups(static_cast<int>(g))) return kRwtGroupFailed;
    for (size_t h = g; h < groupLines_.size(); ++h) {
      groupValue(h, &groupValues_[h]);
      if (printBlock(groupLines_[h])) return kRwtGroupFailed;
    }
    break;
  }
  return 0;
}

// Prints the item lines of one parent record: header once, body for each matching item, footer
// once. An item table can have items of its own, for which the method calls itself. The item table
// gets its tag back at the end, but its position is left changed.
int CRwtReport::PrintItems(int line) {
  const RwtBandLine& head = tpl_.lines[line];
  if (itemLevel_ <= 0 || head.level > itemLevel_) return 0;
  DATA4* item = entryData(head.entry1);
  DATA4* parent = head.entry2 >= 0 ? entryData(head.entry2) : master();
  if (item == nullptr || parent == nullptr) return 0;
  EXPR4* keyExpr = parse(parent, head.expr2, true);
  EXPR4* itemExpr = parse(item, head.expr1, true);
  if (keyExpr == nullptr || itemExpr == nullptr) {
    if (keyExpr) expr4free(keyExpr);
    if (itemExpr) expr4free(itemExpr);
    stop_ = true;
    return kRwtGroupFailed;
  }
  std::string key = expr4str(keyExpr);
  expr4free(keyExpr);
  bool sample = tpl_.options[kOptSample].value != 0;
  Entry& ie = *entries_[head.entry1];
  TAG4* previous = d4tagSelected(item);
  auto matches = [&]() {
    if (d4eof(item)) return false;
    // The whole parent key must begin the item's key, padding blanks included: "A1  " matches "A1
    // 001" and not "A10 001".
    std::string v = expr4str(itemExpr);
    return v.compare(0, key.size(), key) == 0 && v.size() >= key.size();
  };
  bool found = false;
  if (ie.runTag) {
    // A blank parent key finds nothing; seeking it could pick up items that belong to no parent.
    if (!trimRight(key).empty()) {
      d4tagSelect(item, ie.runTag);
      SeekDbf(item, key.c_str());
      found = matches();
    }
  } else {
    // Without a tag the table is read from the top until an item matches.
    for (GoTopDbf(item); !d4eof(item); SkipDbf(item, 1))
      if (matches()) {
        found = true;
        break;
      }
  }
  int result = 0;
  if (found || sample) {
    int ih = -1, ib = -1, iff = -1;
    // Finds the first header, detail and footer line of this level and this table. Each may be
    // absent.
    for (size_t i = 0; i < tpl_.lines.size(); ++i) {
      const RwtBandLine& bl = tpl_.lines[i];
      if (bl.level != head.level || bl.entry1 != head.entry1) continue;
      if (bl.band == kBandIh && ih < 0) ih = static_cast<int>(i);
      if (bl.band == kBandIb && ib < 0) ib = static_cast<int>(i);
      if (bl.band == kBandIf && iff < 0) iff = static_cast<int>(i);
    }
    if (ih >= 0) result = printBlock(ih);
    // A sample shows one item line even without a matching record.
    while (result == 0 && !stop_ && (found ? matches() : sample)) {
      if (ib >= 0) result = printBlock(ib);
      // Items nested in this item table.
      int nested = firstItemLine(head.entry1);
      if (nested >= 0) result = PrintItems(nested);
      if (sample) break;
      // Under a tag the items of one parent stand together, so the first that does not match ends
      // the loop. Without one the rest of the table has to be searched.
      if (ie.runTag) {
        SkipDbf(item, 1);
      } else {
        do SkipDbf(item, 1);
        while (!d4eof(item) && !matches());
      }
    }
    if (iff >= 0 && result == 0) result = printBlock(iff);
  }
  d4tagSelect(item, previous);
  expr4free(itemExpr);
  return result;
}

int CRwtReport::body() {
  if (startGroups()) return kRwtGroupFailed;
  const auto& o = tpl_.options;
  int result = 0;
  // Report type 0 prints the body band once, and its lines may pick their own records. The other
  // types repeat it over the master's records.
  if (o[kOptReportType].value == 0) {
    result = PrintBand(kBandBo);
  } else {
    result = masterLoop();
  }
  if (result == 0 && !stop_ && endGroups(0)) return kRwtGroupFailed;
  return result;
}

// Finds the first item line that hangs on the given table. A line that names no parent belongs to
// the master. Answers -1 when there is none.
int CRwtReport::firstItemLine(int parentEntry) const {
  for (size_t i = 0; i < tpl_.lines.size(); ++i) {
    const RwtBandLine& bl = tpl_.lines[i];
    bool item = bl.band == kBandIh || bl.band == kBandIb || bl.band == kBandIf;
    if (!item || bl.entry1 < 0 || bl.entry1 == parentEntry) continue;
    if (bl.entry2 == parentEntry || (bl.entry2 < 0 && parentEntry == masterEntry_)) return static_cast<int>(i);
  }
  return -1;
}

// Prints the items of a record the master has already left. It goes back, lets the related tables
// follow, prints, and returns to the place before, which may be past the last record.
int CRwtReport::printItemsOf(int line, long record) {
  DATA4* m = master();
  bool wasEof = d4eof(m) != 0;
  long here = d4recNo(m);
  d4go(m, record);
  if (m->pRelate) RefreshDbfRelation(m);
  int r = PrintItems(line);
  if (wasEof) d4goEof(m);
  else d4go(m, here);
  if (m->pRelate) RefreshDbfRelation(m);
  return r;
}

// Walks the master and prints the body band for each record. Without a body item each record is
// followed by its items. With one, records of equal value form a run and the items come once,
// after its last record: for values A, A, B that is body, body, items, body, items.
int CRwtReport::masterLoop() {
  DATA4* m = master();
  const auto& o = tpl_.options;
  endedOnNewDocument_ = false;
  if (pastRangeEnd()) return 0;
  bool sample = o[kOptSample].value != 0;
  bool form = o[kOptForm].value != 0;
  int items = firstItemLine(masterEntry_);
  EXPR4* bodyItem = nullptr;
  std::string kept;
  if (!o[kOptBodyItem].text.empty()) {
    bodyItem = parse(m, o[kOptBodyItem].text, true);
    if (bodyItem == nullptr) {
      stop_ = true;
      return kRwtGroupFailed;
    }
    kept = expr4str(bodyItem);
  }
  // Frees the expression on each of the ways out of this method.
  struct Free {
    EXPR4* e;
    ~Free() {
      if (e) expr4free(e);
    }
  } freeBodyItem{bodyItem};
  int records = 0;
  long lastRecord = 0;
  bool pending = false;
  while (!stop_) {
    if (CheckGroups()) return kRwtGroupFailed;
    // Iterations repeat the same record, for example for several equal labels; zero or less counts
    // as one.
    int its = std::max(iterations_, 1);
    for (int it = 0; it < its && !stop_; ++it) {
      int r = PrintBand(kBandBo);
      if (r) return r;
      if (items >= 0 && !bodyItem) {
        r = PrintItems(items);
        if (r) return r;
      }
    }
    ++records;
    lastRecord = d4recNo(m);
    pending = bodyItem && items >= 0;
    // One record is enough for a form without a body item and for the current-record mode; a
    // sample shows at most three.
    if ((form && !bodyItem) || (sample && records >= 3) || rangeMode_ == 1) break;
    // The end of a run shows only on the next record, so the master has moved on before the values
    // are compared. lastRecord leads back for the items.
    int rc = moveMaster(false);
    if (checkCancel()) {
      EndPage();
      return kRwtCancelled;
    }
    if (rc != 0 || pastRangeEnd()) break;
    if (bodyItem) {
      std::string value = expr4str(bodyItem);
      if (value != kept) {
        // In a form a new value ends the document, and the master already stands on the next one.
        // The flag tells runSteps not to move again.
        if (form) {
          endedOnNewDocument_ = true;
          break;
        }
        if (items >= 0) {
          int r = printItemsOf(items, lastRecord);
          if (r) return r;
          pending = false;
        }
        kept = value;
      }
    }
  }
  // The last run has no following record to close it, so its items are printed here.
  if (pending && !stop_) return printItemsOf(items, lastRecord);
  return 0;
}

// ---------------------------------------------------------------------------
// Lines.

int CRwtReport::PrintFrameLine(int line) {
  const RwtBandLine& bl = tpl_.lines[line];
  std::fill(mainBuf_.begin(), mainBuf_.begin() + kLineWidth, ' ');
  std::fill(secondBuf_.begin(), secondBuf_.begin() + kLineWidth, ' ');
  mainBuf_[kLineWidth] = secondBuf_[kLineWidth] = 0;
  currentBand_ = bl.band;
  secondPending_ = false;
  // In a report of type 0 a body line can carry a quoted key, and the master is moved to it before
  // the line is composed. Each line can so show another record.
  if (tpl_.options[kOptReportType].value == 0 && bl.band == kBandBo && !bl.quoted.empty() && master()) {
    DATA4* m = master();
    SeekDbf(m, bl.quoted.c_str());
    if (d4eof(m)) d4go(m, 0);
  }
  // The bottom text belongs under group, body and item lines; headers, footers, titles and
  // summaries go without.
  bottomApplies_ = bl.band == kBandGh || bl.band == kBandBo || bl.band == kBandIh || bl.band == kBandIb ||
                   bl.band == kBandIf || bl.band == kBandGf;
  int r = ComposeLine(bl.text, mainBuf_.data(), secondBuf_.data());
  if (r) return r;
  if (stop_) return cancelled_ ? kRwtCancelled : 0;
  return printComposed();
}

// Expects year, month and day as eight digits and reads no further. A blank date gives an empty
// text and not an empty picture.
std::string CRwtReport::formatDate(const char* date) {
  std::string d(date ? date : "", date ? std::min<size_t>(std::strlen(date), 8) : 0);
  if (trimRight(d).empty()) return {};
  char out[64];
  const char* pic = db_ ? code4dateFormat(&db_->cb4) : "DD/MM/YY";
  FormatDate(d.c_str(), out, pic);
  return out;
}

std::string CRwtReport::systemField(const std::string& name, bool* known) {
  *known = true;
  if (name == "NAME") {
    const CompanyValues& c = Company();
    return trimRight(SessionLanguage() == 'E' ? c.englishName : c.thaiName);
  }
  if (name == "DATE") {
    char today[9] = {};
    date4today(today);
    return formatDate(today);
  }
  if (name == "TIME") {
    char t[9] = {};
    date4timeNow(t);
    return t;
  }
  // Page 7 is padded to eight columns as "PAGE" and to three as "P", while "TP" has no padding.
  // The total is known because a counting pass runs first in templates that use it.
  if (name == "PAGE") return rightAligned(page_, 8);
  if (name == "P") return rightAligned(page_, 3);
  if (name == "TP") return std::to_string(totalPages_);
  if (name == "FILE") return templateBase_;
  if (name == "FROM") return rangeFrom_;
  if (name == "TO") return rangeTo_;
  if (name == "COND") return condition_;
  if (name == "WDATE") return formatDate(workingDate_);
  if (name == "PRNDAT") return formatDate(runDate_);
  if (name == "PRNTIM") return runTime_;
  if (name == "FILE2") return lower(templatePath_);
  if (name == "FILE1") {
    std::string company;
    for (const RwtPathVariable& v : pathVariables_)
      if (v.name == "DATA_PATH") company = upper(baseName(trimRight(v.folder) + "/x").empty() ? "" : std::filesystem::path(v.folder).filename().string());
    // Shortens the template's path to the part that begins with the company folder: with data in
    // "/srv/ABC" and the template "/srv/abc/form.rwt" the result is "abc/form.rwt". If the folder
    // is not in the path, its name alone is given.
    std::string lp = lower(templatePath_);
    size_t at = company.empty() ? std::string::npos : lp.find(lower(company));
    return at == std::string::npos ? lower(company) : lp.substr(at);
  }
  *known = false;
  return {};
}

namespace {

// ComposeLine takes the first name that fits, so longer names must stand before those they begin
// with: "PAGE" and "PRNDAT" before "P", "FILE1" before "FILE".
const char* const kSystemNames[] = {"PRNDAT", "PRNTIM", "WDATE", "DLINE", "FILE1", "FILE2", "NAME", "DATE", "TIME",
                                    "PAGE", "LINE", "FEED", "FILE", "FROM", "COND", "TO", "TP", "P"};

}  // namespace

// Runs the field's assignments, then works out and formats its value. The value is a callback, a
// report variable or a database field, looked for in that way. A wrapped rest comes back through
// overflow, and numeric tells the caller that even an empty result counts as printed. A failure
// sets stop_ and returns an empty text.
std::string CRwtReport::evaluateField(const RwtFieldSpec& f, int* overflowLen, std::string* overflow, bool* numeric) {
  *numeric = false;
  overflow->clear();
  *overflowLen = 0;
  FieldState* st = nullptr;
  // The state is found by the address of the template field, so the template's list must not
  // change during a run.
  for (auto& s : fieldStates_)
    if (s->def == &f) st = s.get();
  if (st == nullptr) {
    fieldStates_.push_back(std::make_unique<FieldState>());
    st = fieldStates_.back().get();
    st->def = &f;
  }
  // Assignments.
  if (!st->assignsParsed) {
    // Split once: "A=QTY*2;B=@nRate()" gives two assignments. Only the first "=" separates name
    // and text, so the expression may hold others; an item without one is ignored.
    st->assignsParsed = true;
    std::string list = f.assignments;
    size_t pos = 0;
    while (pos < list.size()) {
      size_t semi = list.find(';', pos);
      std::string item = list.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
      pos = semi == std::string::npos ? list.size() : semi + 1;
      size_t eq = item.find('=');
      if (eq == std::string::npos) continue;
      FieldState::Assign a;
      a.name = upper(trimBoth(item.substr(0, eq)));
      a.expr = trimBoth(item.substr(eq + 1));
      a.callback = !a.expr.empty() && a.expr[0] == '@';
      st->assigns.push_back(std::move(a));
    }
  }
  for (auto& a : st->assigns) {
    if (stop_) break;
    char type = 'C';
    std::string text;
    double number = 0;
    if (a.callback) {
      text = callCallback(a.expr, &type, true);
      if (type == 'n' && text.size() == sizeof(double)) std::memcpy(&number, text.data(), sizeof number);
    } else {
      // Compiled when first reached and not earlier, because the text may name a variable that the
      // assignment before it has just made.
      if (a.parsed == nullptr) {
        a.parsed = parse(master(), a.expr, true);
        if (a.parsed == nullptr) {
          stop_ = true;
          break;
        }
      }
      char* r = nullptr;
      int len = expr4vary(a.parsed, &r);
      type = static_cast<char>(expr4type(a.parsed));
      if (len < 0 || r == nullptr) len = 0;
      if (type == 'n') std::memcpy(&number, r, sizeof number);
      else if (type == 'L') text = *reinterpret_cast<int*>(r) ? "T" : "F";
      else text.assign(r, static_cast<size_t>(len));
    }
    Variable* v = findVariable(a.name);
    if (v == nullptr) {
      v = makeVariable(a.name, type);
      if (v == nullptr) break;
      // The first text sets the length for good: after "ABC" a later "ABCDE" is kept as "ABC" and
      // "A" as "A  ". Expressions that use the variable have been told this length.
      v->len = type == 'C' ? std::min<int>(static_cast<int>(text.size()), 255) : 8;
    } else if (v->type != type) {
      // A variable keeps its type as well. Expressions compiled with it read its storage by that
      // type, so a change stops the report.
      ShowLibMessage(kMsgError, 9122, a.name.c_str());
      stop_ = true;
      break;
    }
    switch (type) {
      case 'n': v->number = number; break;
      case 'L': v->logical = text == "T"; break;
      case 'D': std::memcpy(v->date, (text + "        ").data(), 8); break;
      default: {
        std::string t = text;
        t.resize(static_cast<size_t>(v->len), ' ');
        std::memcpy(v->text, t.data(), t.size());
        v->text[t.size()] = 0;
      }
    }
  }
  if (stop_) return {};
  // The value.
  const std::string& pic = f.picture;
  int width = f.width;
  std::string text;
  bool sample = tpl_.options[kOptSample].value != 0;
  auto numberText = [&](double v) {
    char buf[160];
    std::string p = pic;
    // A comma separates values in this kind of file, so those in a number picture turn into digit
    // places: "99,999" becomes "999999" and "ZZ,ZZ9" becomes "ZZZZZ9".
    if (sdf_) {
      for (size_t i = 0; i < p.size(); ++i)
        if (p[i] == ',') p[i] = i > 0 && p[i - 1] == '9' ? '9' : 'Z';
    }
    FormatNumber(buf, v, p.empty() ? nullptr : p.c_str(), width > 0 ? width : 15, 2);
    return std::string(buf);
  };
  auto charText = [&](const std::string& s) {
    if (pic.empty()) return s;
    std::vector<char> buf(pic.size() + s.size() + 2);
    ApplyPicture(buf.data(), s.c_str(), pic.c_str());
    return std::string(buf.data());
  };
  auto logicalText = [&](bool b) {
    // The picture's first letter picks the pair: T or F, Y or N, and otherwise 1 or 0.
    char c = pic.empty() ? 0 : pic[0];
    if (c == 'T' || c == 't') return std::string(b ? "T" : "F");
    if (c == 'Y' || c == 'y') return std::string(b ? "Y" : "N");
    return std::string(b ? "1" : "0");
  };
  const std::string& value = f.value;
  // Without a parenthesis the value is a name. A report variable is tried first and so hides a
  // database field of the same name.
  if (value.find('(') == std::string::npos) {
    Variable* v = value.empty() ? nullptr : findVariable(value);
    if (v) {
      switch (v->type) {
        case 'n': text = numberText(v->number); *numeric = true; break;
        case 'D': text = pic.empty() ? formatDate(std::string(v->date, 8).c_str()) : [&] {
            char out[64];
            FormatDate(std::string(v->date, 8).c_str(), out, EraDatePicture(pic).c_str());
            return std::string(out);
          }(); break;
        case 'L': text = logicalText(v->logical != 0); break;
        default: text = charText(std::string(v->text, static_cast<size_t>(v->len))); break;
      }
    } else if (!value.empty()) {
      // The search is made once a run and its result kept, also when nothing was found.
      // "ALIAS->NAME" reads from that open table, a plain name from the master.
      if (!st->resolved) {
        st->resolved = true;
        std::string resolved = ResolveAliases(tpl_, value);
        DATA4* m = master();
        size_t arrow = resolved.find("->");
        if (arrow != std::string::npos && db_) {
          DATA4* d = code4data(&db_->cb4, resolved.substr(0, arrow).c_str());
          if (d) st->field = d4field(d, resolved.substr(arrow + 2).c_str());
        } else if (m) {
          st->field = d4field(m, resolved.c_str());
        }
        if (st->field == nullptr) error4set(&db_->cb4, 0);
      }
      if (st->field) {
        FIELD4* fld = st->field;
        // Without a width in the template the field's own length holds, so the cut at the end also
        // applies here.
        if (width == 0) width = f4len(fld);
        int t = f4type(fld);
        if (t == 'N' || t == 'F' || t == 'B' || t == 'I' || t == 'Y') {
          *numeric = true;
          text = pic.empty() ? std::string(f4str(fld)) : numberText(f4double(fld));
        } else if (t == 'D') {
          std::string d = f4str(fld);
          if (trimRight(d).empty()) text.clear();
          else if (pic.empty()) text = formatDate(d.c_str());
          else {
            char out[64];
            FormatDate(d.c_str(), out, EraDatePicture(pic).c_str());
            text = out;
          }
        } else if (t == 'L') {
          text = logicalText(f4true(fld) != 0);
        } else if (t == 'M') {
          text = f4memoStr(fld);
        } else {
          text = charText(f4str(fld));
        }
      } else {
        ShowLibMessage(kMsgError, 9112, value.c_str());
        stop_ = true;
        return {};
      }
    }
  } else {
    char type = 'C';
    bool at = !value.empty() && value[0] == '@';
    // Callbacks may print lines: keep this line's buffers.
    int band = currentBand_;
    std::vector<char> m = mainBuf_, s = secondBuf_;
    std::string r = callCallback(value, &type, false);
    // A change of band shows that the callback printed lines. The text is copied back into the
    // same memory, not exchanged, because ComposeLine is writing through pointers to it.
    if (currentBand_ != band) {
      std::copy(m.begin(), m.end(), mainBuf_.begin());
      std::copy(s.begin(), s.end(), secondBuf_.begin());
      currentBand_ = band;
    }
    // With "@" a number reaches the picture in full precision. Without it the number first becomes
    // a text with two decimals, so 1234.5 is "1234.50", and only a picture with digit places
    // formats it as a number again.
    if (at && type == 'n') {
      double v = 0;
      if (r.size() == sizeof v) std::memcpy(&v, r.data(), sizeof v);
      text = numberText(v);
      *numeric = true;
    } else if (at && type == 'D') {
      if (pic.empty()) text = formatDate(r.c_str());
      else {
        char out[64];
        FormatDate(r.c_str(), out, EraDatePicture(pic).c_str());
        text = out;
      }
    } else {
      if (type == 'n') {
        double v = 0;
        if (r.size() == sizeof v) std::memcpy(&v, r.data(), sizeof v);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        r = buf;
      } else if (type == 'L') {
        r = r == "T" ? "T" : "F";
      }
      if (!pic.empty() && pic.find_first_of("9zZ") != std::string::npos) {
        text = numberText(std::atof(r.c_str()));
        *numeric = true;
      } else {
        text = charText(r);
      }
    }
  }
  // A sample shows the picture itself, or a row of X as wide as the field, in place of the value.
  if (sample) {
    if (!pic.empty()) text = pic;
    else text = std::string(static_cast<size_t>(width > 0 ? width : std::max<int>(1, static_cast<int>(text.size()))), 'X');
  }
  if (width < 0) {
    // A negative width wraps: up to that many bytes stay on this line and the rest goes to a
    // second one. There is no third line; what does not fit on the second is dropped.
    int n = -width;
    std::string t = trimBoth(text);
    auto isBreak = [](char c) {
      return c == ' ' || static_cast<unsigned char>(c) == 0xA0 || c == ',' || c == '.' || c == '-' || c == '\t' || c == '\n';
    };
    if (static_cast<int>(t.size()) <= n) return t;
    int cut = -1;
    // Looks backwards for a blank or punctuation on either side of the cut. For "AB CDEF" and n =
    // 5 it passes 5 and 4 and stops at 3, which gives "AB" and "CDEF" unless the Thai line
    // breaking finds a later place.
    for (int i = n; i > 0; --i)
      if (isBreak(t[static_cast<size_t>(i)]) || isBreak(t[static_cast<size_t>(i - 1)])) {
        cut = i;
        break;
      }
    // Thai runs have no blanks: the last word boundary the Thai line
    // breaking finds, when it comes later than a blank.
    cut = std::max(cut, static_cast<int>(LastLineBreak(t, static_cast<size_t>(n))));
    // A single word longer than the width: cut between syllables.
    if (cut <= 0) cut = static_cast<int>(SyllableCut(t, static_cast<size_t>(n)));
    std::string head = trimRight(t.substr(0, static_cast<size_t>(cut)));
    std::string rest = trimBoth(t.substr(static_cast<size_t>(cut)));
    rest.resize(SyllableCut(rest, static_cast<size_t>(n)));
    *overflow = rest;
    *overflowLen = static_cast<int>(rest.size());
    return head;
  }
  // Cuts what is longer than the width and leaves shorter text unpadded; the columns come from the
  // template line.
  if (width > 0) text.resize(SyllableCut(text, static_cast<size_t>(width)));
  return text;
}

// Lays one template line into the two buffers, the second taking what wrapped fields leave over.
// Columns are bytes, and both buffers must come filled with blanks. It also leaves marks for
// printComposed: a ":" in the first column for a line not to be printed, page breaks, joins and
// the slots of a comma-separated record.
int CRwtReport::ComposeLine(const std::string& textIn, char* mainBuffer, char* secondBuffer) {
  const std::string& text = textIn;
  int col = 0;
  bool screen = output_ == kOutputScreen;
  int tabs = std::max(tpl_.options[kOptTabs].value, 1);
  // Counts bytes that print nothing, such as printer codes and attribute marks. Rules, centring
  // and right alignment add it to the width, or they would end short of the margin.
  zeroWidth_ = 0;
  bool anyWritten = false;
  auto put = [&](int c, char ch) {
    if (c >= 0 && c < kLineWidth) mainBuffer[c] = ch;
  };
  size_t i = 0;
  // Composes text[from, to) into its own buffer, for centring.
  auto composeInner = [&](const std::string& inner) {
    // The inner text gets buffers of its own, so it can be measured before it is placed. Its bytes
    // without width are added to those of the whole line.
    std::vector<char> m(kLineBuffer, ' '), s(kLineBuffer, ' ');
    m[kLineWidth] = s[kLineWidth] = 0;
    int savedZero = zeroWidth_;
    ComposeLine(inner, m.data(), s.data());
    int innerZero = zeroWidth_;
    zeroWidth_ = savedZero + innerZero;
    return trimRight(std::string(m.data(), kLineWidth));
  };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A semicolon ends the printed part of a template line.
    if (c == ';') break;
    if (c == '\t') {
      // Goes to the next stop, also from a stop itself: with stops every 8 columns, 3 goes to 8
      // and 8 to 16.
      col = (col / tabs + 1) * tabs;
      ++i;
      continue;
    }
    if (c == '~') {
      size_t j = i + 1;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      std::string name = text.substr(i + 1, j - i - 1);
      const RwtFieldSpec* f = name.empty() ? nullptr : tpl_.FindField(name);
      // A "~" that names no field is printed as it is.
      if (f == nullptr) {
        put(col++, '~');
        ++i;
        anyWritten = true;
        continue;
      }
      int ovLen = 0;
      std::string overflow;
      bool numeric = false;
      std::string v = trimRight(evaluateField(*f, &ovLen, &overflow, &numeric));
      if (stop_) return 0;
      // An empty value writes nothing and does not touch what was remembered for repeats.
      if (!v.empty() || numeric) {
        bool show = true;
        // False when the line is about to open a new page, because the count is then negative or
        // beyond the body.
        bool withinBody = lineOnPage_ >= 0 && lineOnPage_ <= lastBodyLine_;
        if (rememberBand_ != currentBand_ && !rememberBeyondBody_ && rememberBand_ >= 0) {
          std::fill(rememberBuf_.begin(), rememberBuf_.end(), ' ');
          rememberBand_ = currentBand_;
        }
        // Hides a value equal to the one last printed at this column in the same band. A line that
        // opens a page shows it again, so a page does not begin with gaps.
        if (f->suppress) {
          bool same = col + v.size() <= kLineWidth && std::memcmp(rememberBuf_.data() + col, v.data(), v.size()) == 0;
          if (withinBody && same && rememberBand_ == currentBand_) {
            show = false;
          } else if (mainBuffer[0] != ':') {
            for (size_t k = 0; k < v.size() && col + static_cast<int>(k) < kLineWidth; ++k) rememberBuf_[col + k] = v[k];
            rememberBand_ = currentBand_;
            rememberBeyondBody_ = !withinBody;
          }
        }
        if (show) {
          for (size_t k = 0; k < v.size(); ++k) put(col + static_cast<int>(k), v[k]);
          anyWritten = true;
          // Notes where the value stands for its numbered place in the record; sdfRecord cuts it
          // out from there.
          if (sdf_ && f->column >= 1 && f->column <= 99 && col < kLineWidth) {
            slots_[f->column] = {col, std::min(static_cast<int>(v.size()), kLineWidth - col), numeric ? 'N' : 'C'};
            highestSlot_ = std::max(highestSlot_, f->column);
          }
        }
        if (!overflow.empty()) {
          // The wrapped rest starts at the same column of the second line.
          for (size_t k = 0; k < overflow.size() && col + static_cast<int>(k) < kLineWidth; ++k)
            secondBuffer[col + k] = overflow[k];
          secondPending_ = true;
        }
      }
      // Goes on by the length of the field's name in the template, not of its value: "~AMT" takes
      // 4 columns even when the value has 10. Text that follows in the template can therefore
      // overwrite the end of a long value, while blanks leave it alone.
      col += static_cast<int>(j - i);
      i = j;
      continue;
    }
    if (c == '\\') {
      size_t j = i + 1;
      if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
        while (j < text.size() && text[j] == '\\' + 0) ++j;
        // "\27\69": each code a byte, written only off the screen.
        size_t k = i;
        while (k < text.size() && text[k] == '\\' && k + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[k + 1]))) {
          ++k;
          int v = 0, n = 0;
          // A code has at most three digits, so "\0271" is the byte 27 and then the text "1".
          while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])) && n < 3) {
            v = v * 10 + (text[k++] - '0');
            ++n;
          }
          if (!screen) {
            put(col++, v == 0 ? kZeroPlaceholder : static_cast<char>(v));
            ++zeroWidth_;
            anyWritten = true;
          }
        }
        i = k;
        continue;
      }
      std::string found;
      for (const char* name : kSystemNames)
        if (text.compare(j, std::strlen(name), name) == 0) {
          found = name;
          break;
        }
      if (found.empty()) {
        put(col++, '\\');
        ++i;
        anyWritten = true;
        continue;
      }
      i = j + found.size();
      // Rules run from the current column to the right margin, "-" for the single and "=" for the
      // double one.
      if (found == "LINE" || found == "DLINE") {
        char fill = found == "LINE" ? '-' : '=';
        for (int k = col; k < width_ + zeroWidth_ && k < kLineWidth; ++k) put(k, fill);
        col = width_ + zeroWidth_;
        anyWritten = true;
        continue;
      }
      if (found == "FEED") {
        size_t rest = i;
        while (rest < text.size() && text[rest] == ' ') ++rest;
        // With nothing behind it, the command lets this line print and then ends the page (2).
        // Otherwise the text so far is printed and the rest opens a new page (1), still at its own
        // columns.
        if (rest >= text.size() || text[rest] == ';') {
          breakRequest_ = 2;
        } else {
          // Print what is composed, go on on a new page.
          printComposed();
          std::fill(mainBuffer, mainBuffer + kLineWidth, ' ');
          std::fill(secondBuffer, secondBuffer + kLineWidth, ' ');
          breakRequest_ = 1;
        }
        continue;
      }
      bool known = false;
      std::string v = systemField(found, &known);
      for (size_t k = 0; k < v.size(); ++k) put(col + static_cast<int>(k), v[k]);
      col += static_cast<int>(v.size());
      anyWritten = true;
      continue;
    }
    if (c == '^') {
      size_t end = text.find('^', i + 1);
      if (end == std::string::npos) end = text.size();
      std::string inner = composeInner(text.substr(i + 1, end - i - 1));
      // Marks above and below letters take no room, so they are left out of the width to be
      // centred.
      int display = 0;
      for (unsigned char ch : inner)
        if (!isThaiMark(ch)) ++display;
      if (sdf_) {
        std::string t = trimBoth(inner);
        for (size_t k = 0; k < t.size(); ++k) put(col + static_cast<int>(k), t[k]);
        col += static_cast<int>(t.size());
      } else {
        // Shares the free room equally: width 80, a text of 20 and column 0 start it at 30. A text
        // too long for the room starts at the current column.
        int at = col + (width_ + zeroWidth_ - display - col) / 2;
        if (at < col) at = col;
        for (size_t k = 0; k < inner.size(); ++k)
          if (inner[k] != ' ') put(at + static_cast<int>(k), inner[k]);
        col = at + static_cast<int>(inner.size());
      }
      anyWritten = true;
      i = end + 1;
      continue;
    }
    // Sets everything up to the semicolon against the right margin. Centring signs inside it
    // become blanks, since a text cannot be both.
    if (c == '`') {
      size_t end = text.find(';', i + 1);
      if (end == std::string::npos) end = text.size();
      std::string raw = text.substr(i + 1, end - i - 1);
      for (char& ch : raw)
        if (ch == '^' || ch == '`') ch = ' ';
      std::string inner = composeInner(raw);
      // With width 80 and a text of 12 bytes it begins at 68.
      int at = width_ + zeroWidth_ - static_cast<int>(inner.size());
      if (at < col) at = col;
      for (size_t k = 0; k < inner.size(); ++k)
        if (inner[k] != ' ') put(at + static_cast<int>(k), inner[k]);
      col = at + static_cast<int>(inner.size());
      anyWritten = true;
      i = end;
      continue;
    }
    if (c == '{' && i + 2 < text.size() && text[i + 2] == '}') {
      // A sign in braces joins template lines into one printed line. At the end of a line it holds
      // the line end back; at the start of the next, the same sign continues there.
      char join = text[i + 1];
      size_t after = i + 3;
      bool atEnd = after >= text.size() || text[after] == ';' ||
                   text.find_first_not_of(' ', after) == std::string::npos;
      if (atEnd) {
        joinChar_ = join;
        // 1 means this line is to wait after printing. 2 means a line is waiting now, and 3 that
        // one is waiting while this line wants to wait too.
        contState_ = contState_ == 2 ? 3 : 1;
        i = text.size();
        break;
      }
      if (join == joinChar_ && contState_ == 2) contState_ = 0, joinContinues_ = true;
      // The three characters of the mark keep their columns, so the template's layout still shows
      // where the text will stand.
      col += 3;
      i = after;
      continue;
    }
    if (c == '[' && i + 1 < text.size() && text[i + 1] == '_') {
      // Text between "[_" and "_]" is a note in the template; it is skipped and takes no column.
      size_t end = text.find("_]", i + 2);
      i = end == std::string::npos ? text.size() : end + 2;
      continue;
    }
    if (c == '$' && i + 1 < text.size() && std::strchr("BEI_", text[i + 1])) {
      // The mark stays in the line as two bytes, which writeLine turns into printer codes. It
      // moves the column on but counts as having no width.
      if (!sdf_) {
        put(col, '$');
        put(col + 1, text[i + 1]);
        zeroWidth_ += 2;
      }
      col += 2;
      i += 2;
      anyWritten = true;
      continue;
    }
    if (c == 0xA0) {
      // The hard blank is set only on an empty place, so it does not wipe out a longer value that
      // reaches here.
      if (col < kLineWidth && mainBuffer[col] == ' ') mainBuffer[col] = static_cast<char>(0xA0);
      ++col;
      ++i;
      continue;
    }
    // A blank moves on without writing. A value wider than its name in the template can so run on
    // over the blanks behind it.
    if (c == ' ' || c < 32) {
      ++col;
      ++i;
      continue;
    }
    // A "}" before anything has been printed cancels the line: "~NOTE}" with an empty NOTE puts
    // ":" in the first column, and printComposed then prints nothing.
    if (!anyWritten && c == '}') {
      mainBuffer[0] = ':';
      return 0;
    }
    put(col++, static_cast<char>(c));
    anyWritten = true;
    ++i;
  }
  if (checkCancel()) {
    closePage();
    return kRwtCancelled;
  }
  return 0;
}

// Turns the composed line into one comma-separated record: first the fixed text of the line, then
// the numbered slots in order. A fixed text "Total" with 12.50 in slot 1 and AB in slot 3 gives
// "Total",12.50,"","AB".
void CRwtReport::sdfRecord() {
  std::string line(mainBuf_.data(), kLineWidth);
  std::string record;
  // Without numbered fields the whole line is one quoted text. Quotes inside it are doubled, so 5"
  // pipe becomes "5"" pipe".
  if (highestSlot_ == 0) {
    std::string t = trimBoth(line);
    if (t.empty() || t[0] == ':') record = t;
    else {
      record = "\"";
      for (char ch : t) {
        if (ch == '"') record += '"';
        record += ch;
      }
      record += "\"";
    }
  } else {
    std::vector<std::string> values(static_cast<size_t>(highestSlot_) + 1);
    for (int s = 1; s <= highestSlot_; ++s) {
      const Slot& sl = slots_[s];
      if (sl.len <= 0) continue;
      values[s] = line.substr(static_cast<size_t>(sl.pos), static_cast<size_t>(sl.len));
      // Each value is blanked out once taken, so that only the fixed text of the line remains.
      std::fill(line.begin() + sl.pos, line.begin() + sl.pos + sl.len, ' ');
    }
    std::string literal;
    bool blank = false;
    // Runs of blanks shrink to one, because the gaps are only layout and the places of values just
    // removed.
    for (char ch : trimBoth(line)) {
      if (ch == ' ') {
        if (!blank) literal += ' ';
        blank = true;
      } else {
        literal += ch;
        blank = false;
      }
    }
    auto quote = [](const std::string& s) {
      std::string q = "\"";
      for (char ch : s) {
        if (ch == '"') q += '"';
        q += ch;
      }
      return q + "\"";
    };
    // A continued line brings no fixed text. Its record begins with the comma that joins it to the
    // part already written.
    if (!joinContinues_) record = quote(literal);
    for (int s = 1; s <= highestSlot_; ++s) {
      const Slot& sl = slots_[s];
      record += ",";
      if (sl.len <= 0) {
        record += "\"\"";
        continue;
      }
      // Numbers go without quotes and without leading blanks; texts are trimmed and quoted.
      if (sl.type == 'N' || sl.type == 'D') {
        std::string v = values[s];
        size_t k = v.find_first_not_of(' ');
        record += k == std::string::npos ? "" : v.substr(k);
      } else {
        record += quote(trimBoth(values[s]));
      }
    }
  }
  std::fill(mainBuf_.begin(), mainBuf_.begin() + kLineWidth, ' ');
  std::memcpy(mainBuf_.data(), record.data(), std::min<size_t>(record.size(), kLineWidth));
  // The full record is kept apart, because quotes and commas can make it longer than the line
  // buffer.
  sdfLine_ = record;
  // Slots are emptied for the next line, or its missing fields would repeat old places.
  for (auto& sl : slots_) sl = Slot{};
  highestSlot_ = 0;
}

int CRwtReport::printComposed() {
  // A line cancelled while it was composed also drops its page break and its join.
  if (mainBuf_[0] == ':') {
    breakRequest_ = 0;
    joinContinues_ = false;
    return 0;
  }
  // A line was waiting, but this one does not continue it, so it gets its line end now. If this
  // line wants to wait itself (3), it starts over as a first part (1).
  if ((contState_ == 2 || contState_ == 3) && !joinContinues_) {
    int keep = contState_;
    contState_ = 0;
    endLine();
    if (keep == 3) contState_ = 1;
  }
  bool sdfLine = false;
  if (sdf_) {
    sdfRecord();
    sdfLine = true;
  }
  if (lineOnPage_ < 0 || lineOnPage_ > lastBodyLine_ || breakRequest_ == 1) {
    // A continued line stays on the page of its first part, even when that page is full.
    if (!(joinContinues_ && lineOnPage_ >= 0)) {
      // Headers and footers compose in the same buffers: keep this line.
      std::vector<char> keepMain = mainBuf_, keepSecond = secondBuf_;
      bool keepPending = secondPending_, keepBottom = bottomApplies_;
      int keepBand = currentBand_;
      std::string keepSdf = sdfLine_;
      NewPage(currentBand_);
      sdfLine_ = std::move(keepSdf);
      // Copied back into the same storage: a composition may hold it.
      std::copy(keepMain.begin(), keepMain.end(), mainBuf_.begin());
      std::copy(keepSecond.begin(), keepSecond.end(), secondBuf_.begin());
      secondPending_ = keepPending;
      bottomApplies_ = keepBottom;
      currentBand_ = keepBand;
    }
    // NewPage stops the run once the last wanted page is done, and this line must then not be
    // printed.
    if (stop_) return cancelled_ ? kRwtCancelled : 0;
  }
  printedAnything_ = true;
  if (sdfLine) {
    if (pageInRange_) {
      writeRaw(sdfLine_.data(), sdfLine_.size());
      endLine();
    }
  } else {
    writeLine(mainBuf_.data(), false);
    // The wrapped rest follows its line directly, so the two are not parted by a page break.
    if (secondPending_ && !stop_) writeLine(secondBuf_.data(), true);
  }
  joinContinues_ = false;
  // The break asked for at the end of this line is carried out now that the line is on the page.
  if (breakRequest_ == 2) {
    breakRequest_ = 0;
    int fap = tpl_.options[kOptFeedAfterPrint].value;
    (void)fap;
    EndPage();
  }
  char counter[32];
  std::snprintf(counter, sizeof counter, "%d/%d", copy_, copies_);
  ReportDialogs().WaitCounters(counter, page_, lineCounter_);
  if (tpl_.options[kOptDebug].value == 1 && pageInRange_) {
    if (!ReportDialogs().Debug(trimRight(std::string(mainBuf_.data(), kLineWidth)),
                               trimRight(std::string(secondBuf_.data(), kLineWidth)))) {
      stop_ = true;
      return -1;
    }
  }
  if (writeError_) return kRwtOutputFailed;
  return 0;
}

// Sends one buffer to the output, or just counts it on a page outside the wanted range. It handles
// joined lines, the bottom text, attribute codes and the left margin, and ends the line unless it
// is to wait.
int CRwtReport::writeLine(const char* buffer, bool second) {
  (void)second;
  std::string line(buffer, std::strlen(buffer) > kLineWidth ? kLineWidth : std::strlen(buffer));
  line = trimRight(line);
  // The counters and the waiting state move exactly as on a printed page, so page breaks fall in
  // the same places.
  if (!pageInRange_) {
    if (contState_ == 1 || contState_ == 3) {
      contState_ = 2;
      printedColumn_ = static_cast<int>(line.size());
      return 0;
    }
    contState_ = 0;
    lineCounter_++;
    lineOnPage_++;
    printedColumn_ = 0;
    return 0;
  }
  // Only possible now, because the length was taken by looking for the terminating zero.
  for (char& ch : line)
    if (ch == kZeroPlaceholder) ch = 0;
  // The bottom text under the line's blanks.
  if (bottomApplies_ && !bottomText_.empty()) {
    // The bottom text shows wherever the line has a blank. A line that will be continued does not
    // take its tail, which would cover the columns of the next part.
    for (size_t k = 0; k < line.size() && k < bottomText_.size(); ++k)
      if (line[k] == ' ' || static_cast<unsigned char>(line[k]) == 0xA0) line[k] = bottomText_[k];
    // Where the line has ended, the bottom text goes on.
    if (contState_ != 1 && contState_ != 3 && bottomText_.size() > line.size()) line += bottomText_.substr(line.size());
  }
  // Joined parts share one set of columns, and what is already out is not sent again: after a
  // first part of 10 columns only the text from column 10 on is written.
  std::string piece = static_cast<int>(line.size()) > printedColumn_ ? line.substr(static_cast<size_t>(printedColumn_)) : "";
  int newColumn = std::max(printedColumn_, static_cast<int>(line.size()));
  // Outside the screen the marks become printer codes. The same mark switches on and off in turn,
  // so the first "$B" starts bold and the next ends it, even on a later line.
  if (output_ != kOutputScreen && tpl_.options[kOptAttribute].value == 1) {
    static const struct { char letter; const char* on; const char* off; } codes[] = {
        {'B', "\x1B" "E", "\x1B" "F"}, {'E', "\x1BW\x01", "\x1BW\x00"}, {'I', "\x1B" "4", "\x1B" "5"},
        {'_', "\x1B-\x01", "\x1B-\x00"}};
    std::string withCodes;
    for (size_t k = 0; k < piece.size(); ++k) {
      if (piece[k] == '$' && k + 1 < piece.size()) {
        bool done = false;
        for (const auto& cd : codes)
          if (cd.letter == piece[k + 1]) {
            int& st = attrState_[static_cast<unsigned char>(cd.letter) & 127];
            const char* code = st ? cd.off : cd.on;
            // The length is given by hand because two of the off codes end in a zero byte, where a
            // text copy would stop.
            size_t n = (cd.letter == 'E' || cd.letter == '_') ? 3 : 2;
            withCodes.append(code, n);
            st = !st;
            ++k;
            done = true;
            break;
          }
        if (done) continue;
      }
      withCodes += piece[k];
    }
    piece = withCodes;
  }
  // The margin belongs to the beginning of a printed line; a joined part goes on without it.
  if (printedColumn_ == 0 && leftMargin_ > 0 && !sdf_) writeRaw(std::string(static_cast<size_t>(leftMargin_), ' ').data(), static_cast<size_t>(leftMargin_));
  if (contState_ == 1 || contState_ == 3) {
    if (!piece.empty() && piece.back() == '{') piece.pop_back();
    writeRaw(piece.data(), piece.size());
    contState_ = 2;
    printedColumn_ = newColumn;
    return 0;
  }
  // The bytes go out before endLine, which resets the printed column for the next line.
  writeRaw(piece.data(), piece.size());
  if (output_ == kOutputFile && !piece.empty()) ReportDialogs().WaitPiece(piece);
  contState_ = 0;
  endLine();
  return 0;
}

// One empty line of the page's frame (margin or padding). writeLine ends
// the line itself; a line that waits to be joined keeps waiting.
void CRwtReport::blankLine() {
  // The waiting state is hidden during the call; otherwise writeLine would take the empty line for
  // the waiting one and hold back its line end.
  const int waiting = contState_;
  if (waiting == 1 || waiting == 3) contState_ = 0;
  writeLine("", false);
  if (waiting == 1 || waiting == 3) contState_ = waiting;
}

// The counters rise on pages that are not printed too; only the line end itself depends on the
// page being wanted.
int CRwtReport::endLine() {
  if (pageInRange_) {
    if (bottomApplies_ && static_cast<int>(bottomText_.size()) > printedColumn_ && false) {
    }
    writeRaw("\r\n", 2);
  }
  ++lineCounter_;
  ++lineOnPage_;
  printedColumn_ = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Start-up.

void InstallReportWriterHooks() {
  // Opening a company sets the decimals, makes its data folder the work folder for temporary files
  // and names the folders templates can refer to. Templates loaded afterwards use these values.
  SetCompanyOpenedHook([](const CompanyValues& c, const char* dataFolder, const char* secureFolder) {
    SetQtyDecimals(c.quantityDecimals);
    SetFactorDecimals(c.factorDecimals);
    SetPriceDecimals(c.priceDecimals);
    SetReportWorkFolder(dataFolder);
    SetReportPathVariables(dataFolder ? dataFolder : "", secureFolder ? secureFolder : "");
  });
  // Login only queries the printer: its code, page length and mode are known, but no settings are
  // applied and no printer program starts. StartPrinterJob makes the full selection when the first
  // job needs it.
  SetUserLoggedInHook([](const char*, const char* outputName, const char* printerCode) {
    if (outputName && trimBoth(outputName).size() > 0) SetOutputFileOverride(outputName);
    OpenUserPrinter(printerCode, true);
  });
  // The report-or-sample-form command: templates loaded from now on.
  SetSampleFormHook([](bool sample) { SetSampleMode(sample ? 1 : 0); });
}
