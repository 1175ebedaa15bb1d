#include "report/userreports.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/qvdata.h"
#include "data/recordlock.h"
#include "data/writescope.h"
#include "forms/datafiles.h"
#include "forms/sharedcallbacks.h"
#include "forms/templatedoors.h"
#include "qvtable_isrep.h"
#include "qvtable_isreport.h"
#include "qvtable_scacclv.h"
#include "report/rwtreport.h"

namespace {

// The rights module of the user reports: their records carry the code as
// sub-key. Other modules' sub-keys (document prefixes, books) are left be.
const char* const kUserReportModule = QV_CP874("ร/ง91");

struct EditState {
  CQVData* db = nullptr;
  std::string code;  // remembered, blank-padded; empty when adding
  DATA4* locked = nullptr;
};
EditState g_edit;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

CQVData& EditDb() { return g_edit.db != nullptr ? *g_edit.db : qv; }

// A rename that never replaces an existing file. 0, or errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a link cannot replace either.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) {
    const int e = errno;
    unlink(to.c_str());
    return e;
  }
  return 0;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Files renamed by a change, put back in reverse order unless kept.
class FileMoves {
 public:
  ~FileMoves() {
    if (!keep_) putBack();
  }
  // Moves from to to when from exists: 0, or the system's error.
  int move(const std::string& from, const std::string& to) {
    if (!Exists(from)) return 0;
    const int e = RenameNoReplace(from, to);
    if (e == 0) done_.emplace_back(from, to);
    return e;
  }
  void putBack() {
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) RenameNoReplace(it->second, it->first);
    done_.clear();
  }
  void keep() { keep_ = true; }

 private:
  std::vector<std::pair<std::string, std::string>> done_;
  bool keep_ = false;
};

// What a command is doing to the report files, in a journal file of the
// data folder that the command holds locked until its records are written
// or its files put back. A program killed in between leaves the journal
// unheld; the next command reads it and puts the files where the records
// say they belong, so that files and records are both as before the command
// or both as after it. Lines: "R <old> <new>" a rename, "A <code>" an add,
// "D <code>" a delete.
constexpr const char* kJournalPrefix = "RWJ_";

int LockJournal(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &fl);
}

class FileJournal {
 public:
  // False when the journal cannot be written: the command changes nothing.
  bool Open(const std::string& line) {
    path_ = std::string(is_path) + "/" + kJournalPrefix + "XXXXXX";
    fd_ = mkstemp(path_.data());
    if (fd_ < 0) return false;
    const std::string text = line + "\n";
    if (LockJournal(fd_) != 0 || write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        fsync(fd_) != 0) {
      Close();
      return false;
    }
    return true;
  }
  ~FileJournal() { Close(); }
  void Close() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

bool HasReportRecord(DATA4* reports, const std::string& code);

// Puts the files of one dead command in order; true when done.
bool RecoverJournal(DATA4* reports, const std::string& line) {
  char kind = 0;
  char a[64] = {}, b[64] = {};
  const int n = std::sscanf(line.c_str(), "%c %63s %63s", &kind, a, b);
  if (n < 2 || UserReportCodeFault(a) != 0) return false;
  const std::string first = a;
  if (kind == 'R') {
    if (n < 3 || UserReportCodeFault(b) != 0) return false;
    // The records went through under the new code: the files follow them.
    const bool after = HasReportRecord(reports, b) && !HasReportRecord(reports, first);
    for (const char* ext : {".RWT", ".RWX"}) {
      const std::string from = UserReportFilePath(after ? first.c_str() : b, ext);
      const std::string to = UserReportFilePath(after ? b : first.c_str(), ext);
      if (Exists(from) && !Exists(to)) RenameNoReplace(from, to);
    }
    return true;
  }
  const std::string path = UserReportFilePath(first.c_str());
  const bool held = HasReportRecord(reports, first);
  if (kind == 'A') {
    if (!held) {
      unlink(path.c_str());
      if (Exists(path + "~")) RenameNoReplace(path + "~", path);
    } else if (Exists(path + "~")) {
      unlink((path + "~").c_str());
    }
    return true;
  }
  if (kind == 'D') {
    for (const char* ext : {".RWT", ".RWX"}) {
      const std::string file = UserReportFilePath(first.c_str(), ext);
      if (held && Exists(file + "~") && !Exists(file)) RenameNoReplace(file + "~", file);
      if (!held && Exists(file + "~")) unlink((file + "~").c_str());
    }
    return true;
  }
  return false;
}

// Ends every maintenance command: v_fname's lock goes and no edit is left
// remembered, on every way out.
struct CommandEnd {
  explicit CommandEnd(CQVData& db, const char* code) { SetUserReportEditCode(&db, code); }
  ~CommandEnd() { SetUserReportEditCode(nullptr, ""); }
};

// The rights records of a user report, by record number.
std::vector<long> RightsRecords(DATA4* rights, const std::string& code) {
  std::vector<long> records;
  FIELD4* module = d4field(rights, "FILENAME");
  FIELD4* sub = d4field(rights, "SUBMOD");
  const std::string key = PadText(code, kUserReportCodeWidth);
  TAG4* saved = d4tagSelected(rights);
  d4tagSelect(rights, nullptr);
  for (int rc = d4top(rights); rc == 0 && !d4eof(rights); rc = d4skip(rights, 1)) {
    if (d4deleted(rights)) continue;
    if (FieldTrimmed(module) == kUserReportModule && std::string(f4ptr(sub), kUserReportCodeWidth) == key)
      records.push_back(d4recNo(rights));
  }
  d4tagSelect(rights, saved);
  return records;
}

bool SeekCode(DATA4* d, const char* tag, const std::string& code) {
  d4tagSelect(d, d4tag(d, tag));
  return d4seek(d, PadText(code, kUserReportCodeWidth).c_str()) == 0;
}

bool HasReportRecord(DATA4* reports, const std::string& code) { return SeekCode(reports, "ISREP1", code); }

// Source record values copied into a new user report.
struct Source {
  std::string repid, param, path;
};

// The source report: a standard one in ISREPORT, else a user report.
// 0 with the source's values, else the message that says why nothing can
// be made from it: kMsgNoSourceReport when neither table lists it,
// kMsgNoSourceTemplate when its template has no name a file can have.
int FindSource(CQVData& db, const std::string& name, Source* out) {
  DATA4* standard = UseISREPORT(db);
  DATA4* user = UseISREP(db);
  DATA4* d = nullptr;
  bool dataFolder = false;
  if (standard != nullptr && SeekCode(standard, "ISREPORT1", name)) {
    d = standard;
    dataFolder = f4true(d4field(d, "ISMODIFY")) != 0;
  } else if (user != nullptr && SeekCode(user, "ISREP1", name)) {
    d = user;
    dataFolder = true;
  }
  if (d == nullptr) return kMsgNoSourceReport;
  out->repid = f4str(d4field(d, "REPID"));
  out->param = f4str(d4field(d, "PARAM"));
  char path[kPathSize];
  const std::string id = TrimmedRight(out->repid);
  // A register report's template, made in the data folder, is named by its
  // report identifier.
  if (!dataFolder && Upper(id).rfind("ISVAT", 0) == 0) {
    out->path = UserReportFilePath(id.c_str());
    return out->path.empty() ? kMsgNoSourceTemplate : 0;
  }
  if (dataFolder && UserReportCodeFault(name.c_str()) != 0) return kMsgNoSourceTemplate;
  MakeTemplatePath(path, name.c_str(), dataFolder ? 1 : 0);
  out->path = path;
  return 0;
}

}  // namespace

int MakeTemplatePath(char* out, const char* name, int user) {
  char file[kPathSize];
  MakeFileName(file, sizeof file, nullptr, name, "RWT");
  if (user) {
    std::snprintf(out, kPathSize, "%s", MakePath(is_path, file));
    return static_cast<int>(std::strlen(out));
  }
  std::snprintf(out, kPathSize, "%s", MakeLanguagePath(file));
  return 0;
}

int UserReportCodeFault(const char* code) {
  const std::string text = TrimmedRightText(code);
  if (text.empty()) return 2642;
  bool blank = false;
  for (char c : text) {
    if (c == ' ') {
      blank = true;
      continue;
    }
    if (blank) return kMsgReportCodeInnerBlank;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return kMsgReportCodeCharacter;
  }
  return 0;
}

std::string UserReportFilePath(const char* code, const char* ext) {
  if (UserReportCodeFault(code) != 0) return {};
  return MakePath(is_path, (TrimmedRightText(code) + ext).c_str());
}

void ReleaseUserReportLock() {
  if (g_edit.locked != nullptr) d4unlock(g_edit.locked);
  g_edit.locked = nullptr;
}

bool UserReportLockHeld() { return g_edit.locked != nullptr; }

void SetUserReportEditCode(CQVData* db, const char* code) {
  ReleaseUserReportLock();
  g_edit.db = db;
  const std::string trimmed = TrimmedRightText(code);
  g_edit.code = trimmed.empty() ? std::string() : PadText(trimmed, kUserReportCodeWidth);
}

int v_fname(CallbackCall& call) {
  if (call.text == nullptr) return 0;
  ReleaseUserReportLock();
  const std::string code = PadText(TrimmedRight(*call.text), kUserReportCodeWidth);
  const bool editing = !g_edit.code.empty();
  const bool same = editing && code == g_edit.code;
  CQVData& db = EditDb();
  // The characters first: the duplicate test takes a blank code for a
  // duplicate without a word.
  if (const int fault = UserReportCodeFault(code.c_str()); fault != 0) {
    ShowMessage(kMsgError, fault);
    return 0;
  }
  if (editing && !same && !ConfirmMessage(kMsgChangeReportCode)) return 0;
  if (!same) {
    DATA4* reports = UseISREP(db);
    if (reports == nullptr) return 0;
    if (CheckDuplicateKey(nullptr, code.c_str(), kUserReportCodeWidth, nullptr, d4tag(reports, "ISREP1"), nullptr, 0, 0))
      return 0;
  }
  if (!editing || same) return 1;
  // The save will move the report's rights to the new code.
  DATA4* rights = UseSCACCLV(db);
  if (rights == nullptr || LockTable(rights) != 0) {
    ShowMessage(kMsgError, 601, "SCACCLV");
    return 0;
  }
  g_edit.locked = rights;
  return 1;
}

const CallbackEntry* UserReportScreenCallbacks() {
  static const CallbackEntry kTable[] = {{"v_fname", &v_fname}, {nullptr, nullptr}};
  return kTable;
}

bool IsUserReportRow(const char* rowKey, bool hasChildren) {
  return rowKey != nullptr && !hasChildren && StartsWith(rowKey, kUserReportModule);
}

bool UserReportCommandEnabled(int command, const char* rowKey, bool hasChildren, bool mayMaintain) {
  if (!mayMaintain || rowKey == nullptr || rowKey[0] == '\0') return false;
  return IsUserReportRow(rowKey, hasChildren) || command == kCmdAddUserReport;
}

const char* UserReportMaintenanceKey() { return QV_CP874("ร/ง92"); }

int UserReportCopyRefusal(const char* rowKey) {
  if (rowKey == nullptr) return 0;
  // Of the tax reports only the sales for tax is an ordinary template report.
  // The VAT and withholding registers (those by invoice date too) print
  // through the register run, with its filter of the side and month, the
  // late entries' second run and the company's own forms chosen at print
  // time; a user report is run as an ordinary report of the functions its
  // source's report name finds, and the registers have none, so a copy
  // could never print.
  if (StartsWith(rowKey, QV_CP874("ร/ง6")))
    return StartsWith(rowKey, QV_CP874("ร/ง613")) ? 0 : kMsgNoCopyOfTaxReport;
  if (StartsWith(rowKey, QV_CP874("ร/ง59"))) return kMsgNoCopyOfStatement;
  return 0;
}

int AddUserReport(CQVData& db, const char* rowKey, const char* source, const UserReportDialog& dialog,
                  std::string* newCode, const char* screen) {
  if (const int refusal = UserReportCopyRefusal(rowKey); refusal != 0) {
    ShowMessage(kMsgError, refusal);
    return 0;
  }
  DATA4* reports = UseISREP(db);
  DATA4* standard = UseISREPORT(db);
  if (reports == nullptr) return 0;
  RecoverUserReportFiles(db);
  ISREP_FLD* f = GetFldISREP(db);
  const std::string sourceName = Upper(TrimmedRightText(source));
  std::string description;
  if (standard != nullptr && SeekCode(standard, "ISREPORT1", sourceName))
    description = f4str(d4field(standard, "DESC"));
  else if (SeekCode(reports, "ISREP1", sourceName))
    description = f4str(f->desc);

  CommandEnd end(db, "");
  d4go(reports, 0);
  d4blank(reports);
  f4assign(f->userid, sourceName.c_str());
  f4assign(f->desc, description.c_str());
  f4assign(f->stdscp, "Y");
  if (!dialog || !dialog(screen != nullptr ? screen : "ISREPAD.G", 6604)) return 0;
  const std::string from = Upper(FieldTrimmed(f->userid));
  const std::string code = FieldTrimmed(f->fname);
  description = f4str(f->desc);

  // Nothing is written before the source is known: the user is told why
  // no report was made.
  Source src;
  if (const int fault = FindSource(db, from, &src); fault != 0) {
    // The record holds 8 characters of the name: the whole one where it is
    // the one offered.
    const std::string named = sourceName.rfind(from, 0) == 0 ? sourceName : from;
    ShowMessage(kMsgError, fault, named.c_str());
    return 0;
  }
  const std::string target = UserReportFilePath(code.c_str());
  if (target.empty()) {
    ShowMessage(kMsgError, UserReportCodeFault(code.c_str()));
    return 0;
  }
  if (!Exists(src.path)) {
    ShowMessage(kMsgError, kMsgNoSourceTemplate, src.path.c_str());
    return 0;
  }

  // Under the append lock no other user can add the same code between the
  // check and the append.
  d4go(reports, 0);
  if (LockRecord(reports, 1) != 0) return 0;
  struct AppendLock {
    DATA4* d;
    ~AppendLock() { d4unlockAppend(d); }
  } appendLock{reports};
  if (CheckDuplicateKey(nullptr, PadText(code, kUserReportCodeWidth).c_str(), kUserReportCodeWidth, nullptr,
                        d4tag(reports, "ISREP1"), nullptr, 0, 0))
    return 0;

  // A file left under the code by a report deleted elsewhere is kept aside
  // until the report is made.
  FileJournal journal;
  if (!journal.Open("A " + code)) return 0;
  FileMoves aside;
  const std::string kept = target + "~";
  if (Exists(kept)) unlink(kept.c_str());
  if (aside.move(target, kept) != 0) return 0;
  if (CopyDataFileMsg(target.c_str(), src.path.c_str()) != 0) return 0;

  WriteScope save;
  d4blank(reports);
  f4assign(f->fname, code.c_str());
  f4assign(f->desc, description.c_str());
  f4assign(f->repid, src.repid.c_str());
  f4assign(f->param, src.param.c_str());
  f4assign(f->ismodify, "T");
  f4assign(f->stdscp, "Y");
  StampIsrepAuthUser(&db);
  save.Append(reports);
  if (save.Commit() != 0) {
    unlink(target.c_str());
    return 0;
  }
  aside.keep();
  if (Exists(kept)) unlink(kept.c_str());
  if (newCode != nullptr) *newCode = code;
  return 1;
}

int EditUserReport(CQVData& db, const char* code, const UserReportDialog& dialog, UserReportEdit* edit) {
  DATA4* reports = UseISREP(db);
  if (reports == nullptr || UserReportCodeFault(code) != 0) return 0;
  RecoverUserReportFiles(db);
  ISREP_FLD* f = GetFldISREP(db);
  const std::string oldCode = TrimmedRightText(code);
  if (!SeekCode(reports, "ISREP1", oldCode)) return 0;
  const long rec = d4recNo(reports);
  const std::string oldDesc = FieldTrimmed(f->desc);
  const std::string oldRepid = FieldTrimmed(f->repid);

  CommandEnd end(db, oldCode.c_str());
  if (!dialog || !dialog("ISREPED.G", 6605)) {
    d4go(reports, rec);
    return 0;
  }
  if (SaveUserReportRecord(db, rec, oldCode.c_str()) != 1) {
    d4go(reports, rec);
    return 0;
  }
  if (edit != nullptr) {
    edit->code = FieldTrimmed(f->fname);
    edit->description = FieldTrimmed(f->desc);
    edit->codeChanged = PadText(edit->code, kUserReportCodeWidth) != PadText(oldCode, kUserReportCodeWidth);
    edit->descriptionChanged = edit->description != oldDesc;
    edit->sourceChanged = FieldTrimmed(f->repid) != oldRepid;
  }
  return 1;
}

int SaveUserReportRecord(CQVData& db, long rec, const char* rememberedCode) {
  DATA4* reports = UseISREP(db);
  if (reports == nullptr || UserReportCodeFault(rememberedCode) != 0) return 0;
  ISREP_FLD* f = GetFldISREP(db);
  const std::string oldCode = TrimmedRightText(rememberedCode);
  const std::string newCode = FieldTrimmed(f->fname);
  const bool codeChanged = PadText(newCode, kUserReportCodeWidth) != PadText(oldCode, kUserReportCodeWidth);
  auto refuse = [] { return 0; };

  FileJournal journal;
  FileMoves moves;
  DATA4* rights = nullptr;
  std::vector<long> granted;
  if (codeChanged) {
    if (UserReportCodeFault(newCode.c_str()) != 0) return refuse();
    rights = UseSCACCLV(db);
    // v_fname took the lock; a caller without the screen takes it here.
    if (rights == nullptr || (!UserReportLockHeld() && LockTable(rights) != 0)) {
      ShowMessage(kMsgError, 601, "SCACCLV");
      return refuse();
    }
    if (!UserReportLockHeld()) g_edit.locked = rights;
    if (!journal.Open("R " + oldCode + " " + newCode)) {
      ShowMessage(kMsgError, kMsgRenameFailed, errno, errno, oldCode.c_str(), newCode.c_str());
      return refuse();
    }
    for (const char* ext : {".RWT", ".RWX"}) {
      const std::string from = UserReportFilePath(oldCode.c_str(), ext);
      const std::string to = UserReportFilePath(newCode.c_str(), ext);
      if (const int e = moves.move(from, to); e != 0) {
        ShowMessage(kMsgError, kMsgRenameFailed, e, e, from.c_str(), to.c_str());
        return refuse();
      }
    }
    granted = RightsRecords(rights, oldCode);
  }

  // The buffer still holds the dialog's values on the record.
  WriteScope save;
  StampIsrepAuthUser(&db);
  save.Write(reports, rec);
  for (long r : granted) {
    if (d4go(rights, r) != 0) {
      save.Fail();
      break;
    }
    f4assign(d4field(rights, "SUBMOD"), newCode.c_str());
    if (save.Write(rights, r) != 0) break;
  }
  if (save.Commit() != 0) return refuse();
  moves.keep();
  return 1;
}

int EditUserReportScript(const char* code, CRwtReport* report, void* returnWindow) {
  const std::string path = UserReportFilePath(code);
  if (path.empty()) return 0;
  if (!Exists(path)) {
    ShowMessage(kMsgError, kMsgNoReportScript, path.c_str());
    return 0;
  }
  return EditReportTemplate(report, path.c_str(), returnWindow, kCmdPrintUserReport);
}

int DeleteUserReport(CQVData& db, const char* code, const char* caption, bool* anyLeft) {
  DATA4* reports = UseISREP(db);
  DATA4* rights = UseSCACCLV(db);
  if (reports == nullptr || rights == nullptr || UserReportCodeFault(code) != 0) return 0;
  RecoverUserReportFiles(db);
  if (!ConfirmMessageF(kMsgDeleteUserReport, caption ? caption : "")) return 0;
  const std::string name = TrimmedRightText(code);

  // The files go aside first, so that a failed save can bring them back.
  FileJournal journal;
  if (!journal.Open("D " + name)) {
    ShowLibMessage(kMsgError, kMsgDeleteReportFailed, std::strerror(errno));
    return 0;
  }
  FileMoves aside;
  std::vector<std::string> kept;
  for (const char* ext : {".RWT", ".RWX"}) {
    const std::string path = UserReportFilePath(name.c_str(), ext);
    kept.push_back(path + "~");
    if (Exists(kept.back())) unlink(kept.back().c_str());
    if (const int e = aside.move(path, kept.back()); e != 0) {
      ShowLibMessage(kMsgError, kMsgDeleteReportFailed, std::strerror(e));
      return 0;
    }
  }

  const std::vector<long> granted = RightsRecords(rights, name);
  WriteScope save;
  if (SeekCode(reports, "ISREP1", name)) save.Delete(reports);
  for (long r : granted) {
    if (d4go(rights, r) != 0) {
      save.Fail();
      break;
    }
    if (save.Delete(rights) != 0) break;
  }
  if (save.Commit() != 0) return 0;
  aside.keep();
  for (const std::string& path : kept) unlink(path.c_str());
  if (anyLeft != nullptr) {
    d4tagSelect(reports, d4tag(reports, "ISREP2"));
    *anyLeft = d4top(reports) == 0 && !d4eof(reports);
  }
  return 1;
}

int RunUserReport(CRwtReport& report, const char* code) {
  const std::string path = UserReportFilePath(code);
  if (path.empty()) return -1;
  return report.RunTemplate(path.c_str(), 1, 0, true);
}

int RecoverUserReportFiles(CQVData& db) {
  DATA4* reports = UseISREP(db);
  if (reports == nullptr) return 0;
  TAG4* tag = d4tagSelected(reports);
  const long rec = d4recNo(reports);
  int recovered = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(is_path, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kJournalPrefix, 0) != 0) continue;
    const int fd = open(entry.path().c_str(), O_RDWR);
    if (fd < 0) continue;
    // A journal its command still holds is left alone.
    if (LockJournal(fd) == 0) {
      char text[256] = {};
      const ssize_t n = pread(fd, text, sizeof text - 1, 0);
      if (n > 0 && RecoverJournal(reports, std::string(text, static_cast<size_t>(n)))) ++recovered;
      if (n >= 0) unlink(entry.path().c_str());
    }
    close(fd);
  }
  d4tagSelect(reports, tag);
  if (rec > 0) d4go(reports, rec);
  return recovered;
}
