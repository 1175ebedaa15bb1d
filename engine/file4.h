// Files of the engine: one owned descriptor per handle, whole-buffer reads
// and writes, names found case-insensitively, and byte-range locks that
// belong to the descriptor (open file description locks), so two handles
// exclude each other even inside one process.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xb {

class File {
 public:
  File() = default;
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& o) noexcept : fd_(o.fd_), map_(o.map_), mapLen_(o.mapLen_) {
    o.fd_ = -1;
    o.map_ = nullptr;
    o.mapLen_ = 0;
  }
  File& operator=(File&& o) noexcept;

  // 0 or errno.
  int open(const std::string& path, bool readOnly);
  int create(const std::string& path, bool failIfExists);
  // A new file beside path under a temporary name ("$" and ".TMP", as the
  // system names its temporary files), opened with O_EXCL | O_NOFOLLOW so
  // it never follows a link nor touches an existing file. *tempPath gets the
  // name; 0 or errno. commitTemp then puts it in place.
  int createTemp(const std::string& path, std::string* tempPath);
  // Empties an existing regular file of this name, linked nowhere else, for
  // a rewrite in place: 0, or errno (ELOOP for a link, EMLINK for a file
  // with other names, ENOENT) when it must be made anew instead.
  int truncateExisting(const std::string& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Full reads/writes; false on error. read() reports the bytes it got.
  bool readAt(uint64_t offset, void* buf, size_t len, size_t* got = nullptr) const;
  // The same bytes taken from a read-only view of the file that shares the
  // system's cache, so they are what a read at this moment would give,
  // without a system call per read. False (nothing certain copied) where
  // the range lies past the file or the file cannot be viewed so: the
  // caller reads instead. A file cut short meanwhile by another process is
  // caught, not fatal. It pays for pages read again while the view
  // stands, as in a long walk: the first touch of a page through the view
  // costs more than a read (a fault, which maps the page's neighbours as
  // well), and what the view maps counts as the process's memory, so
  // scattered single reads (a save's index pages) stay reads.
  bool readViewed(uint64_t offset, void* buf, size_t len) const;
  // Whether readViewed can serve reads of this file (it sets the view up).
  bool viewable() const;
  // Lets the view go (the pages it brought in count as the process's own
  // while it stands); made again when next wanted.
  void forgetView() const { dropView(); }
  bool writeAt(uint64_t offset, const void* buf, size_t len) const;
  int64_t size() const;
  bool truncate(uint64_t len) const;
  bool sync() const;
  // Asks the system to start writing this range to disk now, without
  // waiting, so a later sync has little left to wait for. Changes nothing
  // a reader sees; a system that cannot is simply not asked.
  void startWriteBack(uint64_t offset, uint64_t len) const;

  // One attempt: 0 granted, 1 refused by another owner, -1 error.
  int lock(uint64_t start, uint64_t len, bool exclusive) const;
  void unlock(uint64_t start, uint64_t len) const;

 private:
  void dropView() const;
  int fd_ = -1;
  mutable char* map_ = nullptr;
  mutable size_t mapLen_ = 0;
  mutable bool mapRefused_ = false;
};

// Syncs a file made by createTemp and renames it over path: whatever path
// was (a file, a symbolic link) is replaced, the file a link pointed to is
// left alone, and a kill leaves either the old file or the new one. The
// folder is synced after the rename. 0 or errno.
int commitTemp(const File& temp, const std::string& tempPath, const std::string& path);
// Whether anything (a file, a link, even a dangling one) has this name.
bool fileExists(const std::string& path);
// Removes a temporary file left by a failed build.
void discardTemp(const std::string& tempPath);

// Test hook for kill-point tests: every write, truncate, sync and rename of
// the engine's files is a step; armed with n > 0, the n-th step from then on
// ends the process at once (_exit(kKilledExit)) before it happens. 0 disarms.
// Also armed from the environment variable QV_KILL_AT_STEP at start-up.
constexpr int kKilledExit = 77;
void killAtStep(long n);
// Steps counted since the hook was last armed or reset (counted always).
long stepsTaken();
void resetSteps();

// Lock bytes, compatible with the FoxPro scheme for tables with a CDX.
constexpr uint64_t kLockAppend = 0x7FFFFFFEull;           // header / append
constexpr uint64_t kLockFileStart = 0x77FFFFFFull;        // file lock: records + append
constexpr uint64_t kLockFileLen = kLockAppend - kLockFileStart + 1;
constexpr uint64_t kLockOpen = 0x7FFFFFFFull;             // held while open
constexpr uint64_t kLockWriter = 0x80000000ull;           // held by writers
inline uint64_t recordLockByte(long rec) { return kLockAppend - static_cast<uint64_t>(rec); }
constexpr long kMaxLockableRecord = 0x07FFFFFF;

// Resolves a path whose folders and name may differ in case from the disk.
// Accepts '\' and '/'. Returns the existing path, or the path as given (with
// '/' separators) when nothing matches.
std::string resolvePath(const std::string& path);
std::string normalizeSeparators(const std::string& path);
// Upper-cased base name without folder and extension.
std::string baseAlias(const std::string& path);
bool hasExtension(const std::string& path);
// ASCII letters compared without case; other bytes (Thai) as they are.
bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace xb
