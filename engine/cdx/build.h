// Bulk building of a tag's tree: sort the pairs, fill leaves left to right,
// then the interior levels bottom-up, and write the pages in long runs.
// Past a memory bound the pairs are sorted in runs written to a temporary
// file and merged, and the tree is built from the merged stream one node
// per level at a time, so the memory of a build does not grow with the table.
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
  // Lets a run span pages not yet written (zero until they come, while
  // the run is held, or written over later): only where every page in
  // between belongs to the same fresh build.
  void allowGaps(bool on) { gaps_ = on; }

 private:
  const File& file_;
  bool gaps_ = false;
  uint64_t start_ = 0;
  uint64_t written_ = 0;  // end of the highest run written so far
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

// Memory a tag build holds for its keys (pair bytes plus sort order); past
// it the keys go out in sorted runs to a temporary file beside the index
// and are merged from there. 8 MB unless set.
void setSortMemory(size_t bytes);
size_t sortMemory();
// Pairs of a tag's key length that fit in `bytes`.
size_t pairsWithin(size_t bytes, int keyLen);

// A tag's keys as sorted runs in a temporary file beside the index. The
// file is unlinked as soon as it is made, so nothing is left behind, even
// by a kill.
class RunSorter {
 public:
  RunSorter(std::string besidePath, const KeyFormat& f, bool unique, size_t memoryBytes)
      : beside_(std::move(besidePath)), f_(f), unique_(unique), memory_(memoryBytes) {}
  // Sorts the pairs in stored order (repeated pairs once; one per key, the
  // lowest record, for a unique tag), writes them as a run and empties the
  // list. 0 or < 0.
  int spill(KeyList& keys);
  size_t runs() const { return runs_.size(); }
  // Every pair of all runs in stored order, with the same rules across
  // runs; stops at emit's first error. 0 or < 0.
  int merge(const std::function<int(const uint8_t* key, uint32_t recno)>& emit);

 private:
  struct Run {
    uint64_t start = 0;
    uint64_t count = 0;
  };
  std::string beside_;
  KeyFormat f_;
  bool unique_;
  size_t memory_;
  File file_;
  uint64_t end_ = 0;
  std::vector<Run> runs_;
};

// Builds a tag's tree from pairs given one by one in stored order, with
// the same leaves and interior nodes as buildTree, holding one node per
// level. Pages are taken as nodes begin, so levels interleave in the file.
class StreamBuilder {
 public:
  StreamBuilder(const KeyFormat& f, uint32_t owner, std::function<int(uint32_t&)> allocPage, PageWriter& out,
                std::function<void(long)> progress);
  int add(const uint8_t* key, uint32_t recno);  // 0 or < 0
  int finish(uint32_t& root);                    // 0 or < 0

 private:
  struct Level {
    Node node;
    bool open = false;  // node has an offset and entries may follow
  };
  int push(size_t level, const uint8_t* key, uint32_t recno, uint32_t child);
  int close(size_t level, bool last);
  int begin(size_t level);
  KeyFormat f_;
  uint32_t owner_;
  std::function<int(uint32_t&)> allocPage_;
  PageWriter& out_;
  std::function<void(long)> progress_;
  size_t capacity_;
  LeafSizer sizer_;
  long done_ = 0;
  std::vector<Level> levels_;
};

}  // namespace xb::cdx
