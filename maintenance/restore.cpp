#include "maintenance/restore.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <map>

#include "base/resources.h"
#include "data/dictionary.h"
#include "data/tablereplace.h"
#include "engine/file4.h"
#include "engine/xbase.h"

namespace {

constexpr int kStrReindexStarting = 9233;
constexpr int kStrReindexDone = 9234;
constexpr int kStrReindexCancelled = 9235;
constexpr TypedMessage<1> kMsgNotIndexed{9996};

std::string join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whatever the spelling on disk: an archive may spell a table in small
// letters.
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(xb::resolvePath(path).c_str(), &st) == 0;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string tableFile(const std::string& name) { return name.find('.') == std::string::npos ? name + ".DBF" : name; }

// The staged files of a dictionary table (its table and memo) take the
// dictionary's spelling, so a table the archive spelt in small letters is
// indexed and restored under the name the program opens.
int nameAsDictionary(CODE4* cb, const std::string& staging, const std::string& dictionaryFolder) {
  std::map<std::string, std::string> spelling;  // upper-case base -> dictionary's base
  const int savedAuto = cb->autoOpen;
  cb->autoOpen = 0;
  DATA4* dbinf = d4open(cb, join(dictionaryFolder, "DBINF.DBF").c_str());
  cb->autoOpen = savedAuto;
  if (dbinf == nullptr) {
    error4set(cb, 0);
    return 0;  // the rebuild says it
  }
  for (long rec = 1; rec <= d4recCount(dbinf); ++rec) {
    if (d4go(dbinf, rec) != 0) break;
    const std::string file = tableFile(DictionaryTableName(dbinf));
    const size_t dot = file.rfind('.');
    spelling[upper(file.substr(0, dot))] = file.substr(0, dot);
  }
  d4close(dbinf);
  error4set(cb, 0);
  for (const std::string& name : backup::PatternFiles(staging, {"*"})) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    auto it = spelling.find(upper(name.substr(0, dot)));
    if (it == spelling.end()) continue;
    const std::string wanted = it->second + upper(name.substr(dot));
    if (wanted != name && ::rename(join(staging, name).c_str(), join(staging, wanted).c_str()) != 0) return -1;
  }
  return 0;
}

// The rebuild's progress as the user reads it: tables by their own names,
// not by the staging folder they are rebuilt in.
class NamedProgress : public ReindexProgress {
 public:
  explicit NamedProgress(ReindexProgress* to) : to_(to) {}
  void status(const char* text) override {
    std::string name = text;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    to_->status(name.c_str());
  }
  bool cancelled() override { return to_->cancelled(); }
  void range(long upper) override { to_->range(upper); }

 private:
  ReindexProgress* to_;
};

// What a restore tells while it works in its staging folder, told of the
// folder the clerk restores into: the staging folder is the restore's own
// business.
class StagingNamed : public backup::Observer {
 public:
  StagingNamed(backup::Observer* to, std::string staging, std::string dest)
      : to_(to), staging_(std::move(staging)), dest_(std::move(dest)) {}
  void Message(const MessageArgs& m) override { to_->Message(named(m)); }
  bool Ask(const MessageArgs& q) override { return to_->Ask(named(q)); }
  void Line(const std::string& text) override { to_->Line(named(text)); }
  void Counter(long files) override { to_->Counter(files); }
  void MessageLine(const MessageArgs& m) override { to_->MessageLine(named(m)); }
  void Progress(int percent) override { to_->Progress(percent); }
  bool ConfirmCancel() override { return to_->ConfirmCancel(); }
  std::string VolumePath(int n, const std::string& first) override { return to_->VolumePath(n, first); }

 private:
  std::string named(std::string text) const {
    for (size_t at; (at = text.find(staging_)) != std::string::npos;) text.replace(at, staging_.size(), dest_);
    return text;
  }
  MessageArgs named(MessageArgs m) const {
    for (std::string& a : m.args) a = named(a);
    return m;
  }
  backup::Observer* to_;
  std::string staging_, dest_;
};

// The run's observer for as long as this lives.
class ObserverSwap {
 public:
  ObserverSwap(backup::Run& run, backup::Observer* with) : run_(run), kept_(run.observer) {
    if (kept_ != nullptr) run_.observer = with;
  }
  ~ObserverSwap() { run_.observer = kept_; }
  ObserverSwap(const ObserverSwap&) = delete;
  ObserverSwap& operator=(const ObserverSwap&) = delete;

 private:
  backup::Run& run_;
  backup::Observer* kept_;
};

}  // namespace

int ReindexFromDictionary(CODE4* cb, const std::string& folder, const std::string& dictionaryFolder,
                          ReindexProgress* progress, int pack, std::string* failed,
                          const std::string& shownFolder) {
  const int savedAuto = cb->autoOpen, savedSafety = cb->safety;
  cb->autoOpen = 0;
  cb->safety = 0;
  int rc = 0;
  DATA4* dbinf = d4open(cb, join(dictionaryFolder, "DBINF.DBF").c_str());
  if (dbinf == nullptr) {
    rc = -1;
  } else {
    for (long rec = 1; rec <= d4recCount(dbinf); ++rec) {
      if (progress != nullptr && progress->cancelled()) break;
      if (d4go(dbinf, rec) != 0) {
        rc = -1;
        break;
      }
      // Tables the archive did not hold keep their own index.
      const std::string file = tableFile(DictionaryTableName(dbinf));
      if (!exists(join(folder, file))) continue;
      if (progress != nullptr) progress->status(join(folder, file).c_str());
      if (ReindexTable(cb, dbinf, pack, 0, folder.c_str(), progress,
                       shownFolder.empty() ? nullptr : shownFolder.c_str()) != 0) {
        if (failed != nullptr) *failed = file;
        rc = -1;
        break;
      }
    }
    d4close(dbinf);
  }
  error4set(cb, 0);
  cb->autoOpen = savedAuto;
  cb->safety = savedSafety;
  return rc;
}

int RestoreFolderArchive(backup::Run& run, CODE4* cb, const std::string& archivePath, const std::string& destFolder,
                         const std::string& dictionaryFolder, const backup::ExtractOptions& options,
                         ReindexProgress* progress, std::string* inUse, bool announce) {
  std::string staging = tables::MakeStagingFolder(destFolder);
  if (staging.empty()) {
    run.Fail(backup::kMsgCannotCreate, destFolder);
    return -1;
  }
  StagingNamed named(run.observer, staging, destFolder);
  ObserverSwap swap(run, &named);
  int rc = backup::ExtractArchive(run, archivePath, staging, options);
  if (rc == 0 && !run.stop) rc = nameAsDictionary(cb, staging, dictionaryFolder);
  if (rc == 0 && !run.stop) rc = tables::NameAsTargets(destFolder, staging);
  if (rc == 0 && !run.stop) {
    if (announce && run.observer != nullptr) run.observer->Line(LoadResourceString(kStrReindexStarting));
    NamedProgress tables(progress);
    std::string failed;
    rc = ReindexFromDictionary(cb, staging, dictionaryFolder, progress != nullptr ? &tables : nullptr, 0, &failed,
                               destFolder);
    const bool cancelled = run.stop || (progress != nullptr && progress->cancelled());
    // A table without its index would be refused when the company opens:
    // nothing is restored, and the clerk is told which table.
    if (rc != 0 && !cancelled) run.Fail(kMsgNotIndexed, failed.empty() ? std::string("DBINF.DBF") : failed);
    if (cancelled) rc = -1;
    if (announce && run.observer != nullptr && (rc == 0 || cancelled))
      run.observer->Line(LoadResourceString(cancelled ? kStrReindexCancelled : kStrReindexDone));
  }
  if (rc == 0) {
    rc = tables::ReplaceFolderTables(destFolder, staging, inUse);
    if (rc == tables::kReplaceInUse) {
      tables::RemoveStagingFolder(staging);
      return rc;
    }
  }
  tables::RemoveStagingFolder(staging);
  if (rc != 0) run.stop = true;
  return rc == 0 ? 0 : -1;
}
