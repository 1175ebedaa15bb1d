// DBF header and field descriptors: parsing with every bound checked, and
// building headers for new tables.
#include "engine/dbfformat.h"

#include <cctype>
#include <cstring>
#include <ctime>

#include "engine/xbase.h"

namespace xb {

namespace {

// Built by shifts, so the result does not depend on the host's byte order or on alignment: bytes
// 0x61 0x01 give 0x0161, 353.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x03: case 0x30: case 0x31: case 0x83: case 0x8B: case 0xF5: return true;
    default: return false;
  }
}

// strchr also finds the terminating NUL, so a zero type byte has to be ruled out separately.
bool knownType(char t) { return std::strchr("CNFDLMGBIYT0PW", t) != nullptr && t != 0; }

// Width a type must have to be read safely; 0 when any width will do.
int requiredWidth(char type, bool vfp) {
  switch (type) {
    case 'D': return 8;
    case 'L': return 1;
    case 'I': return 4;
    case 'Y': case 'T': return 8;
    // Outside VFP tables a B field is a memo reference, as hasMemoFields treats it, and its width
    // is left unchecked.
    case 'B': return vfp ? 8 : 0;
    case 'M': case 'G': case 'P': case 'W': return vfp ? 4 : 10;
    default: return 0;
  }
}

}  // namespace

bool TableHeader::hasMemoFields() const {
  for (const FieldDesc& f : fields)
    if (f.type == 'M' || f.type == 'G' || f.type == 'P' || f.type == 'W' ||
        (f.type == 'B' && !isVfp()))
      return true;
  return false;
}

// Needs only the 32 fixed bytes, so a caller can learn how much to read before calling
// parseHeader. The minimum of 33 is those bytes plus the 0x0D terminator.
size_t headerLength(const uint8_t* fixed, size_t size) {
  if (size < 32 || !knownVersion(fixed[0])) return 0;
  size_t len = le16(fixed + 8);
  return len < 33 ? 0 : len;
}

int parseHeader(const uint8_t* bytes, size_t size, TableHeader* out) {
  if (size < 32) return e4data;
  TableHeader h;
  h.version = bytes[0];
  if (!knownVersion(h.version)) return e4data;
  h.year = bytes[1];
  h.month = bytes[2];
  h.day = bytes[3];
  h.count = le32(bytes + 4);
  h.headerLen = le16(bytes + 8);
  h.recordLen = le16(bytes + 10);
  h.flags = bytes[28];
  h.codePage = bytes[29];
  if (h.headerLen < 33 || h.recordLen < 1) return e4data;
  // Only bytes that are both declared by the header and actually supplied may be scanned.
  size_t limit = std::min<size_t>(h.headerLen, size);
  if (limit < 33) return e4data;
  bool vfp = h.isVfp();
  uint32_t offset = 1;
  bool terminated = false;
  // Descriptors follow in 32-byte steps until 0x0D. With two fields the terminator sits at 96, so
  // the limit must be at least 97; running into the limit first leaves terminated false and the
  // header is refused.
  for (size_t pos = 32; pos < limit; pos += 32) {
    if (bytes[pos] == 0x0D) {
      terminated = true;
      break;
    }
    // Tested after the terminator, which is a single byte and needs no full 32 bytes behind it.
    if (pos + 32 > limit) return e4data;  // a descriptor overruns the header
    const uint8_t* d = bytes + pos;
    FieldDesc f;
    size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    if (n == 0) return e4data;
    f.name.assign(reinterpret_cast<const char*>(d), n);
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    f.type = static_cast<char>(std::toupper(d[11]));
    if (!knownType(f.type)) return e4data;
    f.len = d[16];
    f.dec = d[17];
    f.flags = d[18];
    if (f.len == 0) return e4data;
    int need = requiredWidth(f.type, vfp);
    if (need != 0 && f.len != need) return e4data;
    // Offsets stored by other writers may be garbage: count them ourselves.
    f.offset = offset;
    offset += f.len;
    // Slack at the end of a record is accepted, an overrun is not: with recordLen 11, one field of
    // width 10 ends at exactly 11 and passes.
    if (offset > h.recordLen) return e4data;  // the fields overrun the record
    h.fields.push_back(std::move(f));
  }
  if (!terminated || h.fields.empty()) return e4data;
  *out = std::move(h);
  return 0;
}

// Works on its own copy of the fields, normalising names, types and widths there; out is assigned
// only on success.
int buildHeader(uint8_t version, std::vector<FieldDesc> fields, TableHeader* out) {
  TableHeader h;
  h.version = version;
  bool vfp = h.isVfp();
  if (fields.empty() || fields.size() > 255) return e4create;
  uint32_t offset = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldDesc& f = fields[i];
    if (f.name.empty() || f.name.size() > 10 || !std::isalpha(static_cast<unsigned char>(f.name[0])))
      return e4create;
    for (char& c : f.name) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return e4create;
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Earlier names are already upper-cased, so "Name" and "NAME" count as duplicates.
    for (size_t j = 0; j < i; ++j)
      if (fields[j].name == f.name) return e4create;
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    switch (f.type) {
      case 'C':
        if (f.len < 1) return e4create;
        f.dec = 0;
        break;
      case 'N': case 'F':
        // Decimals need room for the point and one digit before it: width 5 allows at most 3.
        if (f.len < 1 || f.len > 20 || (f.dec > 0 && f.dec + 2 > f.len)) return e4create;
        break;
      case 'D': case 'L': case 'I': case 'Y': case 'T': case 'M':
        // The caller's width is ignored for these types; the format fixes it.
        f.len = static_cast<uint8_t>(requiredWidth(f.type, vfp));
        if (f.type != 'Y') f.dec = 0;
        break;
      case 'B':
        if (!vfp) return e4create;
        f.len = 8;
        break;
      default:
        return e4create;
    }
    f.offset = offset;
    offset += f.len;
    // Must precede the narrowing to 16 bits below, or a long record would wrap to a small
    // recordLen.
    if (offset > 65535) return e4create;
    // M is the only memo type the switch lets through, so testing it alone is enough.
    if (f.type == 'M') h.flags |= kFlagMemo;
  }
  h.fields = std::move(fields);
  h.recordLen = static_cast<uint16_t>(offset);
  // Two fields give 32 + 64 + 1 = 97, or 360 for VFP, whose extra 263 bytes writeHeader leaves
  // zero after the terminator.
  h.headerLen = static_cast<uint16_t>(32 + 32 * h.fields.size() + 1 + (vfp ? 263 : 0));
  h.codePage = kCodePageThai;
  stampToday(&h);
  *out = std::move(h);
  return 0;
}

void stampToday(TableHeader* h) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The year is kept as two digits: tm_year 125, for 2025, is stored as 25.
  h->year = static_cast<uint8_t>(tm.tm_year % 100);
  h->month = static_cast<uint8_t>(tm.tm_mon + 1);
  h->day = static_cast<uint8_t>(tm.tm_mday);
}

void writeFixed(const TableHeader& h, uint8_t out[32]) {
  std::memset(out, 0, 32);
  out[0] = h.version;
  out[1] = h.year;
  out[2] = h.month;
  out[3] = h.day;
  put32(out + 4, h.count);
  put16(out + 8, h.headerLen);
  put16(out + 10, h.recordLen);
  out[28] = h.flags;
  out[29] = h.codePage;
}

std::vector<uint8_t> writeHeader(const TableHeader& h) {
  // headerLen must cover the fixed bytes, 32 per field and the terminator, as buildHeader computes
  // it, because it alone sizes the buffer written below.
  std::vector<uint8_t> bytes(h.headerLen, 0);
  writeFixed(h, bytes.data());
  size_t pos = 32;
  bool vfp = h.isVfp();
  for (const FieldDesc& f : h.fields) {
    uint8_t* d = bytes.data() + pos;
    // At most ten characters are copied, so the eleventh byte stays zero and ends the name.
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
    d[11] = static_cast<uint8_t>(f.type);
    if (vfp) put32(d + 12, f.offset);
    d[16] = f.len;
    d[17] = f.dec;
    d[18] = f.flags;
    pos += 32;
  }
  bytes[pos] = 0x0D;
  return bytes;
}

// rec points at the start of the record; field offsets begin at 1, so the deletion byte is left
// alone.
void blankField(const FieldDesc& f, bool vfp, char* rec) {
  char* p = rec + f.offset;
  switch (f.type) {
    case 'B':
      std::memset(p, vfp ? 0 : ' ', f.len);
      break;
    case 'I': case 'Y': case 'T': case '0':
      std::memset(p, 0, f.len);
      break;
    case 'M': case 'G': case 'P': case 'W':
      std::memset(p, vfp ? 0 : ' ', f.len);
      break;
    default:
      std::memset(p, ' ', f.len);
  }
}

}  // namespace xb
