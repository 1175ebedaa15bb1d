// Index upkeep of table handles. A table without open indexes has nothing
// to keep; compound indexes plug in here.
#include "engine/index4.h"

#include "engine/internal.h"

namespace xb {

int indexOpenProduction(DATA4*) { return 0; }

int indexCreate(DATA4* d, const char*, const TAG4INFO*) {
  return raise(d->codeBase, e4index, "Indexes are not available:", d->impl->path.c_str());
}

void indexClose(DATA4* d) { d->impl->indexes.reset(); }
int indexCheckAdd(DATA4*, long) { return 0; }
int indexAdd(DATA4*, long) { return 0; }
int indexUpdate(DATA4*, long) { return 0; }
int indexRebuildAll(DATA4*) { return 0; }
int indexTop(DATA4* d) { return raise(d->codeBase, e4index, "No index", d->impl->path.c_str()); }
int indexBottom(DATA4* d) { return indexTop(d); }
int indexSkip(DATA4* d, long) { return indexTop(d); }

}  // namespace xb
