// Reading a record as it is stored, beside the handle's own buffer: what a
// save keeps as a before-image. Neither the handle's position nor its buffer
// (nor a memo assigned and not yet written) changes.
#include <cstring>

#include "engine/internal.h"
#include "engine/memo4.h"

using namespace xb;

int d4recordStored(DATA4* d, long rec, char* image) {
  if (d == nullptr || image == nullptr) return -1;
  if (pending(d->codeBase)) return e4codeBase;
  Data4Impl& t = *d->impl;
  // A record within the count last seen is there still: shared, nobody can
  // shorten the table (a pack or zap needs it to themselves), so the header
  // need not be read again.
  if (!ownsTable(t) && rec >= 1 && rec <= t.lastCount) {
    // What the save's batch keeps back is stored as far as this handle goes.
    if (const char* waiting = pendingRecord(t, rec)) {
      std::memcpy(image, waiting, t.header.recordLen);
      return 0;
    }
    // Under this handle's lock the image it knows is the disk's.
    if (const char* held = heldRecord(t, rec)) {
      std::memcpy(image, held, t.header.recordLen);
      return 0;
    }
    size_t got = 0;
    t.file.readAt(recordOffset(t, rec), image, t.header.recordLen, &got);
    if (got != t.header.recordLen) return r4entry;
    holdRecord(t, rec, image);
    return 0;
  }
  return readRecordInto(t, rec, image);
}

const char* f4memoStored(FIELD4* f, const char* image, long* len) {
  if (len != nullptr) *len = 0;
  if (f == nullptr || image == nullptr) return nullptr;
  Data4Impl& t = *f->data->impl;
  if (pending(t.cb)) return nullptr;
  const char* p = image + f->desc.offset;
  uint32_t block = 0;
  if (t.header.isVfp()) {
    for (int i = 3; i >= 0; --i) block = (block << 8) | static_cast<uint8_t>(p[i]);
  } else {
    for (int i = 0; i < f->desc.len; ++i)
      if (p[i] >= '0' && p[i] <= '9') block = block * 10 + static_cast<uint32_t>(p[i] - '0');
  }
  f->text.clear();
  if (block != 0) {
    if (!t.memo) {
      raise(t.cb, e4memo, "Memo file missing:", t.path.c_str());
      return nullptr;
    }
    if (int rc = t.memo->read(block, &f->text); rc < 0) {
      f->text.clear();
      raise(t.cb, rc, "Memo pointer out of range:", t.path.c_str(), static_cast<long>(block));
      return nullptr;
    }
  }
  if (len != nullptr) *len = static_cast<long>(f->text.size());
  return f->text.data();
}
