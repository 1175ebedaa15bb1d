// FPT memo files: header checks, bounded reads of memo blocks, and writes
// that rewrite a memo in place or append it under the memo header lock.
#include "engine/memo4.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "engine/xbase.h"

namespace xb {

namespace {

constexpr uint64_t kHeaderSize = 512;
constexpr uint64_t kBlockHeaderSize = 8;  // kind and length, both big endian
constexpr uint32_t kKindText = 1;
constexpr uint32_t kMaxKind = 2;          // 0 picture/binary, 1 text, 2 object
// Another process may be appending a long memo: wait up to about ten seconds.
constexpr int kLockAttempts = 500;
constexpr auto kLockDelay = std::chrono::milliseconds(20);

uint32_t getBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void putBE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The header fills the first blocks; no memo may start inside it.
uint64_t firstBlock(int blockSize) { return (kHeaderSize + blockSize - 1) / blockSize; }

uint64_t blocksFor(uint64_t length, int blockSize) {
  return (kBlockHeaderSize + length + blockSize - 1) / blockSize;
}

// Reads the kind and length of the memo at block, refusing a block inside the
// header and a memo that does not lie wholly inside the file, so a damaged
// pointer never leads to a read past the end or an allocation the file
// cannot back.
int readBlockHeader(const File& file, int blockSize, uint32_t block, uint32_t* length) {
  uint64_t offset = uint64_t{block} * static_cast<uint64_t>(blockSize);
  if (offset < kHeaderSize) return e4memo;
  int64_t size = file.size();
  if (size < 0) return e4read;
  auto fileSize = static_cast<uint64_t>(size);
  if (offset + kBlockHeaderSize > fileSize) return e4memo;
  unsigned char head[kBlockHeaderSize];
  if (!file.readAt(offset, head, sizeof head)) return e4read;
  if (getBE32(head) > kMaxKind) return e4memo;
  *length = getBE32(head + 4);
  if (offset + kBlockHeaderSize + *length > fileSize) return e4memo;
  return 0;
}

// Holds the memo header lock of one handle for a scope.
class HeaderLock {
 public:
  explicit HeaderLock(const File& file) : file_(file) {}
  ~HeaderLock() {
    if (held_) file_.unlock(kLockAppend, 1);
  }
  HeaderLock(const HeaderLock&) = delete;
  HeaderLock& operator=(const HeaderLock&) = delete;

  int take() {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
      int rc = file_.lock(kLockAppend, 1, true);
      if (rc == 0) {
        held_ = true;
        return 0;
      }
      if (rc < 0) return e4lock;
      std::this_thread::sleep_for(kLockDelay);
    }
    return e4lock;
  }

 private:
  const File& file_;
  bool held_ = false;
};

}  // namespace

int MemoFile::open(const std::string& path, bool readOnly, std::unique_ptr<MemoFile>* out) {
  auto memo = std::make_unique<MemoFile>();
  if (memo->file_.open(path, readOnly) != 0) return e4open;
  int64_t size = memo->file_.size();
  if (size < 0) return e4read;
  if (static_cast<uint64_t>(size) < kHeaderSize) return e4memo;
  unsigned char header[kHeaderSize];
  if (!memo->file_.readAt(0, header, sizeof header)) return e4read;
  int blockSize = (header[6] << 8) | header[7];
  if (blockSize == 0) return e4memo;
  memo->blockSize_ = blockSize;
  memo->readOnly_ = readOnly;
  *out = std::move(memo);
  return 0;
}

int MemoFile::create(const std::string& path, int blockSize, bool failIfExists,
                     std::unique_ptr<MemoFile>* out) {
  // The header keeps the block size in two bytes.
  if (blockSize < 1 || blockSize > 0xFFFF) return e4parm;
  auto memo = std::make_unique<MemoFile>();
  if (failIfExists && fileExists(path)) return e4create;
  // Made under a temporary name and renamed into place: a link named like
  // the memo file is replaced, never followed.
  std::string temp;
  if (memo->file_.createTemp(path, &temp) != 0) return e4create;
  unsigned char header[kHeaderSize] = {};
  putBE32(header, static_cast<uint32_t>(firstBlock(blockSize)));
  header[6] = static_cast<unsigned char>(blockSize >> 8);
  header[7] = static_cast<unsigned char>(blockSize);
  if (!memo->file_.writeAt(0, header, sizeof header) || commitTemp(memo->file_, temp, path) != 0) {
    discardTemp(temp);
    return e4create;
  }
  memo->blockSize_ = blockSize;
  memo->readOnly_ = false;
  *out = std::move(memo);
  return 0;
}

int MemoFile::read(uint32_t block, std::string* out) const {
  out->clear();
  if (block == 0) return 0;
  uint32_t length = 0;
  if (int rc = readBlockHeader(file_, blockSize_, block, &length); rc != 0) return rc;
  try {
    out->resize(length);
  } catch (const std::bad_alloc&) {
    return e4memory;
  }
  uint64_t offset = uint64_t{block} * static_cast<uint64_t>(blockSize_) + kBlockHeaderSize;
  if (length > 0 && !file_.readAt(offset, out->data(), length)) {
    out->clear();
    return e4read;
  }
  return 0;
}

int MemoFile::write(uint32_t oldBlock, std::string_view data, uint32_t* newBlock) {
  if (readOnly_) return e4write;
  if (data.empty()) {
    *newBlock = 0;
    return 0;
  }
  if (data.size() > 0xFFFFFFFFull - kBlockHeaderSize) return e4parm;
  const auto blockSize = static_cast<uint64_t>(blockSize_);
  const uint64_t blocks = blocksFor(data.size(), blockSize_);

  // The memo padded to whole blocks, so whatever follows starts on a boundary.
  std::string image;
  try {
    image.assign(blocks * blockSize, '\0');
  } catch (const std::bad_alloc&) {
    return e4memory;
  }
  auto* head = reinterpret_cast<unsigned char*>(image.data());
  putBE32(head, kKindText);
  putBE32(head + 4, static_cast<uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), image.begin() + kBlockHeaderSize);

  // The blocks of the old memo belong to the caller's record, so reusing them
  // needs no header lock. A damaged old pointer is simply not reused.
  uint32_t oldLength = 0;
  if (oldBlock != 0 && readBlockHeader(file_, blockSize_, oldBlock, &oldLength) == 0 &&
      blocks <= blocksFor(oldLength, blockSize_)) {
    if (!file_.writeAt(uint64_t{oldBlock} * blockSize, image.data(), image.size())) return e4write;
    *newBlock = oldBlock;
    return 0;
  }

  HeaderLock lock(file_);
  if (int rc = lock.take(); rc != 0) return rc;
  // Another handle may have appended since we last looked.
  unsigned char header[4];
  if (!file_.readAt(0, header, sizeof header)) return e4read;
  int64_t size = file_.size();
  if (size < 0) return e4read;
  // Never trust a next-free pointer that lies inside the header or before
  // bytes already in the file (a writer that died before updating it).
  uint64_t next = std::max({uint64_t{getBE32(header)}, firstBlock(blockSize_),
                            (static_cast<uint64_t>(size) + blockSize - 1) / blockSize});
  if (next + blocks > 0xFFFFFFFFull) return e4write;

  // Data first, then the header: a failure leaves the file's memos as they were.
  if (!file_.writeAt(next * blockSize, image.data(), image.size())) return e4write;
  putBE32(header, static_cast<uint32_t>(next + blocks));
  if (!file_.writeAt(0, header, sizeof header)) return e4write;
  *newBlock = static_cast<uint32_t>(next);
  return 0;
}

}  // namespace xb
