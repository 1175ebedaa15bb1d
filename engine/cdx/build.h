// Bulk building of a tag's tree: sort the pairs, fill leaves left to right,
// then the interior levels bottom-up, and write the pages in long runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cdx/cdx.h"
#include "engine/cdx/node.h"

namespace xb::cdx {

// Indexes into `keys` in stored order: by key then record number, one entry
// per key for a unique tag (the lowest record number), reversed for a
// descending tag. Repeated pairs are kept once.
std::vector<uint32_t> sortKeys(const KeyList& keys, bool unique, bool descending);

// Writes pages, joining neighbours into one write.
class PageWriter {
 public:
  explicit PageWriter(const File& file) : file_(file) {}
  int put(uint32_t offset, const uint8_t* page);  // 0 or e4write
  int flush();

 private:
  const File& file_;
  uint64_t start_ = 0;
  std::vector<uint8_t> run_;
};

struct BuildInput {
  KeyFormat format;
  uint32_t owner = 0;             // tag header offset
  const KeyList* keys = nullptr;  // may be null: empty tree
  const std::vector<uint32_t>* order = nullptr;
  std::function<int(uint32_t&)> allocPage;
  std::function<void(long done)> progress;  // every 256th pair
};

// Builds and writes the tree; `root` receives the root page. 0 or < 0.
int buildTree(const BuildInput& in, PageWriter& out, uint32_t& root);

}  // namespace xb::cdx
