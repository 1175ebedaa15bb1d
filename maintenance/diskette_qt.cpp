/*
 * Maps the drive letters A and B to folders named in the user's profile and reports the space,
 * readiness and set label of the medium behind them. The folder lookup is DisketteFolder, and its
 * empty answer becomes each caller's own failure value, such as false, 0 or ENOENT.
 * CheckArchivePath builds on the same lookup to turn a typed destination into a full path.
 */
#include "maintenance/diskette_qt.h"

#include <QDir>
#include <QSettings>
#include <QStorageInfo>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include <unistd.h>

#include "maintenance/backuppaths.h"
#include "shell/mainframe_qt.h"

const char* const kDisketteLabelName = "VOLUME.LBL";

namespace {

std::string currentFolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) != nullptr ? buf : ".";
}

// An empty rest gives the folder itself, without a slash at its end, so "A:" alone names the
// medium's folder.
std::string joined(const std::string& folder, const std::string& rest) {
  if (rest.empty()) return folder;
  if (!folder.empty() && folder.back() == '/') return folder + rest;
  return folder + "/" + rest;
}

}  // namespace

std::string DisketteFolder(char letter) {
  const char upper = static_cast<char>(letter == 'a' ? 'A' : letter == 'b' ? 'B' : letter);
  if (upper != 'A' && upper != 'B') return {};
  return OpenProfile()->value(QString("Diskette/%1").arg(QChar(upper))).toString().toStdString();
}

std::string DiskettePath(const std::string& path) {
  if (!IsDisketteDrive(path)) return path;
  const std::string folder = DisketteFolder(path[0]);
  if (folder.empty()) return {};
  // With A set to /mnt/a, "a:\SETS\X" loses its drive, becomes "/SETS/X", then "SETS/X", and ends
  // as "/mnt/a/SETS/X". The leading slashes go because joined adds its own.
  std::string rest = path.substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  return joined(folder, rest);
}

bool IsDriveReady(char letter) {
  const bool diskette = letter == 'A' || letter == 'a' || letter == 'B' || letter == 'b';
  if (!diskette) return true;
  const std::string folder = DisketteFolder(letter);
  if (folder.empty() || !QDir(QString::fromStdString(folder)).exists()) return false;
  QStorageInfo storage(QString::fromStdString(folder));
  return storage.isValid() && storage.isReady();
}

uint64_t DisketteFreeBytes(char letter) {
  const std::string folder = DisketteFolder(letter);
  if (folder.empty()) return 0;
  QStorageInfo storage(QString::fromStdString(folder));
  return storage.isValid() && storage.bytesAvailable() > 0 ? static_cast<uint64_t>(storage.bytesAvailable()) : 0;
}

uint64_t DisketteVolumeBytes(char letter) {
  const uint64_t free = DisketteFreeBytes(letter);
  const qlonglong cap = OpenProfile()->value("Diskette/VolumeSize", 0).toLongLong();
  // A cap of 1000 with 700 bytes free gives 700. The sign is tested before the cast, which would
  // turn a negative cap into a huge number.
  return cap > 0 && static_cast<uint64_t>(cap) < free ? static_cast<uint64_t>(cap) : free;
}

std::string DisketteLabel(char letter) {
  const std::string folder = DisketteFolder(letter);
  if (folder.empty()) return {};
  std::ifstream in(joined(folder, kDisketteLabelName));
  std::string label;
  std::getline(in, label);
  return label;
}

int SetDisketteLabel(char letter, const std::string& label) {
  const std::string folder = DisketteFolder(letter);
  if (folder.empty()) return ENOENT;
  const std::string path = joined(folder, kDisketteLabelName);
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return errno;
  const bool ok = std::fprintf(f, "%s\n", label.c_str()) > 0;
  // Output is buffered, so a full medium may show only when the file is closed; both results
  // count, and the file is closed even after a failed write.
  const int closed = std::fclose(f);
  return ok && closed == 0 ? 0 : (errno != 0 ? errno : EIO);
}

std::string NewSetLabel() {
  // Seeded once from the clock, then continued from call to call. Small numbers are padded, so 42
  // gives "DIZIR_00042".
  static std::mt19937 random(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
  char label[16];
  std::snprintf(label, sizeof label, "DIZIR_%05u", static_cast<unsigned>(random() % 100000));
  return label;
}

bool CheckArchivePath(const std::string& path, std::string* full) {
  if (path.empty()) return false;
  std::string rest = path;
  std::string base;
  const bool drive = rest.size() >= 2 && rest[1] == ':';
  if (drive) {
    const char letter = rest[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return false;
    rest = rest.substr(2);
  }
  for (char& c : rest)
    if (c == '\\') c = '/';
  // A drive followed by a relative path with folders.
  if (drive && !rest.empty() && rest.front() != '/' && rest.find('/') != std::string::npos) return false;
  // Checks each part between slashes. Empty parts, from a leading, doubled or final slash, are
  // passed over.
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t slash = rest.find('/', pos);
    if (slash == std::string::npos) slash = rest.size();
    const std::string part = rest.substr(pos, slash - pos);
    if (!part.empty() && !IsValidFileName(part)) return false;
    pos = slash + 1;
  }
  if (drive) {
    if (!IsDisketteDrive(path)) return false;  // no other drive letters here
    base = DisketteFolder(path[0]);
    if (base.empty()) return false;
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    if (full != nullptr) *full = joined(base, rest);
    return true;
  }
  // The rest can't be empty here: the path was not empty and had no drive to remove, so front() is
  // valid.
  if (full != nullptr) *full = rest.front() == '/' ? rest : joined(currentFolder(), rest);
  return true;
}
