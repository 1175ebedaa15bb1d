/*
 * Checks names and folders, builds archive names, and keeps a one-line note of the last backup's
 * path. The functions share no state in memory: each asks the file system at the moment of the
 * call and reports failure through its return value, or not at all where the note is written.
 * Writer and reader of the note take its location from the same helper.
 */
#include "maintenance/backuppaths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "data/archive.h"

bool IsValidFileName(const std::string& name) {
  if (name.empty()) return false;
  for (char edge : {name.front(), name.back()})
    if (edge == '\t' || edge == ' ' || edge == '.') return false;
  return name.find_first_of("\"*/:<>?\\|") == std::string::npos;
}

// Walks the path from the left and tests each prefix that ends at a slash or at the end. With
// "/data/file/x" and a regular file at "/data/file" the answer is 10, the length of that prefix.
// Folders made before a later part fails stay in place.
int CheckOrCreateFolder(const std::string& path, bool create) {
  if (path.empty()) return -1;
  size_t pos = path[0] == '/' ? 1 : 0;
  for (;;) {
    size_t slash = path.find('/', pos);
    size_t end = slash == std::string::npos ? path.size() : slash;
    // A doubled or trailing slash gives an empty part, which is passed over; "/" alone therefore
    // returns 0 without a test.
    if (end > pos) {
      std::string part = path.substr(0, end);
      struct stat st{};
      if (::stat(part.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return static_cast<int>(end);
      } else if (!create || ::mkdir(part.c_str(), 0777) != 0) {
        return -1;
      }
    }
    if (slash == std::string::npos) return 0;
    pos = slash + 1;
  }
}

bool IsDisketteDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' && (path[0] == 'a' || path[0] == 'A' || path[0] == 'b' || path[0] == 'B');
}

int DeleteFiles(const std::string& folder, const std::string& pattern) {
  const std::string dirPath = folder.empty() ? "." : folder;
  DIR* dir = ::opendir(dirPath.c_str());
  // A folder that cannot be opened counts as holding nothing to delete.
  if (dir == nullptr) return 0;
  int rc = 0;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (!backup::WildcardMatch(name, pattern)) continue;
    std::string path = dirPath + "/" + name;
    struct stat st{};
    // lstat does not follow a symbolic link, so links are passed over just as folders are.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
    if (::unlink(path.c_str()) != 0) {
      // The first failure ends the walk; files deleted before it stay deleted.
      rc = errno == EROFS ? 19 : -1;
      break;
    }
  }
  ::closedir(dir);
  return rc;
}

std::string ArchiveFileName(const std::string& name) {
  return name.find('.') == std::string::npos ? name + ".5" : name;
}

std::string DescriptionPath(const std::string& folder, const std::string& fileName) {
  size_t dot = fileName.rfind('.');
  std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  return (folder.empty() || folder.back() == '/' ? folder : folder + "/") + base + ".5BR";
}

std::string ProposedArchiveName(const std::string& dataFolder, time_t day) {
  std::string folder = dataFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t slash = folder.find_last_of('/');
  std::string base;
  // Other characters are dropped, so "/srv/My Co.1/" gives "MyCo1". The cast is needed because
  // isalnum is undefined for negative char values.
  for (char c : slash == std::string::npos ? folder : folder.substr(slash + 1))
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') base += c;
  if (base.empty()) base = "backup";
  struct tm t{};
  localtime_r(&day, &t);
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return base + "-" + date + ".5";
}

bool SameExistingFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  // Device and inode together identify a file, so two spellings of a path, or a link and its
  // target, compare equal.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

namespace {

std::string lastBackupFile(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder + "LASTBACK.TXT" : folder + "/LASTBACK.TXT";
}

}  // namespace

void RememberLastBackup(const std::string& folder, const std::string& archivePath) {
  const std::string file = lastBackupFile(folder);
  // Written beside and renamed over, so a reader never sees half a path.
  const std::string temp = file + ".new";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return;
  const bool written = std::fputs(archivePath.c_str(), f) >= 0 && std::fputc('\n', f) != EOF;
  // Buffered text may fail to reach the disk only at fclose, so its result counts too; on failure
  // the earlier note stays as it was.
  if (std::fclose(f) == 0 && written) ::rename(temp.c_str(), file.c_str());
  else ::unlink(temp.c_str());
}

std::string LastBackup(const std::string& folder) {
  FILE* f = std::fopen(lastBackupFile(folder).c_str(), "rb");
  if (f == nullptr) return {};
  char line[4096];
  std::string path = std::fgets(line, sizeof line, f) != nullptr ? line : "";
  std::fclose(f);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}
