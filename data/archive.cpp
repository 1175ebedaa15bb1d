// The archive's formats and names: the volume and entry headers, the
// patterns a backup takes and a restore selects, the name a restore writes,
// and the run both share.
#include "data/archive.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "data/archiveinternal.h"

namespace backup {

// Turns volume and entry headers into fixed-size byte records and back, matches file names against
// patterns, and keeps the stop state of a run. Each encoder and its decoder share the same byte
// offsets, so one cannot change without the other. WildcardMatch takes a name as a whole, while
// Matches83 compares base and extension apart. A Run stops through its stop flag, set by Fail,
// Stop or a confirmed cancel; nothing here clears it again.
const std::vector<std::string>& StandardPatterns() {
  static const std::vector<std::string> patterns = {"*.dbf", "*.r*", "*.cfg"};
  return patterns;
}

// The fields are packed without alignment: version at 0, volume at 2, first entry at 4, status at
// 8, time at 9 and the company field from 13 to the end at 78.
void EncodeVolumeHeader(const VolumeHeader& h, unsigned char out[kVolumeHeaderSize]) {
  std::memset(out, 0, kVolumeHeaderSize);
  put16(out, h.version);
  put16(out + 2, h.volume);
  put32(out + 4, h.firstEntry);
  out[8] = static_cast<unsigned char>(h.status);
  put32(out + 9, h.time);
  // Cut to 64 bytes, so the zeroed field keeps its NUL. After a first name of 40 bytes a second of
  // up to 23 fits (40 + 1 + 23 + 1 = 65); a longer one is left out whole, not cut.
  const size_t first = std::min<size_t>(h.company.size(), kCompanyField - 1);
  std::memcpy(out + 13, h.company.data(), first);
  // The name in the other language follows the first one's NUL when both
  // fit; a reader that knows one name reads up to the first NUL.
  if (!h.otherCompany.empty() && first + 1 + h.otherCompany.size() + 1 <= static_cast<size_t>(kCompanyField))
    std::memcpy(out + 13 + first + 1, h.otherCompany.data(), h.otherCompany.size());
}

VolumeHeader DecodeVolumeHeader(const unsigned char in[kVolumeHeaderSize]) {
  VolumeHeader h;
  h.version = get16(in);
  h.volume = get16(in + 2);
  h.firstEntry = get32(in + 4);
  h.status = static_cast<char>(in[8]);
  h.time = get32(in + 9);
  const char* name = reinterpret_cast<const char*>(in + 13);
  h.company.assign(name, strnlen(name, kCompanyField - 1));
  // Mirrors the encoder's limit: a first name of 40 bytes leaves 24, so at most 23 are read as the
  // second name. In an archive of one name the zeros after it give an empty string.
  const size_t rest = kCompanyField - 1 - h.company.size();
  if (rest > 1) h.otherCompany.assign(name + h.company.size() + 1, strnlen(name + h.company.size() + 1, rest - 1));
  return h;
}

// The bytes between the fields (54 to 59, 62 to 69, 74 to 77 and 82 to 85) are written as zeros.
void EncodeEntryHeader(const EntryHeader& h, unsigned char out[kEntryHeaderSize]) {
  std::memset(out, 0, kEntryHeaderSize);
  std::memcpy(out, h.name.data(), std::min<size_t>(h.name.size(), kNameField - 1));
  put32(out + 50, h.written);
  put16(out + 60, h.mode);
  put32(out + 70, h.size);
  put32(out + 78, h.mtime);
  put32(out + 86, h.stored);
  out[90] = static_cast<unsigned char>(h.method);
}

EntryHeader DecodeEntryHeader(const unsigned char in[kEntryHeaderSize]) {
  EntryHeader h;
  const char* name = reinterpret_cast<const char*>(in);
  // A field without a NUL gives a name of 50 characters, which SafeEntryName refuses for its
  // length.
  h.name.assign(name, strnlen(name, kNameField));
  h.written = get32(in + 50);
  h.mode = get16(in + 60);
  h.size = get32(in + 70);
  h.mtime = get32(in + 78);
  h.stored = get32(in + 86);
  h.method = static_cast<char>(in[90]);
  return h;
}

bool NameFieldValid(const unsigned char in[kNameField]) {
  for (int i = 0; i < kNameField; ++i) {
    if (in[i] == 0) return true;
    if (in[i] < 32) return false;
  }
  return false;  // no NUL
}

bool SafeEntryName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.size() >= static_cast<size_t>(kNameField)) return false;
  // Read as unsigned, so bytes above 127, such as Thai letters, do not count as below 32.
  for (unsigned char c : name)
    if (c < 32 || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

bool WildcardMatch(const std::string& name, const std::string& pattern) {
  // Iterative '*' matching with back-tracking to the last star.
  size_t n = 0, p = 0, star = std::string::npos, mark = 0;
  auto same = [](char a, char b) {
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    return a == b;
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // Lets the last star take one more character and tries again. With "a.dbf" and "*.dbf" the
      // '.' fails against 'a', so n becomes 1 and ".dbf" then matches to the end. Earlier stars
      // need no second try.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// Base (up to the last dot) and extension with its dot.
void split83(const std::string& s, std::string* base, std::string* ext) {
  // Only the last dot splits: "a.b.dbf" gives "a.b" and ".dbf".
  size_t dot = s.rfind('.');
  if (dot == std::string::npos) {
    *base = s;
    ext->clear();
  } else {
    *base = s.substr(0, dot);
    *ext = s.substr(dot);
  }
}

// Both sides are cut to width first, so characters beyond it never decide. What follows a '*' is
// ignored, and '?' needs a character to stand for.
bool partMatches(std::string name, std::string pattern, size_t width) {
  name = upper(name.substr(0, std::min(name.size(), width)));
  pattern = upper(pattern.substr(0, std::min(pattern.size(), width)));
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= name.size()) return false;
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return name.size() == pattern.size();
}

}  // namespace

// The extension's four characters include the dot. A pattern without a dot matches only names
// without an extension, so "*" does not take "a.dbf", and "*.*" does not take a name without a
// dot.
bool Matches83(const std::string& name, const std::string& pattern) {
  std::string nb, ne, pb, pe;
  split83(name, &nb, &ne);
  split83(pattern, &pb, &pe);
  return partMatches(nb, pb, 8) && partMatches(ne, pe, 4);
}

std::string RestoredName(const std::string& name) {
  std::string base, ext;
  split83(name, &base, &ext);
  size_t end = base.find_last_not_of(' ');
  base = end == std::string::npos ? std::string() : base.substr(0, end + 1);
  return base + ext;
}

Run::Run(Observer* o) : observer(o), impl(new Impl) {
  clock = [] { return static_cast<uint32_t>(::time(nullptr)); };
}

// The temporary files are removed first, because their names are held in impl.
Run::~Run() {
  impl->dropCodecTemp();
  if (!impl->writePath.empty()) xb::discardTemp(impl->writePath);
  delete impl;
}

// The request is cleared only after the answer, so repeated requests during the question count as
// one. After a refusal the run goes on and a later request asks again. Without an observer a
// request counts as confirmed.
bool Run::Cancelled() {
  if (cancelRequest.load(std::memory_order_relaxed)) {
    bool confirmed = observer == nullptr || observer->ConfirmCancel();
    cancelRequest = false;
    if (confirmed) stop = true;
  }
  return stop.load(std::memory_order_relaxed);
}

// The stop is set before the observer is told; a message numbered 0 stops the run silently.
void Run::Fail(const MessageArgs& message) {
  stop = true;
  if (observer != nullptr && message.number != 0) observer->Message(message);
}

void Run::Stop() { stop = true; }

}  // namespace backup
