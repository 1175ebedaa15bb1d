#include "maintenance/restore.h"

#include <sys/stat.h>

#include "base/resources.h"
#include "data/dictionary.h"
#include "data/tablereplace.h"
#include "engine/xbase.h"

namespace {

constexpr int kStrReindexStarting = 9233;
constexpr int kStrReindexDone = 9234;
constexpr int kStrReindexCancelled = 9235;

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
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

}  // namespace

int ReindexFromDictionary(CODE4* cb, const std::string& folder, const std::string& dictionaryFolder,
                          ReindexProgress* progress, int pack) {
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
      const std::string name = DictionaryTableName(dbinf);
      std::string file = name;
      if (file.find('.') == std::string::npos) file += ".DBF";
      if (!exists(join(folder, file))) continue;
      if (progress != nullptr) progress->status(join(folder, file).c_str());
      if (ReindexTable(cb, dbinf, pack, 0, folder.c_str(), progress) != 0) {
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
  int rc = backup::ExtractArchive(run, archivePath, staging, options);
  if (rc == 0 && !run.stop) rc = tables::NameAsTargets(destFolder, staging);
  if (rc == 0 && !run.stop) {
    if (announce && run.observer != nullptr) run.observer->Line(LoadResourceString(kStrReindexStarting));
    NamedProgress named(progress);
    rc = ReindexFromDictionary(cb, staging, dictionaryFolder, progress != nullptr ? &named : nullptr);
    const bool cancelled = run.stop || (progress != nullptr && progress->cancelled());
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
