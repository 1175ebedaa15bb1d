// The seam between table handles and their indexes: what a table does to its
// open indexes when it opens, writes, moves in tag order and closes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct DATA4;
struct TAG4;
struct TAG4INFO;

namespace xb {

namespace cdx {
class CdxFile;
}
struct IndexChanges;  // engine/internal.h

int indexOpenProduction(DATA4* d);
int indexCreate(DATA4* d, const char* name, const TAG4INFO* tags);
void indexClose(DATA4* d);
// A clone uses its base's open indexes.
void indexShare(DATA4* base, DATA4* clone);
// Before a new record rec is written: refuses (r4unique or an error) when a
// unique tag would be broken. Nothing is changed.
int indexCheckAdd(DATA4* d, long rec);
// After record rec was appended from the buffer.
int indexAdd(DATA4* d, long rec);
// Whether the handle has indexes open (its changes then span files).
bool hasIndexes(DATA4* d);
// Every open index's lock, taken as a write takes it (nestable), and given
// back; indexesFree tells whether nobody else holds any of them now and,
// when whileHeld is given, what it answers while they are all held.
int indexLockAll(DATA4* d);
void indexUnlockAll(DATA4* d);
bool indexesFree(DATA4* d, const std::function<bool()>& whileHeld = {});
// Writes every open index's buffered pages and moves its counter: 0 or < 0.
int indexCommitAll(DATA4* d);
// Whether other handles (clones) use the same open indexes.
bool indexesShared(DATA4* d);
// While held, the indexes keep their changed pages in memory however many
// (a batch of appends ends before they grow large); their memory now, and
// the cache setting it is measured against.
void indexHoldWrites(DATA4* d, bool on);
size_t indexPendingBytes(DATA4* d);
size_t indexCacheBytes(DATA4* d);
// Whether one of the handle's open indexes is the file f is open on.
bool indexesInclude(DATA4* d, const cdx::CdxFile& f);
// Before record rec is rewritten (the old record is still on disk): the keys
// that change (out's earlier contents go), and r4unique (or an error) when a unique tag refuses them.
// Nothing is written.
int indexPrepareUpdate(DATA4* d, long rec, IndexChanges* out);
// After the record was written: the old keys out, the new ones in.
int indexApplyUpdate(DATA4* d, long rec, const IndexChanges& changes);
int indexRebuildAll(DATA4* d);
int indexTop(DATA4* d);
int indexBottom(DATA4* d);
int indexSkip(DATA4* d, long n);

}  // namespace xb
