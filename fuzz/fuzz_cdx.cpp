// libFuzzer harness of the CDX layer: open a file made from the input, then
// walk, count, seek, insert and remove on every tag. Whatever the bytes,
// the code must answer with a result code: no crash, no sanitizer report,
// no endless walk.
//
// The first input byte picks the mode: even, the rest is the whole file;
// odd, the rest is a list of (offset 2 bytes, value) patches applied to a
// sound three-tag file built at start-up, which reaches deep pages sooner.
// With QV_CDX_SEEDS=folder set, start-up also writes that sound file there
// as a seed for raw mode.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/cdx/cdx.h"
#include "engine/xbase.h"
#include "tests/helpers/cdx_testutil.h"

using namespace xb::cdx;

namespace {

std::string g_path;
std::string g_base;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void buildBase() {
  KeyList codes(6, KeyKind::Character), amounts(8, KeyKind::Binary), names(12, KeyKind::Character);
  for (uint32_t r = 1; r <= 900; ++r) {
    codes.add("C" + std::to_string(r * 37 % 1000), r);
    amounts.add(cdxtest::numberKey((static_cast<int>(r % 200) - 100) / 4.0), r);
    names.add(std::string(r % 3, ' ') + "N" + std::to_string(r % 450), r);
  }
  CdxFile f;
  f.create(g_path,
           {{{"CODE", "CODE", "", 6, KeyKind::Character, 0, false}, &codes},
            {{"AMT", "AMT", "AMT>0", 8, KeyKind::Binary, 0, true}, &amounts},
            {{"NAME", "NAME", "", 12, KeyKind::Character, r4uniqueContinue, false}, &names}});
  f.close();
  g_base = readAll(g_path);
}

void exercise(Tag& tag, const uint8_t* data, size_t size, uint64_t fileSize) {
  // A sound file of this size cannot hold more entries than this.
  const uint64_t bound = (fileSize / 512 + 1) * 500;
  Cursor c;
  uint64_t steps = 0;
  for (int rc = tag.first(c); rc == 0; rc = tag.next(c))
    if (++steps > bound) __builtin_trap();
  steps = 0;
  for (int rc = tag.last(c); rc == 0; rc = tag.prev(c))
    if (++steps > bound) __builtin_trap();
  tag.count();
  std::string key;
  for (size_t i = 0; i < size && i < 64; i += 4) {
    key.assign(reinterpret_cast<const char*>(data + i), std::min<size_t>(4, size - i));
    tag.seek(key, c);
    tag.next(c);
    tag.prev(c);
    uint32_t recno = 1 + data[i] * 7u;
    if (data[i] & 1)
      tag.insert(key, recno);
    else
      tag.remove(key, recno);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/fuzzcdx-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  g_path = std::string(dir) + "/f.cdx";
  buildBase();
  if (const char* seeds = std::getenv("QV_CDX_SEEDS"))
    writeAll(std::string(seeds) + "/base.cdx", std::string(1, '\0') + g_base);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes;
  if (data[0] % 2 == 0) {
    bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    bytes = g_base;
    for (size_t i = 1; i + 3 <= size; i += 3) {
      size_t at = (data[i] | data[i + 1] << 8) % bytes.size();
      bytes[at] = static_cast<char>(data[i + 2]);
    }
  }
  writeAll(g_path, bytes);
  CdxFile f;
  if (f.open(g_path, false) != 0) return 0;
  size_t n = 0;
  for (Tag* tag : f.tags()) {
    if (++n > 4) break;
    tag->setKeyKind(data[0] & 2 ? KeyKind::Binary : KeyKind::Character);
    tag->setUniqueCode(r4unique);
    exercise(*tag, data, size, bytes.size());
  }
  // A rebuild must always give a sound tag, whatever it replaced.
  if (!f.tags().empty()) {
    Tag& tag = *f.tags()[0];
    KeyList keys(tag.keyLen(), tag.spec().kind);
    for (uint32_t r = 1; r <= 50; ++r) keys.add(std::to_string(r * 13 % 17), r);
    if (tag.rebuild(keys) == 0 && tag.count() < 0) __builtin_trap();
  }
  return 0;
}
