// Making a company's folder and filling it.
#include "setup/companycreate.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/archive.h"
#include "data/qvdata.h"
#include "data/tablereplace.h"
#include "engine/file4.h"
#include "engine/xbase.h"

namespace {

// The hook is a local static, built on first use, so an installer running during static
// initialisation still finds it constructed. The setter and CreateCompanyFolder share this one
// object through the reference.
CompanyRestoreHook& RestoreHook() {
  static CompanyRestoreHook hook;
  return hook;
}

// Installing, testing and running a conversion all go through this lookup, so they agree on the
// slot. The enum values are menu commands and can't index the array directly; a new conversion
// needs its own case and a larger array, or it would share slot 2.
CompanyConversionHook& ConversionHook(CompanyConversion which) {
  static CompanyConversionHook hooks[3];
  switch (which) {
    case CompanyConversion::kVersion10: return hooks[0];
    case CompanyConversion::kDos40: return hooks[1];
    case CompanyConversion::kStructureUpgrade: break;
  }
  return hooks[2];
}

// Works on single bytes, so any byte of a multi-byte character is refused, and so is a blank
// inside the name.
bool AllowedCharacter(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return c == '\\' || c == '/' || c == '.' || c == '_' || c == ':' || c == '-';
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Full path with '/', no trailing separator (the root stays "/").
std::string FullPath(const std::string& path, const std::string& programFolder) {
  // Separators are unified first, so a typed "\data\x" counts as a full path. A drive form such as
  // "C:\x" does not begin with '/' and lands under programFolder.
  std::string p = xb::normalizeSeparators(path);
  if (p.empty() || p[0] != '/') p = Join(programFolder, p);
  // Collapse "//", "/./" and "/x/../".
  std::vector<std::string> parts;
  size_t i = 0;
  // The bound is inclusive so that the last part, which no '/' follows, is handled too.
  // "/a//b/../c" gives a, then b, drops b again, then c: "/a/c".
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root has nothing to drop and is ignored, so the path can't climb above "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The last part cut to 8 characters and its extension to 3.
std::string CutLastPart(const std::string& full) {
  // Relies on FullPath's result, which has at least one '/'. For the root the last part is empty
  // and "/" comes back unchanged.
  size_t slash = full.find_last_of('/');
  std::string head = full.substr(0, slash + 1), last = full.substr(slash + 1);
  size_t dot = last.find('.');
  // The first dot splits the name: "longcompany.data" becomes "longcomp.dat", and "north." loses
  // its dot. A name beginning with a dot has no base and is cut to 8 characters as a whole.
  if (dot != std::string::npos && dot > 0) {
    std::string base = last.substr(0, dot), ext = last.substr(dot + 1);
    if (base.size() > 8) base.resize(8);
    if (ext.size() > 3) ext.resize(3);
    last = ext.empty() ? base : base + "." + ext;
  } else if (last.size() > 8) {
    last.resize(8);
  }
  return head + last;
}

bool IsFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDictionaryFile(const std::string& name) { return xb::baseAlias(name) == "DBINF"; }

// The plain files of a folder (no sub-folders, nothing beginning with '.').
bool ListFiles(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st{};
    if (::stat(Join(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names->push_back(name);
  }
  ::closedir(dir);
  return true;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  return s.size() >= n && xb::equalsNoCase(std::string_view(s).substr(s.size() - n), suffix);
}

// Returns -1 when the engine does not start or the table does not open, so callers can tell that
// from an empty dictionary, which gives 0.
long DictionaryRecords(const std::string& programFolder) {
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) return -1;
  // Opening the table must not pull in its index file, and a missing table must not raise an
  // engine error message; the null result is enough here.
  cb.autoOpen = 0;
  cb.errOpen = 0;
  long count = -1;
  if (DATA4* d = d4open(&cb, xb::resolvePath(Join(programFolder, "DBINF.DBF")).c_str())) count = d4recCount(d);
  code4initUndo(&cb);
  return count;
}

// Copies one file, reading it while others are kept from writing it. 0 or errno.
int CopyOneFile(const std::string& from, const std::string& to) {
  xb::File src;
  if (int err = backup::OpenDenyWrite(&src, from); err != 0) return err;
  xb::File dst;
  if (int err = dst.create(to, true); err != 0) return err;
  std::vector<char> buf(1 << 16);
  uint64_t at = 0;
  for (;;) {
    size_t got = 0;
    // A read that yields nothing is either the end of the file or an error. The file size decides:
    // stopping short of it is an error.
    if (!src.readAt(at, buf.data(), buf.size(), &got) && got == 0) {
      if (at < static_cast<uint64_t>(src.size())) return EIO;
      break;
    }
    if (got == 0) break;
    if (!dst.writeAt(at, buf.data(), got)) return EIO;
    at += got;
    if (got < buf.size()) break;
  }
  // Catches a loop that ended early on a short read; without it a truncated copy would pass as
  // complete.
  if (at != static_cast<uint64_t>(src.size())) return EIO;
  // The data is flushed before success is reported, because CopyCompanyData replaces the target's
  // tables on the strength of this answer.
  return dst.sync() ? 0 : EIO;
}

void Log(CQVData* db, int msg, const std::string& a, const std::string& b) {
  if (db != nullptr) WriteCompanyLog(db, msg, a.c_str(), b.c_str());
}

}  // namespace

int CheckCompanyFolder(const std::string& typed, const std::string& programFolder, std::string* folder) {
  const std::string t = Trimmed(typed);
  if (t.empty()) return -1;
  // The typed text is checked before programFolder is joined to it, so the program's own path may
  // hold other characters. *folder is set only on success.
  for (unsigned char c : t)
    if (!AllowedCharacter(c)) return kMsgBadFolderName;
  *folder = CutLastPart(FullPath(t, programFolder));
  return 0;
}

// Only the first three characters count: "yesterday" passes, while "ye" and " yes" fail.
bool IsYesTyped(const std::string& text) {
  if (text.size() < 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != "YES"[i]) return false;
  }
  return true;
}

int CheckExistingFolder(const std::string& typed, const std::string& programFolder, std::string* full) {
  std::string t = Trimmed(typed.size() > 259 ? typed.substr(0, 259) : typed);
  *full = FullPath(t, programFolder);
  // A blank entry resolves to programFolder itself, which would normally exist, hence the separate
  // test. *full is set even on failure so that the message can show it.
  return !t.empty() && IsFolder(*full) ? 0 : kMsgFolderMissing;
}

std::string CompanyCodeOfFolder(const std::string& folder) {
  std::string f = xb::normalizeSeparators(folder);
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  std::string last = f.substr(f.find_last_of('/') + 1);
  for (char& c : last)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The dot and extension count towards the 8 characters: "/data/northern.co" gives "NORTHERN".
  // The root gives an empty code.
  if (last.size() > 8) last.resize(8);
  return last;
}

bool IsCompleteCompanyFolder(const std::string& folder, const std::string& programFolder) {
  std::vector<std::string> names;
  if (!ListFiles(folder, &names)) return false;
  long tables = 0;
  bool settings = false;
  for (const std::string& n : names) {
    if (!EndsWithNoCase(n, ".DBF")) continue;
    ++tables;
    if (xb::equalsNoCase(n, "ISINFO.DBF")) settings = true;
  }
  // Only the number of tables is compared, not their names, apart from ISINFO. An unreadable
  // dictionary gives -1 and the folder counts as incomplete.
  const long needed = DictionaryRecords(programFolder);
  return settings && needed >= 0 && tables >= needed;
}

std::string CompanyNameOfFolder(const std::string& folder) {
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) return {};
  cb.autoOpen = 0;
  cb.errOpen = 0;
  cb.readOnly = 1;
  std::string name;
  if (DATA4* d = d4open(&cb, xb::resolvePath(Join(folder, "ISINFO.DBF")).c_str())) {
    // An empty table has no current record to read, so the name stays empty.
    if (d4top(d) == 0 && d4numFields(d) > 0) {
      FIELD4* f = d4fieldJ(d, 1);
      // The field's bytes are not null-terminated, so the length must be given. They belong to the
      // engine's record buffer and are copied before code4initUndo releases it.
      name.assign(f4ptr(f), static_cast<size_t>(f4len(f)));
      while (!name.empty() && name.back() == ' ') name.pop_back();
    }
  }
  code4initUndo(&cb);
  return name;
}

int CopyCompanyData(const std::string& source, const std::string& target,
                    const std::function<void(const std::string& file)>& status, std::string* failedFile) {
  std::vector<std::string> names;
  if (!ListFiles(source, &names)) return kMsgCannotListSource;
  const std::string staging = tables::MakeStagingFolder(target);
  if (staging.empty()) {
    if (failedFile) *failedFile = target;
    return kMsgCopyFailed;
  }
  for (const std::string& name : names) {
    if (IsDictionaryFile(name)) continue;
    if (status) status(Join(target, name));
    // The first failure ends the copy. Up to here only the staging folder was written, so removing
    // it leaves the target's tables as they were.
    if (CopyOneFile(Join(source, name), Join(staging, name)) != 0) {
      tables::RemoveStagingFolder(staging);
      if (failedFile) *failedFile = Join(source, name);
      return kMsgCopyFailed;
    }
  }
  std::string inUse;
  const int rc = tables::ReplaceFolderTables(target, staging, &inUse);
  if (rc == 0) return 0;
  // Only the in-use answer removes the staging folder here and names a table. Any other failure
  // leaves it in place and reports the target folder.
  if (rc == tables::kReplaceInUse) tables::RemoveStagingFolder(staging);
  if (failedFile) *failedFile = rc == tables::kReplaceInUse ? Join(target, inUse) : target;
  return kMsgCopyFailed;
}

void SetCompanyRestoreHook(CompanyRestoreHook hook) { RestoreHook() = std::move(hook); }

bool CreateCompanyFolder(CQVData* log, const std::string& folder, const std::string& programFolder, bool replace,
                         CompanyCreationPrompts& prompts, std::string* finalFolder) {
  std::string typed = folder.size() > 260 ? folder.substr(0, 260) : folder;
  const std::string full = CutLastPart(FullPath(Trimmed(typed), programFolder));
  bool made = false;
  // mkdir makes only the last level. A missing parent therefore fails, is no folder either, and
  // ends with message 619.
  if (::mkdir(full.c_str(), 0777) == 0) {
    made = true;
  } else if (!IsFolder(full) || ::access(full.c_str(), R_OK | W_OK | X_OK) != 0) {
    prompts.Message(kMsgBadFolderName, full, "");
    return false;
  } else if (IsCompleteCompanyFolder(full, programFolder)) {
    if (!prompts.ConfirmExistingData(full, CompanyNameOfFolder(full), replace)) return false;
    // Without replace, a confirmed existing company is accepted as it stands and no source is
    // asked for. With replace, or when the folder holds no complete company, the filling below
    // goes on.
    if (!replace) {
      *finalFolder = full;
      return true;
    }
  }
  // Nothing made stays behind when the user gives up: an empty new folder
  // goes again.
  auto giveUp = [&] {
    // rmdir refuses a folder that is not empty, so files a failed restore left there stay. A
    // folder that existed before the call is never removed.
    if (made) ::rmdir(full.c_str());
    return false;
  };
  const int source = prompts.ChooseSource();
  if (source == 1) {
    const CompanyRestoreHook& restore = RestoreHook();
    if (!restore || !restore(Join(programFolder, kSampleArchive), full)) return giveUp();
    // A restore that reports success must still have produced a full set of tables before the
    // folder is offered as a company.
    if (!IsCompleteCompanyFolder(full, programFolder)) return giveUp();
  } else if (source == 2) {
    std::string from, name;
    if (!prompts.ChooseSourceCompany(&from, &name)) return giveUp();
    Log(log, kLogCompanyChosen, name, from);
    const std::string fromFull = FullPath(from, programFolder);
    // A company can't be copied onto itself. This ends without a message, after the choice was
    // logged but before a copy start is.
    if (fromFull == full) return giveUp();
    Log(log, kLogCopyStarted, fromFull, full);
    std::string failed;
    const int rc = CopyCompanyData(fromFull, full,
                                   [&](const std::string& file) { prompts.Status("Copying to " + file + " ..."); },
                                   &failed);
    if (rc != 0) {
      Log(log, kLogCopyFailed, "", "");
      // Message 624 names the file that failed; 622 concerns the source folder as a whole, so that
      // is shown instead.
      prompts.Message(rc, rc == kMsgCopyFailed ? failed : fromFull, "");
      return giveUp();
    }
    Log(log, kLogCopySucceeded, "", "");
    prompts.Message(kMsgCopyDone, fromFull, full);
  } else {
    return giveUp();
  }
  *finalFolder = full;
  return true;
}

void SetCompanyConversionHook(CompanyConversion which, CompanyConversionHook hook) {
  ConversionHook(which) = std::move(hook);
}

bool HasCompanyConversion(CompanyConversion which) { return static_cast<bool>(ConversionHook(which)); }

int RunCompanyConversion(CompanyConversion which, const std::string& folder) {
  const CompanyConversionHook& hook = ConversionHook(which);
  // Calling an empty std::function throws, so the slot is tested first.
  return hook ? hook(folder) : -1;
}
