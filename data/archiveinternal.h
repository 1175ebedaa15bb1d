// What the archive's writer and reader share and no other subsystem may
// call: the little-endian fields of the headers, the name helpers, and the
// state of a run's stream.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <cstring>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/archivecodec.h"
#include "engine/file4.h"

namespace backup {

inline void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

inline std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The codec's input taken from a byte string (from *pos on), and its
// output added to one.
inline codec::Source StringSource(const std::string& bytes, size_t* pos) {
  return [&bytes, pos](unsigned char* b, size_t cap) -> long {
    const size_t take = std::min(cap, bytes.size() - *pos);
    std::memcpy(b, bytes.data() + *pos, take);
    *pos += take;
    return static_cast<long>(take);
  };
}
inline codec::Sink StringSink(std::string* out) {
  return [out](const unsigned char* b, size_t len) {
    out->append(reinterpret_cast<const char*>(b), len);
    return true;
  };
}

struct Run::Impl {
  // Writing.
  std::string archivePath;
  std::string writePath;  // the temporary name of a folder archive
  bool folderTemp = false;
  xb::File vol;
  VolumeHeader header;
  int volume = 0;
  uint64_t volPos = 0;
  uint64_t streamWritten = 0;
  uint64_t streamAppended = 0;
  std::vector<unsigned char> buf;
  std::deque<uint64_t> headerStarts;
  std::vector<std::string> volumePaths;

  // The codec's temporary file.
  xb::File codecTemp;
  std::string codecTempPath;

  // Reading.
  xb::File rvol;
  std::string rpath;
  VolumeHeader rhead;
  uint64_t rpos = 0;
  std::vector<unsigned char> rbuf;
  size_t rstart = 0;
  bool ended = false;
  bool truncated = false;

  // Progress: bytes read so far, by the run's thread and by compressions
  // ahead on others; only the run's thread tells the observer.
  std::atomic<uint64_t> progressBytes{0};
  int lastPercent = -1;

  void resetStream() {
    vol.close();
    volume = 0;
    volPos = 0;
    streamWritten = streamAppended = 0;
    buf.clear();
    buf.reserve(kStreamBufferSize);
    headerStarts.clear();
    volumePaths.clear();
    header = VolumeHeader();
    rvol.close();
    rbuf.clear();
    rbuf.reserve(kLargeStreamBufferSize);
    rstart = 0;
    rpos = 0;
    ended = truncated = false;
    progressBytes = 0;
    lastPercent = -1;
  }
  void dropCodecTemp() {
    codecTemp.close();
    xb::discardTemp(codecTempPath);
    codecTempPath.clear();
  }
};

}  // namespace backup
