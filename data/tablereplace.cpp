// The swap journal "QVSWAP.JNL" lists the staging folder, the folder the
// old files move to, and per file its staged name, its name in the folder
// and whether an old file of that name was there. While it stands the swap
// is undone by the next opening; renamed to "QVSWAP.END" (the commit) it is
// finished. The swapping process holds a lock on the journal, so an opening
// of another program never touches a swap that is still running.
#include "data/tablereplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <memory>
#include <sstream>

#include "engine/file4.h"

namespace tables {

namespace {

constexpr const char* kJournal = "QVSWAP.JNL";
constexpr const char* kCommitted = "QVSWAP.END";
constexpr const char* kStagePrefix = "QVSTAGE";
constexpr const char* kOldPrefix = "QVOLD";

ReplaceTestHook g_hook = nullptr;
int g_step = 0;

void stepHook() {
  if (g_hook != nullptr) g_hook(++g_step);
}

std::string join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::vector<std::string> entries(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The kind from the listing where the file system gives it: the company
    // opening looks at its folder this way every time.
    bool isDir = e->d_type == DT_DIR, isReg = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st{};
      if (::lstat(join(folder, name).c_str(), &st) != 0) continue;
      isDir = S_ISDIR(st.st_mode);
      isReg = S_ISREG(st.st_mode);
    }
    if (folders ? isDir : isReg) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void removeTree(const std::string& folder) {
  for (const std::string& name : entries(folder, false)) ::unlink(join(folder, name).c_str());
  ::rmdir(folder.c_str());
}

bool hasSuffix(const std::string& name, const char* suffix) {
  std::string s = suffix;
  return name.size() >= s.size() && upper(name.substr(name.size() - s.size())) == s;
}

// Holds a table for exclusive use the way the engine's exclusive open does.
int holdExclusive(xb::File* f, const std::string& path) {
  int err = f->open(path, false);
  if (err != 0) return err;
  if (f->lock(xb::kLockOpen, 1, true) != 0 || f->lock(xb::kLockWriter, 1, true) != 0) {
    f->close();
    return EBUSY;
  }
  return 0;
}

struct Line {
  std::string staged, target;
  bool old = false;
};
struct Journal {
  std::string staging, oldFolder;
  std::vector<Line> lines;
};

std::string encode(const Journal& j) {
  std::string out = "QVSWAP 1\n" + j.staging + "\n" + j.oldFolder + "\n";
  for (const Line& l : j.lines) out += l.staged + "\t" + l.target + "\t" + (l.old ? "1" : "0") + "\n";
  return out;
}

bool decode(const std::string& text, Journal* j) {
  std::istringstream in(text);
  std::string magic;
  if (!std::getline(in, magic) || magic != "QVSWAP 1") return false;
  if (!std::getline(in, j->staging) || !std::getline(in, j->oldFolder)) return false;
  std::string row;
  while (std::getline(in, row)) {
    size_t a = row.find('\t'), b = row.find('\t', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    Line l{row.substr(0, a), row.substr(a + 1, b - a - 1), row.substr(b + 1) == "1"};
    // Only plain names of the folder's own subfolders and files.
    for (const std::string* n : {&l.staged, &l.target})
      if (n->empty() || n->find('/') != std::string::npos || (*n)[0] == '.') return false;
    j->lines.push_back(l);
  }
  for (const std::string* n : {&j->staging, &j->oldFolder})
    if (n->empty() || n->find('/') != std::string::npos || (*n)[0] == '.') return false;
  return true;
}

bool readAll(const xb::File& f, std::string* text) {
  int64_t size = f.size();
  if (size < 0) return false;
  text->resize(static_cast<size_t>(size));
  return size == 0 || f.readAt(0, text->data(), text->size());
}

// Undoes the renames of a swap that did not commit; repeating it is
// harmless.
void rollBack(const std::string& folder, const Journal& j) {
  std::string oldFolder = join(folder, j.oldFolder);
  for (const Line& l : j.lines) {
    std::string kept = join(oldFolder, l.target), target = join(folder, l.target);
    if (xb::fileExists(kept)) ::rename(kept.c_str(), target.c_str());
    else if (!l.old) ::unlink(target.c_str());
  }
  syncFolder(folder);
}

void cleanUp(const std::string& folder, const Journal& j) {
  removeTree(join(folder, j.oldFolder));
  removeTree(join(folder, j.staging));
}

bool processAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

void SetReplaceTestHook(ReplaceTestHook hook) {
  g_hook = hook;
  g_step = 0;
}

std::string MakeStagingFolder(const std::string& folder) {
  std::string staging = join(folder, std::string(kStagePrefix) + std::to_string(::getpid()));
  removeTree(staging);
  if (::mkdir(staging.c_str(), 0777) != 0) return {};
  return staging;
}

void RemoveStagingFolder(const std::string& staging) {
  if (!staging.empty()) removeTree(staging);
}

int NameAsTargets(const std::string& folder, const std::string& staging) {
  std::map<std::string, std::string> existing;  // upper-case name -> name
  for (const std::string& name : entries(folder, false)) existing[upper(name)] = name;
  std::set<std::string> taken;
  const std::vector<std::string> staged = entries(staging, false);
  for (const std::string& name : staged)
    if (!taken.insert(upper(name)).second) return -1;
  for (const std::string& name : staged) {
    auto it = existing.find(upper(name));
    if (it == existing.end() || it->second == name) continue;
    if (::rename(join(staging, name).c_str(), join(staging, it->second).c_str()) != 0) return -1;
  }
  return 0;
}

int ReplaceFolderTables(const std::string& folder, const std::string& staging, std::string* inUse) {
  g_step = 0;
  size_t slash = staging.find_last_of('/');
  std::string stageName = slash == std::string::npos ? staging : staging.substr(slash + 1);

  // Every table of the folder for exclusive use, and the new ones too, so
  // nobody opens a table from the moment of the check to the end.
  std::vector<std::unique_ptr<xb::File>> held;
  std::map<std::string, std::string> existing;  // upper-case name -> name
  for (const std::string& name : entries(folder, false)) existing[upper(name)] = name;
  for (const std::string& name : entries(folder, false)) {
    if (!hasSuffix(name, ".DBF")) continue;
    auto f = std::make_unique<xb::File>();
    int err = holdExclusive(f.get(), join(folder, name));
    if (err == EBUSY) {
      if (inUse) *inUse = name;
      return kReplaceInUse;
    }
    if (err != 0) return -1;
    held.push_back(std::move(f));
  }
  Journal j;
  j.staging = stageName;
  j.oldFolder = std::string(kOldPrefix) + std::to_string(::getpid());
  // Two staged files onto one table would lose one of them.
  std::set<std::string> stagedNames;
  for (const std::string& name : entries(staging, false))
    if (!stagedNames.insert(upper(name)).second) return -1;
  for (const std::string& name : entries(staging, false)) {
    if (hasSuffix(name, ".DBF")) {
      auto f = std::make_unique<xb::File>();
      if (holdExclusive(f.get(), join(staging, name)) != 0) return -1;
      held.push_back(std::move(f));
    }
    auto it = existing.find(upper(name));
    j.lines.push_back(Line{name, it == existing.end() ? name : it->second, it != existing.end()});
  }

  // The staged files' contents on disk before their names are: a crash
  // after the swap must not leave a table whose name stands but whose bytes
  // were never written.
  for (const std::string& name : entries(staging, false)) {
    xb::File f;
    if (f.open(join(staging, name), true) != 0 || !f.sync()) return -1;
  }
  syncFolder(staging);

  std::string oldFolder = join(folder, j.oldFolder);
  removeTree(oldFolder);
  if (::mkdir(oldFolder.c_str(), 0777) != 0) return -1;

  // The journal, on disk before the first rename, locked while we swap.
  std::string journal = join(folder, kJournal), tempPath;
  xb::File jf;
  if (jf.createTemp(journal, &tempPath) != 0) {
    ::rmdir(oldFolder.c_str());
    return -1;
  }
  std::string text = encode(j);
  if (jf.lock(0, 1, true) != 0 || !jf.writeAt(0, text.data(), text.size()) || xb::commitTemp(jf, tempPath, journal) != 0) {
    xb::discardTemp(tempPath);
    ::rmdir(oldFolder.c_str());
    return -1;
  }

  bool failed = false;
  for (const Line& l : j.lines) {
    std::string target = join(folder, l.target);
    if (l.old) {
      stepHook();
      if (::rename(target.c_str(), join(oldFolder, l.target).c_str()) != 0) {
        failed = true;
        break;
      }
    }
    stepHook();
    if (::rename(join(staging, l.staged).c_str(), target.c_str()) != 0) {
      failed = true;
      break;
    }
  }
  syncFolder(oldFolder);
  syncFolder(folder);
  if (failed) {
    rollBack(folder, j);
    stepHook();
    ::unlink(journal.c_str());
    cleanUp(folder, j);
    return -1;
  }
  // The commit: from here on the new tables stand.
  stepHook();
  std::string committed = join(folder, kCommitted);
  if (::rename(journal.c_str(), committed.c_str()) != 0) {
    rollBack(folder, j);
    ::unlink(journal.c_str());
    cleanUp(folder, j);
    return -1;
  }
  syncFolder(folder);
  stepHook();
  cleanUp(folder, j);
  ::unlink(committed.c_str());
  syncFolder(folder);
  return 0;
}

int CompleteTableReplace(const std::string& folder) {
  int done = 0;
  for (const char* name : {kCommitted, kJournal}) {
    std::string path = join(folder, name);
    if (!xb::fileExists(path)) continue;
    xb::File f;
    if (f.open(path, false) != 0) return -1;
    // The swapping program holds this lock until it has finished.
    if (f.lock(0, 1, true) != 0) return -1;
    std::string text;
    Journal j;
    if (!readAll(f, &text) || !decode(text, &j)) return -1;
    if (name == std::string(kJournal)) rollBack(folder, j);
    cleanUp(folder, j);
    ::unlink(path.c_str());
    syncFolder(folder);
    done = 1;
  }
  // Staging and old-file folders of restores whose program is gone.
  for (const std::string& name : entries(folder, true)) {
    for (const char* prefix : {kStagePrefix, kOldPrefix}) {
      std::string p = prefix;
      if (name.compare(0, p.size(), p) != 0) continue;
      std::string digits = name.substr(p.size());
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      long pid = std::atol(digits.c_str());
      if (pid != ::getpid() && !processAlive(pid)) removeTree(join(folder, name));
    }
  }
  return done;
}

}  // namespace tables
