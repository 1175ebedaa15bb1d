// The seam between table handles and their indexes: what a table does to its
// open indexes when it opens, writes, moves in tag order and closes.
#pragma once

struct DATA4;
struct TAG4INFO;

namespace xb {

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
// Before record rec is rewritten from the buffer (the old record is still on
// disk): checks unique tags, then moves the keys that change.
int indexUpdate(DATA4* d, long rec);
int indexRebuildAll(DATA4* d);
int indexTop(DATA4* d);
int indexBottom(DATA4* d);
int indexSkip(DATA4* d, long n);

}  // namespace xb
