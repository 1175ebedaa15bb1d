// FPT memo files: a 512-byte header (next free block, block size, both big
// endian) and memos of an 8-byte block header (kind, length) plus the bytes,
// in whole blocks numbered from the start of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/file4.h"

namespace xb {

class MemoFile {
 public:
  // Opens an existing memo file through a descriptor of its own. Returns 0 or
  // a negative engine error code (e4open, e4memo for a bad header).
  static int open(const std::string& path, bool readOnly, std::unique_ptr<MemoFile>* out);
  // Creates (or replaces) an empty memo file with the given block size.
  static int create(const std::string& path, int blockSize, bool failIfExists,
                    std::unique_ptr<MemoFile>* out);

  // Reads the memo at block (0 = empty memo). Returns 0 or e4memo when the
  // block or its length lies outside the file.
  int read(uint32_t block, std::string* out) const;
  // Stores data, reusing oldBlock when the new text fits the blocks it holds,
  // else at the next free block (under the memo header lock). Empty data
  // stores nothing and gives block 0. Returns 0 or a negative error code.
  int write(uint32_t oldBlock, std::string_view data, uint32_t* newBlock);

  int blockSize() const { return blockSize_; }
  const File& file() const { return file_; }

 private:
  File file_;
  int blockSize_ = 64;
  bool readOnly_ = false;
};

}  // namespace xb
