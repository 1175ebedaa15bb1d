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
  File(File&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  File& operator=(File&& o) noexcept;

  // 0 or errno.
  int open(const std::string& path, bool readOnly);
  int create(const std::string& path, bool failIfExists);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Full reads/writes; false on error. read() reports the bytes it got.
  bool readAt(uint64_t offset, void* buf, size_t len, size_t* got = nullptr) const;
  bool writeAt(uint64_t offset, const void* buf, size_t len) const;
  int64_t size() const;
  bool truncate(uint64_t len) const;
  bool sync() const;

  // One attempt: 0 granted, 1 refused by another owner, -1 error.
  int lock(uint64_t start, uint64_t len, bool exclusive) const;
  void unlock(uint64_t start, uint64_t len) const;

 private:
  int fd_ = -1;
};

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
