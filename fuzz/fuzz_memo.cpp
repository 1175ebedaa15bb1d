// Fuzzes memo reads: the input is the memo file itself. Every block up to a
// bound is read, plus four block numbers taken from the input's last bytes
// so far-away and huge pointers are tried too. A read must either fail with
// e4memo/e4read or return no more bytes than the file holds.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/file4.h"
#include "engine/memo4.h"
#include "engine/xbase.h"

namespace {

// One scratch file per fuzzing process, removed when it exits.
struct ScratchFile {
  std::string path = "/tmp/fuzz_memo_" + std::to_string(getpid()) + ".fpt";
  ~ScratchFile() { unlink(path.c_str()); }
};

const std::string& scratchPath() {
  static const ScratchFile scratch;
  return scratch.path;
}

void readOne(const xb::MemoFile& memo, uint32_t block, size_t fileSize) {
  std::string text;
  int rc = memo.read(block, &text);
  if (rc == 0) {
    if (text.size() > fileSize) abort();
  } else if (rc != e4memo && rc != e4read) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    xb::File file;
    if (file.create(scratchPath(), false) != 0) return 0;
    if (size > 0 && !file.writeAt(0, data, size)) return 0;
  }
  std::unique_ptr<xb::MemoFile> memo;
  if (xb::MemoFile::open(scratchPath(), true, &memo) != 0) return 0;

  uint64_t blocks = size / static_cast<uint64_t>(memo->blockSize()) + 2;
  for (uint64_t block = 0; block < blocks && block < 4096; ++block)
    readOne(*memo, static_cast<uint32_t>(block), size);
  for (size_t i = 0; i + 4 <= 16 && i + 4 <= size; i += 4) {
    const uint8_t* p = data + size - 4 - i;
    uint32_t block = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    readOne(*memo, block, size);
  }
  return 0;
}
