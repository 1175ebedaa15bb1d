// The DBF file header and field descriptors: reading them from bytes with
// every bound checked, and writing them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xb {

struct FieldDesc {
  std::string name;  // upper case as stored
  char type = 'C';   // stored letter
  uint32_t offset = 0;  // in the record, the deletion byte being offset 0
  uint8_t len = 0;
  uint8_t dec = 0;
  uint8_t flags = 0;  // 0x01 system, 0x02 nullable, 0x04 binary
};

struct TableHeader {
  uint8_t version = 0x30;
  uint8_t year = 0, month = 0, day = 0;
  uint32_t count = 0;
  uint16_t headerLen = 0;
  uint16_t recordLen = 0;
  uint8_t flags = 0;     // 0x01 production CDX, 0x02 memo
  uint8_t codePage = 0;
  std::vector<FieldDesc> fields;

  bool isVfp() const { return version == 0x30 || version == 0x31; }
  bool hasMemoFields() const;
};

constexpr uint8_t kCodePageThai = 0x7C;
constexpr uint8_t kFlagProductionIndex = 0x01;
constexpr uint8_t kFlagMemo = 0x02;

// Parses the fixed header and the descriptors from the first bytes of a file
// (at least the header length, or the whole file when shorter). Returns 0 or
// a negative engine error code; never reads out of bounds.
int parseHeader(const uint8_t* bytes, size_t size, TableHeader* out);
// Bytes needed to hold the whole header, from the 32 fixed bytes; 0 when they
// are no valid header.
size_t headerLength(const uint8_t* fixed32, size_t size);

// Builds a header for new fields: offsets, record length, header length.
// Returns 0 or a negative error code (bad name, type, length).
int buildHeader(uint8_t version, std::vector<FieldDesc> fields, TableHeader* out);
// Serialises the whole header (header length bytes).
std::vector<uint8_t> writeHeader(const TableHeader& h);
// The 32 fixed bytes only (used to rewrite count and date).
void writeFixed(const TableHeader& h, uint8_t out[32]);

// Sets the header's last-update date to today.
void stampToday(TableHeader* h);

// Blank value of one field, written into rec at its offset.
void blankField(const FieldDesc& f, bool vfp, char* rec);

}  // namespace xb
