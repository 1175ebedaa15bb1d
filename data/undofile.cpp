// Undo files of saves, and their recovery.
//
// A header (magic, process id, generation) followed by framed entries (kind,
// length, payload, checksum). A frame that does not check out ends the file:
// a program killed while writing it had not made the change it protects
// yet. A file is used again for the next save of its program (see Spare):
// each use has a new generation, which every frame's checksum takes in, so
// frames of an earlier save that lie past the last one written never check
// out and the file needs no cutting back. Generation 0 marks a file between
// two saves (the last one final or put back): it holds no save, whatever
// frames lie behind the header.
//   T  a table: id, path, record width, memo field numbers, index files;
//      a file in the undo file's folder (or below it) is named relative to
//      that folder, so a copy of the folder recovers into itself
//   B  before-image: table, record, stored bytes, memo texts
//   W  the bytes a write is about to store
//   N  record N is about to be appended to the table; the W after it holds
//      the record's bytes, so recovery tells the append from a later
//      record that took the number when the append never happened
#include "data/undofile.h"

#include <dirent.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "engine/xbase.h"

namespace undo {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'U', 'N', 'D', 'O', '1', '\n'};
constexpr const char* kPrefix = "QVUNDO_";
constexpr const char* kSuffix = ".UND";
constexpr size_t kHeaderSize = sizeof kMagic + 8;  // the magic, the process id and the generation
constexpr size_t kFrameOverhead = 9;                 // kind, length, checksum
constexpr off_t kGenerationAt = sizeof kMagic + 4;
constexpr uint32_t kIdle = 0;  // the generation of a file between saves

// This process's id, kept: the hot-save check asks for it before every
// lock. A forked child learns its own as it starts.
pid_t g_pid = 0;
pid_t selfPid() {
  static const bool hooked = [] { return pthread_atfork(nullptr, nullptr, [] { g_pid = getpid(); }) == 0; }();
  if (g_pid == 0 || !hooked) g_pid = getpid();
  return g_pid;
}

enum Kind : uint8_t { kTable = 'T', kBefore = 'B', kWritten = 'W', kAppended = 'N' };

// A check of a frame's bytes, eight at a time: enough to tell a frame cut
// short by a kill from a whole one, and cheap beside the write it guards.
uint32_t checksum(const void* data, size_t n, uint32_t generation) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = (0x9E3779B97F4A7C15ull ^ n) + (uint64_t{generation} << 32) * 0xD6E8FEB86659FD93ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  for (size_t k = 0; i + k < n; ++k) tail |= uint64_t{p[i + k]} << (8 * k);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

void put32(std::string& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.append(b, 4);
}

void putText(std::string& out, std::string_view s) {
  put32(out, static_cast<uint32_t>(s.size()));
  out.append(s.data(), s.size());
}

class Reader {
 public:
  Reader(const char* p, size_t n) : p_(p), n_(n) {}
  uint32_t get32() {
    if (n_ - at_ < 4) {
      ok_ = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p_[at_ + i]);
    at_ += 4;
    return v;
  }
  std::string text() {
    uint32_t len = get32();
    if (!ok_ || n_ - at_ < len) {
      ok_ = false;
      return {};
    }
    std::string s(p_ + at_, len);
    at_ += len;
    return s;
  }
  bool ok() const { return ok_; }

 private:
  const char* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

// A frame of n payload bytes begins: the caller writes them, then
// closeFrame. The room is had once, so the payload's pieces never move.
void openFrame(std::string& out, Kind kind, size_t n) {
  out.reserve(out.size() + kFrameOverhead + n);
  out.push_back(static_cast<char>(kind));
  put32(out, static_cast<uint32_t>(n));
}

// The checksum is left open: File::Append seals the frame with its file's
// generation.
void closeFrame(std::string& out) { put32(out, 0); }

// Seals the frames of bytes from at on.
void seal(std::string& bytes, size_t at, uint32_t generation) {
  while (bytes.size() - at >= kFrameOverhead) {
    const size_t n = Reader(bytes.data() + at + 1, 4).get32();
    const uint32_t sum = checksum(bytes.data() + at, 5 + n, generation);
    for (int i = 0; i < 4; ++i) bytes[at + 5 + n + i] = static_cast<char>(sum >> (8 * i));
    at += kFrameOverhead + n;
  }
}

void putHeader(std::string& out, pid_t pid, uint32_t generation) {
  out.append(kMagic, sizeof kMagic);
  put32(out, static_cast<uint32_t>(pid));
  put32(out, generation);
}

bool isMemo(FIELD4* f) {
  int t = f4type(f);
  return t == 'M' || t == 'X' || t == 'G';
}

// The index files of a table's tags, each once, in the order of the tags.
template <typename Each>
void forEachIndexFile(DATA4* d, Each each) {
  for (TAG4* t = d4tagNext(d, nullptr); t != nullptr; t = d4tagNext(d, t)) {
    const char* name = i4fileName(t4index(t));
    if (name == nullptr) continue;
    bool seen = false;
    for (TAG4* e = d4tagNext(d, nullptr); e != t && !seen; e = d4tagNext(d, e)) {
      const char* earlier = i4fileName(t4index(e));
      seen = earlier != nullptr && std::strcmp(earlier, name) == 0;
    }
    if (!seen) each(std::string_view(name));
  }
}

// Who holds an undo file: its saver locks all of it but byte 1, whoever
// puts it back locks all of it; so one question tells a living save from a
// dead one and from one being put back.
constexpr off_t kRecoveryByte = 1;

int lockRange(int fd, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fcntl(fd, F_OFD_SETLK, &fl);
}

int lockWhole(int fd) { return lockRange(fd, 0, 0); }

int lockAsSaver(int fd) {
  return lockRange(fd, 0, kRecoveryByte) == 0 && lockRange(fd, kRecoveryByte + 1, 0) == 0 ? 0 : -1;
}

enum class Holder { Nobody, Saver, Recovery, Unknown };

Holder holderOf(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fd < 0 || fcntl(fd, F_OFD_GETLK, &fl) != 0) return Holder::Unknown;
  if (fl.l_type == F_UNLCK) return Holder::Nobody;
  const bool coversByte = fl.l_start <= kRecoveryByte && (fl.l_len == 0 || fl.l_start + fl.l_len > kRecoveryByte);
  return coversByte ? Holder::Recovery : Holder::Saver;
}

bool writeAll(int fd, const char* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

unsigned g_sequence = 0;

}  // namespace

namespace {

// A file's name as the undo file in folder keeps it: relative to the folder
// when the file lies in it or below, else as it stands.
std::string nameFrom(const std::string& folder, std::string_view file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::absolute(folder.empty() ? "." : folder, ec), ec);
  if (ec) return std::string(file);
  const fs::path target = fs::weakly_canonical(fs::absolute(fs::path(file), ec), ec);
  if (ec) return std::string(file);
  const fs::path relative = target.lexically_relative(base);
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::string(file);
  return relative.string();
}

// The file a name read from the undo file in folder stands for.
std::string fileFrom(const std::string& folder, const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  return (folder.empty() ? std::string(".") : folder) + "/" + name;
}

}  // namespace

void AddTable(std::string& out, int id, DATA4* d, const std::vector<int>& memos, const std::string& folder) {
  const std::string path = nameFrom(folder, d4fileName(d));
  std::vector<std::string> indexes;
  forEachIndexFile(d, [&](std::string_view name) { indexes.push_back(nameFrom(folder, name)); });
  size_t n = 4 + 4 + path.size() + 4 + 4 + 4 * memos.size() + 4;
  for (const std::string& name : indexes) n += 4 + name.size();
  openFrame(out, kTable, n);
  put32(out, static_cast<uint32_t>(id));
  putText(out, path);
  put32(out, static_cast<uint32_t>(d4recWidth(d)));
  put32(out, static_cast<uint32_t>(memos.size()));
  for (int j : memos) put32(out, static_cast<uint32_t>(j));
  put32(out, static_cast<uint32_t>(indexes.size()));
  for (const std::string& name : indexes) putText(out, name);
  closeFrame(out);
}

void AddBefore(std::string& out, int table, long rec, std::string_view image,
               const std::vector<std::string>& memoTexts) {
  size_t n = 8 + 4 + image.size() + 4;
  for (const std::string& text : memoTexts) n += 4 + text.size();
  openFrame(out, kBefore, n);
  put32(out, static_cast<uint32_t>(table));
  put32(out, static_cast<uint32_t>(rec));
  putText(out, image);
  put32(out, static_cast<uint32_t>(memoTexts.size()));
  for (const std::string& text : memoTexts) putText(out, text);
  closeFrame(out);
}

void AddWritten(std::string& out, int table, long rec, std::string_view image) {
  openFrame(out, kWritten, 8 + 4 + image.size());
  put32(out, static_cast<uint32_t>(table));
  put32(out, static_cast<uint32_t>(rec));
  putText(out, image);
  closeFrame(out);
}

void AddAppended(std::string& out, int table, long rec) {
  openFrame(out, kAppended, 8);
  put32(out, static_cast<uint32_t>(table));
  put32(out, static_cast<uint32_t>(rec));
  closeFrame(out);
}

namespace {

// Whether the name still leads to the file held open.
bool sameFile(int fd, const std::string& path) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

}  // namespace

namespace {

// The file of the last save that ended, kept for the next save of this
// thread in the same folder: still locked and under its undo file's name,
// its header's generation set to idle, which no recovery reads as a save
// and which the opening removes once the program is gone. Its old frames
// stay: the next save's first write puts a header with a new generation
// before its entries. Neither end of a save renames the file: a rename
// costs more than the save's other writes to it, and tells every other
// program watching the folder.
struct Spare {
  int fd = -1;
  pid_t pid = 0;
  uint32_t generation = 0;
  std::string folder, path;

  // Whether the name still leads to the file (a user may have removed it).
  bool stillNamed() const {
    struct stat st {};
    return fstat(fd, &st) == 0 && st.st_nlink > 0;
  }
  void drop() {
    if (fd < 0) return;
    // A forked child holds its parent's file: only the parent removes it.
    if (pid == selfPid()) unlink(path.c_str());
    close(fd);
    fd = -1;
  }
  ~Spare() { drop(); }
};

thread_local Spare g_spare;

std::string undoPath(const std::string& folder, pid_t pid) {
  return folder + "/" + kPrefix + std::to_string(pid) + "_" + std::to_string(++g_sequence) + kSuffix;
}

uint32_t nextGeneration(uint32_t generation) { return generation + 1 == kIdle ? kIdle + 1 : generation + 1; }

}  // namespace

bool File::SpareIn(const std::string& folder) {
  return g_spare.fd >= 0 && g_spare.pid == selfPid() && g_spare.folder == folder;
}

// Made under its own name (never over another file) and locked at once. A
// recovery that took the lock first treats the file, still short of a
// header, as left by a dead program and removes it: then another name is
// tried. A spare file becomes this save's with its new header and the
// first entries in one write, before any change they protect: killed part
// way, it still reads idle, or holds this save's generation before frames
// of the last save (which never check out) or before some of its own.
bool File::Append(const std::string& folder, std::string_view entries) {
  if (fd_ >= 0) return writeSealed(fd_, offset_, entries, 0, generation_);
  const pid_t pid = selfPid();
  if (g_spare.fd >= 0 && g_spare.pid == pid && g_spare.folder == folder && g_spare.stillNamed()) {
    const uint32_t generation = nextGeneration(g_spare.generation);
    uint64_t end = 0;
    if (writeSealed(g_spare.fd, end, entries, pid, generation)) {
      fd_ = g_spare.fd;
      path_ = g_spare.path;
      owner_ = pid;
      generation_ = generation;
      offset_ = end;
      g_spare.fd = -1;
      return true;
    }
  }
  g_spare.drop();
  for (int attempt = 0; fd_ < 0 && attempt < 1000; ++attempt) {
    std::string path = undoPath(folder, pid);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (lockAsSaver(fd) != 0 || !sameFile(fd, path)) {
      close(fd);
      continue;
    }
    fd_ = fd;
    path_ = path;
    owner_ = pid;
    generation_ = 1;
    offset_ = 0;
  }
  if (fd_ < 0) return false;
  return writeSealed(fd_, offset_, entries, pid, generation_);
}

// One write at offset, which moves past it: with a header first when
// headerPid is given (a file's first write), the entries sealed with
// generation. The bytes go through a buffer the file keeps for the next
// write.
bool File::writeSealed(int fd, uint64_t& offset, std::string_view entries, pid_t headerPid, uint32_t generation) {
  bytes_.clear();
  if (headerPid != 0) putHeader(bytes_, headerPid, generation);
  const size_t at = bytes_.size();
  bytes_.append(entries.data(), entries.size());
  seal(bytes_, at, generation);
  const bool written = writeAll(fd, bytes_.data(), bytes_.size(), offset);
  if (written) offset += bytes_.size();
  // The room of a large write is not kept.
  if (bytes_.capacity() > 64 * 1024) std::string().swap(bytes_);
  return written;
}

// The save ends when the header's generation reads idle: four bytes inside
// the file's first page, which a killed program leaves written whole or not
// at all. The file stays, locked, as the spare. When that write fails it is
// unlinked while still locked: a recovery that opened it before finds, once
// it has the lock, that the name no longer leads to it, and leaves it. A
// forked child that inherited its parent's save neither ends nor removes
// it.
void File::Remove() {
  if (fd_ < 0) return;
  const pid_t pid = selfPid();
  if (owner_ != pid) {
    close(fd_);
    fd_ = -1;
    return;
  }
  std::string idle;
  put32(idle, kIdle);
  if (g_spare.fd < 0 && writeAll(fd_, idle.data(), idle.size(), kGenerationAt)) {
    const size_t slash = path_.rfind('/');
    g_spare.fd = fd_;
    g_spare.pid = pid;
    g_spare.generation = generation_;
    if (slash == std::string::npos)
      g_spare.folder = ".";
    else
      g_spare.folder.assign(path_, 0, slash);
    g_spare.path = path_;
    fd_ = -1;
    return;
  }
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

void File::Keep() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

std::vector<int> MemoFields(DATA4* d) {
  std::vector<int> out;
  for (int j = 1; j <= d4numFields(d); ++j)
    if (isMemo(d4fieldJ(d, j))) out.push_back(j);
  return out;
}

std::string TableName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

int CutPastCount(DATA4* d, long lastAppended) {
  if (d == nullptr) return -1;
  const bool held = d4lockTestAppend(d) > 0;
  if (!held && d4lockAppend(d) != 0) return 0;  // an append in progress owns the end
  int result = 0;
  int fd = open(d4fileName(d), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  unsigned char h[12];
  struct stat st {};
  if (fd >= 0 && pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) && fstat(fd, &st) == 0) {
    const uint64_t count = h[4] | h[5] << 8 | h[6] << 16 | static_cast<uint64_t>(h[7]) << 24;
    const uint64_t header = h[8] | h[9] << 8, width = h[10] | h[11] << 8;
    const uint64_t end = header + count * width;  // where the end mark belongs
    const char mark = 0x1A;
    // Bytes past the records the save appended are no append of its: a
    // damaged count, whose records stay for the supervisor's repair.
    const bool appendsOnly =
        lastAppended > 0 && static_cast<uint64_t>(st.st_size) <= header + static_cast<uint64_t>(lastAppended) * width + 1;
    if (static_cast<uint64_t>(st.st_size) > end + 1 && appendsOnly) {
      result = pwrite(fd, &mark, 1, static_cast<off_t>(end)) == 1 && ftruncate(fd, static_cast<off_t>(end + 1)) == 0
                   ? 1
                   : -1;
    }
  }
  if (fd >= 0) close(fd);
  if (!held) d4unlockAppend(d);
  return result;
}

int PutBack(DATA4* d, const std::vector<int>& memos, long rec, bool appended, std::string_view image,
            const std::vector<std::string>& memoTexts) {
  d4changed(d, 0);
  // An append that never happened leaves nothing to mark.
  if (appended && rec > d4recCount(d)) return 0;
  int rc = d4go(d, rec);
  if (rc != 0) return rc < 0 ? rc : -1;
  if (appended) return d4deleted(d) ? 0 : d4delete(d);
  std::memcpy(d4record(d), image.data(), std::min(image.size(), static_cast<size_t>(d4recWidth(d))));
  for (size_t i = 0; i < memos.size() && i < memoTexts.size(); ++i) {
    rc = f4memoAssignN(d4fieldJ(d, memos[i]), memoTexts[i].data(), memoTexts[i].size());
    if (rc < 0) return rc;
  }
  d4changed(d, 1);
  return d4write(d, rec, 0);
}

}  // namespace undo

// ---------------------------------------------------------------------------
// Recovery.

namespace {

using namespace undo;

constexpr off_t kChangeMarkByte = 14;  // the engine's change mark in a table's header

// Read straight from the file: opening the table would already act on it.
bool markRaised(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  unsigned char b = 0;
  bool raised = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, &b, 1, kChangeMarkByte) == 1 && b != 0;
  close(fd);
  return raised;
}

// Why an undo file is kept: the problem and what it names, and the same
// in English.
struct Problem {
  UndoProblem problem = UndoProblem::Damaged;
  std::string table;
  std::string detail;
  std::string text;
};

struct UndoTable {
  std::string path;
  std::string name;
  long width = 0;
  std::vector<int> memos;
  std::vector<std::string> indexes;
  DATA4* d = nullptr;
};

struct Kept {
  int table;
  long rec;
  bool appended;
  std::string image;
  std::vector<std::string> memoTexts;
};

struct UndoFile {
  std::vector<UndoTable> tables;
  std::vector<Kept> kept;
  std::map<std::pair<int, long>, std::vector<std::string>> written;
};

// Whether the bytes (all of a file, or its start) hold a save: a header
// whose generation is not idle. One that is no undo file's counts, so that
// it is kept.
bool holdsSave(const std::string& bytes) {
  if (bytes.size() < kHeaderSize) return false;
  return std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
         Reader(bytes.data() + kGenerationAt, 4).get32() != kIdle;
}

// folder: the undo file's, which relative names are read from.
bool parseUndo(const std::string& bytes, const std::string& folder, UndoFile* out, Problem* why) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    *why = {UndoProblem::Damaged, "", "", "not an undo file"};
    return false;
  }
  const uint32_t generation = Reader(bytes.data() + sizeof kMagic + 4, 4).get32();
  size_t at = kHeaderSize;
  while (bytes.size() - at >= kFrameOverhead) {
    auto kind = static_cast<Kind>(static_cast<unsigned char>(bytes[at]));
    uint32_t n = Reader(bytes.data() + at + 1, 4).get32();
    if (bytes.size() - at - kFrameOverhead < n) break;
    if (Reader(bytes.data() + at + 5 + n, 4).get32() !=
        checksum(bytes.data() + at, 5 + static_cast<size_t>(n), generation))
      break;
    Reader r(bytes.data() + at + 5, n);
    at += kFrameOverhead + n;
    uint32_t table = r.get32();
    if (kind == kTable) {
      UndoTable t;
      t.path = fileFrom(folder, r.text());
      t.name = TableName(t.path);
      t.width = static_cast<long>(r.get32());
      uint32_t memos = r.get32();
      for (uint32_t i = 0; i < memos && r.ok(); ++i) t.memos.push_back(static_cast<int>(r.get32()));
      uint32_t indexes = r.get32();
      for (uint32_t i = 0; i < indexes && r.ok(); ++i) t.indexes.push_back(fileFrom(folder, r.text()));
      if (!r.ok() || table != out->tables.size()) {
        *why = {UndoProblem::Damaged, "", "", "damaged table entry"};
        return false;
      }
      out->tables.push_back(std::move(t));
      continue;
    }
    if (table >= out->tables.size()) {
      *why = {UndoProblem::Damaged, "", "", "entry for an unknown table"};
      return false;
    }
    long rec = static_cast<long>(r.get32());
    Kept k{static_cast<int>(table), rec, kind == kAppended, {}, {}};
    if (kind == kBefore) {
      k.image = r.text();
      uint32_t memos = r.get32();
      for (uint32_t i = 0; i < memos && r.ok(); ++i) k.memoTexts.push_back(r.text());
      out->kept.push_back(std::move(k));
    } else if (kind == kWritten) {
      out->written[{static_cast<int>(table), rec}].push_back(r.text());
    } else if (kind == kAppended) {
      out->kept.push_back(std::move(k));
    } else {
      *why = {UndoProblem::Damaged, "", "", "unknown entry"};
      return false;
    }
    if (!r.ok()) {
      *why = {UndoProblem::Damaged, "", "", "damaged entry"};
      return false;
    }
  }
  return true;
}

// Two images of a record agree when they do outside the memo fields, whose
// bytes are block numbers that a rewrite of the same text may move.
bool sameRecord(DATA4* d, const std::string& a, const std::vector<int>& memos, bool ignoreDeletion) {
  const char* now = d4record(d);
  auto width = static_cast<size_t>(d4recWidth(d));
  if (a.size() != width) return false;
  std::vector<char> counts(width, 1);
  if (ignoreDeletion) counts[0] = 0;
  for (int j : memos) {
    FIELD4* f = d4fieldJ(d, j);
    auto offset = static_cast<size_t>(f4ptr(f) - now);
    for (size_t k = 0; k < static_cast<size_t>(f4len(f)) && offset + k < width; ++k) counts[offset + k] = 0;
  }
  for (size_t i = 0; i < width; ++i)
    if (counts[i] && a[i] != now[i]) return false;
  return true;
}

std::string joinNames(const UndoFile& u) {
  std::string names;
  for (const UndoTable& t : u.tables) {
    if (!names.empty()) names += ", ";
    names += t.name;
  }
  return names;
}

// At a company's opening a table someone holds exclusively for a moment
// (another program's opening rebuilding its index, a pack) is waited for a
// while before the save is kept for it: only a table held longer is
// another user's. The check before a lock does not wait: it comes again.
constexpr int kExclusiveWaits = 200;
constexpr useconds_t kExclusiveWaitMicros = 50 * 1000;
thread_local bool t_openingWaits = false;

DATA4* openWhenFree(CODE4* cb, const std::string& path) {
  for (int attempt = 0;; ++attempt) {
    DATA4* d = d4open(cb, path.c_str());
    if (d != nullptr) return d;
    const int code = error4set(cb, 0);
    struct stat st {};
    if (!t_openingWaits || code != e4open || stat(path.c_str(), &st) != 0 || attempt >= kExclusiveWaits)
      return nullptr;
    usleep(kExclusiveWaitMicros);
  }
}

// Every kept record is locked and checked against what the save wrote (a
// record someone else changed since is never overwritten) before anything
// is put back. An append whose record is not the one logged never happened:
// a later record took its number, and it is left alone. A record changed
// by someone else keeps the whole file unless leaveChanged: then everything
// else is put back and the record is named in left. Tables the save
// appended to are cut back to their count (a killed append's bytes).
bool applyUndo(UndoFile& u, bool leaveChanged, std::vector<std::string>* left, Problem* why) {
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) {
    *why = {UndoProblem::EngineStart, "", "", "the table engine cannot start"};
    return false;
  }
  c4setAccessMode(&cb, OPEN4DENY_NONE);
  c4setLockAttempts(&cb, 1);
  c4setAutoOpen(&cb, 0);
  c4setSingleOpen(&cb, 0);
  c4setUnlockAuto(&cb, 0);
  c4setErrOpen(&cb, 0);
  c4setErrTagName(&cb, 0);
  c4setErrGo(&cb, 0);
  Problem failure;
  bool failed = false;
  auto fail = [&](UndoProblem problem, const std::string& table, const std::string& detail, const std::string& text) {
    if (failed) return;
    failed = true;
    failure = {problem, table, detail, text};
  };
  auto failRecord = [&](UndoProblem problem, const std::string& table, long rec, const char* what) {
    fail(problem, table, std::to_string(rec), table + " record " + std::to_string(rec) + what);
  };
  for (UndoTable& t : u.tables) {
    t.d = openWhenFree(&cb, t.path);
    if (t.d == nullptr) {
      fail(UndoProblem::TableOpen, t.name, "", t.name + " cannot be opened");
      break;
    }
    if (d4recWidth(t.d) != t.width) fail(UndoProblem::Layout, t.name, "", t.name + " has another record layout");
    // A writer killed between a record and its index left the index to be
    // rebuilt, which the engine does as it opens it under the table's file
    // lock: taken first (one try) while the mark stands, and kept until the
    // records are back, so nobody writes the table meanwhile. While a living
    // user holds a record of it the engine refuses the index, quietly here.
    if (!failed && !t.indexes.empty() && markRaised(t.path)) {
      d4lockAll(t.d);
      error4set(&cb, 0);
    }
    for (const std::string& i : t.indexes) {
      if (failed || i4open(t.d, i.c_str()) != nullptr) continue;
      const bool interrupted = error4code(&cb) == e4index;
      error4set(&cb, 0);
      const std::string index = i.substr(i.find_last_of("/\\") + 1);
      if (interrupted)
        fail(UndoProblem::IndexInUse, t.name, index,
             t.name + ": index " + index + " waits to be rebuilt until no other user holds a record of the table");
      else
        fail(UndoProblem::IndexOpen, t.name, index, t.name + ": index " + i + " cannot be opened");
    }
    if (failed) break;
  }
  std::vector<char> skip(u.kept.size(), 0);
  for (size_t i = 0; !failed && i < u.kept.size(); ++i) {
    const Kept& k = u.kept[i];
    UndoTable& t = u.tables[static_cast<size_t>(k.table)];
    if (k.appended && k.rec > d4recCount(t.d)) {
      skip[i] = 1;  // the append never happened
      continue;
    }
    if (d4lock(t.d, k.rec) != 0) {
      failRecord(UndoProblem::InUse, t.name, k.rec, " is in use");
      continue;
    }
    if (d4go(t.d, k.rec) != 0) {
      failRecord(UndoProblem::Unreadable, t.name, k.rec, " cannot be read");
      continue;
    }
    bool ours = !k.appended && sameRecord(t.d, k.image, t.memos, false);
    auto found = u.written.find({k.table, k.rec});
    if (found != u.written.end())
      for (const std::string& image : found->second) ours = ours || sameRecord(t.d, image, t.memos, k.appended);
    if (ours) continue;
    skip[i] = 1;
    if (k.appended) continue;  // a later record took the number of an append never made
    if (leaveChanged)
      left->push_back(t.name + " record " + std::to_string(k.rec));
    else
      failRecord(UndoProblem::ChangedSince, t.name, k.rec, " was changed by someone else since");
  }
  for (size_t i = u.kept.size(); !failed && i-- > 0;) {
    if (skip[i]) continue;
    const Kept& k = u.kept[i];
    UndoTable& t = u.tables[static_cast<size_t>(k.table)];
    if (PutBack(t.d, t.memos, k.rec, k.appended, k.image, k.memoTexts) != 0 || error4code(&cb) < 0)
      failRecord(UndoProblem::WriteBack, t.name, k.rec, " cannot be written back");
  }
  std::map<int, long> lastAppended;
  for (const Kept& k : u.kept)
    if (k.appended) lastAppended[k.table] = std::max(lastAppended[k.table], k.rec);
  for (const auto& [table, rec] : lastAppended) {
    UndoTable& t = u.tables[static_cast<size_t>(table)];
    if (t.d == nullptr) continue;
    d4unlock(t.d);
    CutPastCount(t.d, rec);
    error4set(&cb, 0);
  }
  error4set(&cb, 0);
  code4initUndo(&cb);
  if (failed) *why = failure;
  return !failed;
}

enum class Outcome { Gone, Busy, NotCovering, Restored, Kept };

// The table a hot-file check is about.
struct FileId {
  dev_t dev;
  ino_t ino;
};

bool covers(const UndoFile& u, const FileId& id) {
  for (const UndoTable& t : u.tables) {
    struct stat st {};
    if (stat(t.path.c_str(), &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino) return true;
  }
  return false;
}

// One undo file, taken under its lock: put back and removed, or kept. A
// file whose lock is held (its owner lives, or someone is putting it back)
// is Busy; one that went away meanwhile is Gone. With only, a file that
// covers no such table is left as it is. covering tells whether a readable
// file covers the table about.
Outcome recoverFile(const std::string& path, const FileId* only, bool leaveChanged, std::string* names,
                    std::vector<std::string>* left, Problem* why, bool probeOnly = false,
                    const FileId* about = nullptr, bool* covering = nullptr) {
  int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Outcome::Gone;
  if (lockWhole(fd) != 0) {
    close(fd);
    return Outcome::Busy;
  }
  // Its owner may have ended the save and removed the file meanwhile, or
  // another survivor put it back first.
  struct stat held {};
  if (!sameFile(fd, path) || fstat(fd, &held) != 0) {
    close(fd);
    return Outcome::Gone;
  }
  std::string bytes(static_cast<size_t>(held.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  UndoFile u;
  Outcome result = Outcome::Restored;
  // A file without its header yet, or between two saves, protects no change.
  if (holdsSave(bytes)) {
    const size_t slash = path.find_last_of('/');
    if (!parseUndo(bytes, slash == std::string::npos ? std::string(".") : path.substr(0, slash), &u, why)) {
      result = Outcome::Kept;
    } else {
      if (about != nullptr && covering != nullptr) *covering = covers(u, *about);
      if (only != nullptr && !covers(u, *only)) {
        close(fd);
        return Outcome::NotCovering;
      }
      if (probeOnly) {
        close(fd);
        return Outcome::Kept;  // hot (and covering, when asked about one table)
      }
      if (!applyUndo(u, leaveChanged, left, why)) result = Outcome::Kept;
    }
  }
  *names = joinNames(u);
  if (result == Outcome::Restored) unlink(path.c_str());
  close(fd);
  return result;
}

// Whether name is an undo file's (with othersOnly: another program's).
bool undoName(const std::string& name, bool othersOnly) {
  const size_t prefix = std::strlen(undo::kPrefix), suffix = std::strlen(undo::kSuffix);
  if (name.size() <= prefix + suffix || name.compare(0, prefix, undo::kPrefix) != 0 ||
      name.compare(name.size() - suffix, suffix, undo::kSuffix) != 0)
    return false;
  const std::string own = undo::kPrefix + std::to_string(selfPid()) + "_";
  return !othersOnly || name.compare(0, own.size(), own) != 0;
}

std::vector<std::string> undoFilesIn(const std::string& dir, bool othersOnly) {
  std::vector<std::string> files;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return files;
  while (dirent* e = readdir(listing)) {
    std::string name = e->d_name;
    if (undoName(name, othersOnly)) files.push_back(dir + "/" + name);
  }
  closedir(listing);
  std::sort(files.begin(), files.end());
  return files;
}

void noteOutcome(Outcome o, const std::string& path, const std::string& names, const Problem& why,
                 UndoRecovery* result) {
  if (result == nullptr) return;
  if (o == Outcome::Restored && !names.empty()) result->restored.push_back(names);
  if (o == Outcome::Kept) result->kept.push_back({path, why.text, why.problem, why.table, why.detail});
}

}  // namespace

int RecoverInterruptedSaves(const char* folder, UndoRecovery* result, bool leaveChanged) {
  std::string dir = folder != nullptr && *folder ? folder : ".";
  struct OpeningWaits {
    OpeningWaits() { t_openingWaits = true; }
    ~OpeningWaits() { t_openingWaits = false; }
  } waits;
  int rc = 0;
  for (const std::string& path : undoFilesIn(dir, false)) {
    std::string names;
    Problem why;
    std::vector<std::string> left;
    Outcome o = recoverFile(path, nullptr, leaveChanged, &names, &left, &why);
    noteOutcome(o, path, names, why, result);
    if (o == Outcome::Kept) rc = -1;
    if (result != nullptr) result->left.insert(result->left.end(), left.begin(), left.end());
  }
  return rc;
}

std::vector<std::string> UnfinishedSaves(const char* folder) {
  std::vector<std::string> saves;
  for (const std::string& path : undoFilesIn(folder != nullptr && *folder ? folder : ".", false)) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    std::string start(kHeaderSize, '\0');
    const ssize_t n = pread(fd, start.data(), start.size(), 0);
    close(fd);
    start.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (holdsSave(start)) saves.push_back(path);
  }
  return saves;
}

// ---------------------------------------------------------------------------
// Indexes of killed writers.

namespace {

bool endsWithDbf(const std::string& name) {
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext == ".DBF";
}

}  // namespace

int RepairInterruptedIndexes(const char* folder, IndexRepair* result) {
  std::string dir = folder != nullptr && *folder ? folder : ".";
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return 0;
  std::vector<std::string> marked;
  while (dirent* e = readdir(listing)) {
    std::string name = e->d_name;
    if (endsWithDbf(name) && markRaised(dir + "/" + name)) marked.push_back(dir + "/" + name);
  }
  closedir(listing);
  if (marked.empty()) return 0;
  std::sort(marked.begin(), marked.end());
  CODE4 cb{};
  if (code4init(&cb, nullptr, kEngineVersion, kCode4Size) != 0) {
    if (result != nullptr)
      for (const std::string& path : marked) result->failed.push_back(undo::TableName(path));
    return -1;
  }
  c4setLockAttempts(&cb, 1);
  c4setAutoOpen(&cb, 1);
  c4setSingleOpen(&cb, 0);
  c4setUnlockAuto(&cb, 0);
  c4setErrOpen(&cb, 0);
  c4setErrTagName(&cb, 0);
  c4setErrGo(&cb, 0);
  int rc = 0;
  for (const std::string& path : marked) {
    const std::string name = undo::TableName(path);
    // Exclusive: the engine rebuilds the production index of a marked table
    // it holds alone, and clears the mark.
    c4setAccessMode(&cb, OPEN4DENY_RW);
    DATA4* d = d4open(&cb, path.c_str());
    int code = error4set(&cb, 0);
    if (d != nullptr) {
      bool closed = d4close(d) == 0 && error4set(&cb, 0) == 0;
      if (result != nullptr) (closed ? result->rebuilt : result->failed).push_back(name);
      if (!closed) rc = -1;
      continue;
    }
    if (code != e4open) {  // the file opened, but its index could not be rebuilt
      rc = -1;
      if (result != nullptr) result->failed.push_back(name);
      continue;
    }
    // Someone has it open. Shared, the engine takes it while a living
    // writer holds the mark, and refuses it (quietly, errOpen being off)
    // when the writer is gone: the put-back of the dead save rebuilds it
    // under the table's file lock, or names it when another user holds a
    // record of the table.
    c4setAccessMode(&cb, OPEN4DENY_NONE);
    d = d4open(&cb, path.c_str());
    code = error4set(&cb, 0);
    if (d != nullptr) {
      d4close(d);
      error4set(&cb, 0);
      continue;
    }
    rc = -1;
    if (result != nullptr) (code == e4index ? result->inUse : result->failed).push_back(name);
  }
  code4initUndo(&cb);
  return rc;
}

// ---------------------------------------------------------------------------
// Temporary files of killed programs.

namespace {

// The process number in "<name>$<pid>_<n>.TMP", or 0 for any other name.
pid_t tempFileOwner(const std::string& name) {
  static const std::string suffix = ".TMP";
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return 0;
  const size_t dollar = name.rfind('$');
  if (dollar == std::string::npos || dollar == 0) return 0;
  const std::string numbers = name.substr(dollar + 1, name.size() - suffix.size() - dollar - 1);
  const size_t underscore = numbers.find('_');
  if (underscore == std::string::npos || underscore == 0 || underscore + 1 == numbers.size() || underscore > 9)
    return 0;
  for (size_t i = 0; i < numbers.size(); ++i)
    if (i != underscore && !std::isdigit(static_cast<unsigned char>(numbers[i]))) return 0;
  return static_cast<pid_t>(std::stol(numbers.substr(0, underscore)));
}

bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Whether other computers may write in the folder (their process numbers
// mean nothing here).
bool sharedOverNetwork(const std::string& folder) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2/3/4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x2FC12FC1:  // zfs
    case 0xF2F52010:  // f2fs
    case 0x4D44:      // fat
    case 0x5346544E:  // ntfs
      return false;
    default:
      return true;
  }
}

constexpr time_t kNetworkQuietSeconds = 3600;

}  // namespace

int RemoveLeftTempFiles(const char* folder, std::vector<std::string>* removed, const char* prefix) {
  const std::string dir = folder != nullptr && *folder ? folder : ".";
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return 0;
  const bool network = sharedOverNetwork(dir);
  const time_t now = std::time(nullptr);
  int count = 0;
  while (dirent* e = readdir(listing)) {
    if (prefix != nullptr && (std::strncmp(e->d_name, prefix, std::strlen(prefix)) != 0 ||
                              std::string(e->d_name).rfind('$') != std::strlen(prefix)))
      continue;
    const pid_t pid = tempFileOwner(e->d_name);
    if (pid <= 0 || pid == selfPid() || !processGone(pid)) continue;
    const std::string path = dir + "/" + e->d_name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (network && now - st.st_mtime < kNetworkQuietSeconds) continue;
    if (unlink(path.c_str()) != 0) continue;
    ++count;
    if (removed != nullptr) removed->push_back(path);
  }
  closedir(listing);
  return count;
}

// ---------------------------------------------------------------------------
// Hot undo files: dead saves put back before a living process writes.

namespace {

// The undo files of other programs in a folder, kept up to date from the
// kernel's notices of names made and removed there (one read per check
// while nothing happened). A folder shared over the network gets no
// notices of other computers' files: it is listed at every check.
struct FolderWatch {
  int notices = -1;
  pid_t owner = 0;  // a forked child makes its own
  bool network = false;
  // Each held open, so asking whether its lock is free costs one call.
  // Once its saver is seen holding it, nobody asks again until the file is
  // closed after writing: the last close of a saver's file, its death
  // included, is what lets its lock go.
  struct Other {
    int fd = -1;
    bool saverSeen = false;
  };
  std::map<std::string, Other> others;
  void forget(const std::string& path) {
    auto it = others.find(path);
    if (it == others.end()) return;
    if (it->second.fd >= 0) close(it->second.fd);
    others.erase(it);
  }
  void note(const std::string& path) {
    if (others.count(path) == 0) others[path].fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  void closed(const std::string& path) {
    auto it = others.find(path);
    if (it != others.end()) it->second.saverSeen = false;
  }
};

void startWatch(FolderWatch& w, const std::string& dir) {
  if (w.notices >= 0) close(w.notices);
  w.notices = -1;
  while (!w.others.empty()) w.forget(w.others.begin()->first);
  w.owner = selfPid();
  w.network = sharedOverNetwork(dir);
  if (w.network) return;
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  if (inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR) < 0) {
    close(fd);
    return;
  }
  w.notices = fd;
  // Listed after the watch starts: nothing made meanwhile is missed.
  for (const std::string& path : undoFilesIn(dir, true)) w.note(path);
}

// Brings the watch up to date; false when it cannot tell (then list).
bool readNotices(FolderWatch& w, const std::string& dir) {
  if (w.notices < 0) return false;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    ssize_t n = read(w.notices, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 && errno == EAGAIN;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      // Notices lost, or the folder removed (its watch with it): watched
      // afresh, which lets the notices go while no folder is there.
      if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED)) {
        startWatch(w, dir);
        return w.notices >= 0;
      }
      if (e->len == 0 || !undoName(e->name, true)) continue;
      const std::string path = dir + "/" + e->name;
      if (e->mask & (IN_CREATE | IN_MOVED_TO))
        w.note(path);
      else if (e->mask & IN_CLOSE_WRITE)
        w.closed(path);
      else
        w.forget(path);
    }
  }
}

std::map<std::string, FolderWatch, std::less<>>& watches() {
  static std::map<std::string, FolderWatch, std::less<>> w;
  return w;
}

// Whether another survivor is putting the undo file back now.
bool beingPutBack(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool yes = holderOf(fd) == Holder::Recovery;
  if (fd >= 0) close(fd);
  return yes;
}

constexpr int kRecoveryWaitTries = 500;  // of 10 ms

// The last look that found no dead save: its folder (a key of watches()),
// the process that made it and the lock mark it began at. Asked at each
// first change of a table in a save, so kept apart from the map.
struct CleanLook {
  const std::string* folder = nullptr;
  pid_t owner = 0;
  unsigned long long mark = 0;
};
CleanLook g_cleanLook;

bool g_hotCheck = true;

// Undo files of dead saves this process found it could not apply.
std::set<std::string>& unappliable() {
  static std::set<std::string> files;
  return files;
}

}  // namespace

namespace {

std::string_view folderOf(std::string_view table) {
  const size_t slash = table.find_last_of('/');
  return slash == std::string_view::npos ? "." : slash == 0 ? "/" : table.substr(0, slash);
}

// The undo files of others in the folder of table, unless the folder is
// known to hold none; the table's identity goes to id.
bool othersFiles(const char* table, std::vector<std::string>* files, FileId* id) {
  if (!g_hotCheck || table == nullptr || *table == 0) return false;
  const std::string_view folder = folderOf(table);
  // Asked before every lock: the folder is looked up as it stands in the path.
  auto& all = watches();
  auto found = all.find(folder);
  if (found == all.end()) {
    // A new folder: the watches of folders since removed let their notices
    // go first, as each user may keep only so many.
    for (auto& [path, other] : all)
      if (other.owner == selfPid() && other.notices >= 0) readNotices(other, path);
    found = all.emplace(std::string(folder), FolderWatch{}).first;
  }
  const std::string& dir = found->first;
  FolderWatch& w = found->second;
  if (w.owner != selfPid()) startWatch(w, dir);
  // Taken before the look: a lock taken while it runs makes it old.
  const unsigned long long mark = d4lockMark();
  g_cleanLook.folder = nullptr;
  if (readNotices(w, dir)) {
    // Only a file whose lock is free (its program is gone), or held while
    // its program is gone (another survivor puts it back), needs a look.
    files->clear();
    for (auto& [file, other] : w.others) {
      if (other.saverSeen) continue;
      if (other.fd < 0) other.fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (holderOf(other.fd) == Holder::Saver)
        other.saverSeen = true;
      else
        files->push_back(file);
    }
  } else {
    // Listed: a file its saver holds is a living save, as above; the look
    // is clean when it finds only such.
    files->clear();
    for (std::string& file : undoFilesIn(dir, true)) {
      const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      const bool living = holderOf(fd) == Holder::Saver;
      if (fd >= 0) close(fd);
      if (!living) files->push_back(std::move(file));
    }
  }
  if (files->empty()) {
    g_cleanLook = CleanLook{&dir, w.owner, mark};
    return false;
  }
  struct stat ts {};
  if (stat(table, &ts) != 0) return false;
  *id = FileId{ts.st_dev, ts.st_ino};
  return true;
}

}  // namespace

bool HotSavesWait(const char* table) {
  std::vector<std::string> files;
  FileId id{};
  if (!othersFiles(table, &files, &id)) return false;
  for (const std::string& file : files) {
    std::string names;
    Problem why;
    std::vector<std::string> left;
    // A file this process could not apply, and that does not cover the
    // table, is not looked at again at every lock.
    const bool tried = unappliable().count(file) != 0;
    Outcome o = recoverFile(file, tried ? &id : nullptr, false, &names, &left, &why, true);
    if (o == Outcome::Kept || (o == Outcome::Busy && beingPutBack(file))) return true;
  }
  return false;
}

int PutBackHotSaves(const char* table, UndoRecovery* result) {
  std::vector<std::string> files;
  FileId id{};
  if (!othersFiles(table, &files, &id)) return 0;
  int rc = 0;
  for (const std::string& file : files) {
    for (int tries = 0;; ++tries) {
      std::string names;
      Problem why;
      std::vector<std::string> left;
      bool covering = false;
      Outcome o = recoverFile(file, nullptr, false, &names, &left, &why, false, &id, &covering);
      // Another survivor is putting it back: its changes are in place once
      // it lets go.
      if (o == Outcome::Busy && tries < kRecoveryWaitTries && beingPutBack(file)) {
        usleep(10'000);
        continue;
      }
      noteOutcome(o, file, names, why, result);
      if (o == Outcome::Kept) {
        unappliable().insert(file);
        // Only a save over this table stands in the way of its writes.
        if (covering || why.problem == UndoProblem::Damaged) rc = -1;
      } else {
        unappliable().erase(file);
      }
      break;
    }
  }
  return rc;
}

bool HotSavesLookedSince(const char* table, unsigned long long mark) {
  const CleanLook& c = g_cleanLook;
  if (!g_hotCheck || c.folder == nullptr || c.mark <= mark || c.mark != d4lockMark()) return false;
  return table != nullptr && *table != 0 && c.owner == selfPid() && folderOf(table) == *c.folder;
}

void SetHotSaveCheck(bool on) { g_hotCheck = on; }
