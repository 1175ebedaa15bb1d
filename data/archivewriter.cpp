// The archive writer: a backup writes the stream in multiples of 512 bytes
// of the volume file (the first chunk of a volume less its 78 header
// bytes), a short write meaning the volume is full; the files of a
// compressed backup may be compressed several at once.
#include "data/archive.h"

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "data/archivecodec.h"
#include "data/archiveinternal.h"
#include "data/undofile.h"

namespace backup {

namespace {

std::string fileName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The codec's temporary files: "QVARC$<process>_<n>.TMP".
constexpr const char* kCodecTempName = "QVARC";

std::string tempFolder() {
  const char* t = std::getenv("TMPDIR");
  struct stat st{};
  if (t != nullptr && *t != 0 && ::stat(t, &st) == 0 && S_ISDIR(st.st_mode)) return t;
  return "/tmp";
}

void progress(Run& run, uint64_t bytes) {
  Run::Impl& s = *run.impl;
  const uint64_t done = s.progressBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (run.observer == nullptr || run.totalBytes < 100) return;
  int percent = static_cast<int>(std::min<uint64_t>(100, done * 100 / run.totalBytes));
  percent -= percent % 5;
  if (percent != s.lastPercent) {
    s.lastPercent = percent;
    run.observer->Progress(percent);
  }
}

// --- writing ---------------------------------------------------------------

int openVolume(Run& run, int n) {
  Run::Impl& s = *run.impl;
  std::string path;
  int err = 0;
  if (n == 1) {
    path = s.archivePath;
    if (s.folderTemp) {
      err = s.vol.createTemp(s.archivePath, &s.writePath);
      path = s.writePath;
    } else {
      err = s.vol.create(path, false);
    }
  } else {
    path = run.observer != nullptr ? run.observer->VolumePath(n, s.archivePath) : std::string();
    if (path.empty()) {
      run.Stop();
      return -1;
    }
    err = s.vol.create(path, false);
  }
  if (err != 0) {
    run.Fail(kMsgCannotCreate, path);
    return -1;
  }
  s.volumePaths.push_back(path);
  s.volume = n;
  s.header = VolumeHeader();
  s.header.volume = static_cast<uint16_t>(n);
  s.header.time = run.clock();
  s.header.company = run.company.substr(0, kCompanyField - 1);
  s.header.otherCompany = run.otherCompany;
  unsigned char h[kVolumeHeaderSize];
  EncodeVolumeHeader(s.header, h);
  if (!s.vol.writeAt(0, h, sizeof h)) {
    run.Fail(kMsgWriteError, path);
    return -1;
  }
  s.volPos = kVolumeHeaderSize;
  return 0;
}

int closeVolume(Run& run, char status) {
  Run::Impl& s = *run.impl;
  if (!s.vol.isOpen()) return 0;
  s.header.status = status;
  unsigned char h[kVolumeHeaderSize];
  EncodeVolumeHeader(s.header, h);
  bool ok = s.vol.writeAt(0, h, sizeof h);
  if (ok && s.folderTemp && status == 'Y') {
    ok = xb::commitTemp(s.vol, s.writePath, s.archivePath) == 0;
    if (ok) s.writePath.clear();
  } else if (ok && status != 'C') {
    ok = s.vol.sync();
  }
  s.vol.close();
  if (s.folderTemp && !s.writePath.empty()) {
    // A folder archive that did not end keeps the previous one.
    xb::discardTemp(s.writePath);
    s.writePath.clear();
  }
  if (!ok) {
    run.Fail(kMsgVolumeNotFinished, s.archivePath);
    return -1;
  }
  return 0;
}

// Writes whole 512-byte blocks of the volume file from the buffer (all of
// it at the end), moving to the next volume when one is full.
int flushStream(Run& run, bool final) {
  Run::Impl& s = *run.impl;
  while (!s.buf.empty()) {
    uint64_t n = s.buf.size();
    if (!final) {
      uint64_t end = (s.volPos + s.buf.size()) / kChunk * kChunk;
      if (end <= s.volPos) return 0;
      n = end - s.volPos;
    }
    bool full = false;
    if (run.volumeCap > 0) {
      uint64_t room = run.volumeCap > s.volPos ? run.volumeCap - s.volPos : 0;
      if (room < n) {
        n = room;
        full = true;
      }
    }
    if (n > 0 && !s.vol.writeAt(s.volPos, s.buf.data(), n)) {
      run.Fail(kMsgWriteError, s.archivePath);
      return -1;
    }
    // Where the first entry header that begins in this volume lies.
    while (!s.headerStarts.empty() && s.headerStarts.front() < s.streamWritten + n) {
      if (s.header.firstEntry == 0)
        s.header.firstEntry = static_cast<uint32_t>(s.volPos + (s.headerStarts.front() - s.streamWritten));
      s.headerStarts.pop_front();
    }
    s.volPos += n;
    s.streamWritten += n;
    s.buf.erase(s.buf.begin(), s.buf.begin() + static_cast<long>(n));
    if (full) {
      if (closeVolume(run, 'N') != 0 || run.Cancelled() || openVolume(run, s.volume + 1) != 0) return -1;
      continue;
    }
    if (!final) return 0;
  }
  return 0;
}

int appendStream(Run& run, const unsigned char* p, size_t len) {
  Run::Impl& s = *run.impl;
  while (len > 0) {
    const size_t size = s.folderTemp ? kLargeStreamBufferSize : kStreamBufferSize;
    size_t room = size - s.buf.size();
    if (room < kChunk) {
      if (flushStream(run, false) != 0) return -1;
      room = size - s.buf.size();
    }
    size_t take = std::min(room, len);
    s.buf.insert(s.buf.end(), p, p + take);
    s.streamAppended += take;
    p += take;
    len -= take;
  }
  return 0;
}

// Opens a file for reading while denying writes to others, as the table
// engine's deny-write open does: 0, or errno (EBUSY when another program
// writes it).
int openDenyWrite(xb::File* f, const std::string& path) {
  // The writer lock needs a descriptor open for writing; a file nobody may
  // write is read as it is.
  bool readOnly = false;
  int err = f->open(path, false);
  if (err == EACCES || err == EROFS) {
    readOnly = true;
    err = f->open(path, true);
  }
  if (err != 0) return err;
  int rc = f->lock(xb::kLockOpen, 1, false);
  if (rc == 0 && !readOnly) rc = f->lock(xb::kLockWriter, 1, true);
  if (rc != 0) {
    f->close();
    return rc > 0 ? EBUSY : EIO;
  }
  return 0;
}

}  // namespace

int OpenDenyWrite(xb::File* f, const std::string& path) { return openDenyWrite(f, path); }

std::vector<std::string> PatternFiles(const std::string& folder, const std::vector<std::string>& patterns) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir != nullptr) {
    while (struct dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st{};
      if (::stat(joinPath(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> out;
  std::set<std::string> taken;
  for (const std::string& pattern : patterns) {
    // A pattern that names a file takes just that file.
    bool exact = pattern.find_first_of("*?") == std::string::npos;
    for (const std::string& name : names) {
      if (exact ? upper(name) != upper(pattern) : !WildcardMatch(name, pattern)) continue;
      if (taken.insert(name).second) out.push_back(name);
    }
  }
  return out;
}

namespace {

int compressFile(Run& run, const xb::File& in, const xb::File& out, CodecResult* result,
                 const codec::StopCheck& stop, bool onRunThread);

// A file of the set made ready for its entry: what its header says, the
// file held open against writers and, when it compresses smaller, its
// stream in a temporary file. A failure is kept with its message and told
// when the entry's turn comes, so the files before it are written first, as
// when files are compressed one at a time.
struct PreparedEntry {
  std::string path;
  EntryHeader header;
  xb::File source;
  const xb::File* data = nullptr;  // the source or the compressed stream
  uint16_t sum = 0;
  bool summed = false;
  bool skipped = false;  // a device: no entry
  bool stopped = false;  // the run stopped during the compression
  MessageArgs error;  // number 0: none
};

// Stats and opens filePath and, when temp is open, compresses it into temp.
// A failure is only kept in *p; on a thread other than the run's
// (onRunThread false) nothing reaches the observer, not even the progress.
void prepareEntry(Run& run, const std::string& filePath, const xb::File& temp, const codec::StopCheck& stop,
                  bool onRunThread, PreparedEntry* p) {
  p->path = filePath;
  auto fail = [p](MessageArgs message) { p->error = std::move(message); };
  struct stat st{};
  if (::stat(filePath.c_str(), &st) != 0) {
    // A file of the set that cannot be read fails the backup: an archive
    // that lacks a table is no backup.
    fail(With(kMsgReadError, filePath));
    return;
  }
  if (S_ISCHR(st.st_mode)) {
    p->skipped = true;
    return;
  }

  EntryHeader& e = p->header;
  e.name = fileName(filePath).substr(0, kNameField - 1);
  e.size = static_cast<uint32_t>(st.st_size);
  e.mode = static_cast<uint16_t>(kModeRegular | kModeReadable | ((st.st_mode & S_IWUSR) ? kModeWritable : 0));
  e.mtime = static_cast<uint32_t>(st.st_mtime);

  int err = openDenyWrite(&p->source, filePath);
  if (err == EBUSY) {
    fail(With(kMsgFileInUse, filePath));
    return;
  }
  if (err != 0) {
    fail(With(kMsgFileNotOpened, filePath, std::to_string(err)));
    return;
  }

  p->data = &p->source;
  if (temp.isOpen() && e.size >= kMinCompressed) {
    if (!temp.truncate(0)) {
      fail(With(kMsgCompressorWrite));
      return;
    }
    CodecResult r;
    int rc = compressFile(run, p->source, temp, &r, stop, onRunThread);
    if (rc == -2) {
      p->stopped = true;
      return;
    }
    if (rc != 0) {
      fail(rc == kMsgReadError ? With(kMsgReadError, filePath) : With(kMsgCompressorWrite));
      return;
    }
    if (r.inputBytes != e.size) {
      fail(With(kMsgReadError, filePath));
      return;
    }
    if (r.outputBytes < e.size) {
      e.method = 'Y';
      e.stored = static_cast<uint32_t>(r.outputBytes);
      p->data = &temp;
      p->sum = r.inputSum;
      p->summed = true;
    }
  }
  if (e.method == 'N') e.stored = e.size;
}

// Appends the entry of a prepared file to the stream, or tells why not, on
// the run's thread.
int writeEntry(Run& run, PreparedEntry& p) {
  if (p.error.number != 0) {
    run.Fail(p.error);
    return -1;
  }
  if (p.stopped) {
    run.stop = true;
    return -1;
  }
  if (p.skipped) return 0;
  Run::Impl& s = *run.impl;
  EntryHeader e = p.header;
  e.written = run.clock();
  uint16_t sum = p.sum;

  unsigned char h[kEntryHeaderSize];
  EncodeEntryHeader(e, h);
  s.headerStarts.push_back(s.streamAppended);
  if (appendStream(run, h, sizeof h) != 0) return -1;

  std::vector<unsigned char> piece(kCodecBufferSize);
  uint64_t offset = 0;
  while (offset < e.stored) {
    if (run.Cancelled()) return -1;
    size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), e.stored - offset));
    size_t got = 0;
    p.data->readAt(offset, piece.data(), want, &got);
    if (got != want) {
      run.Fail(kMsgReadError, p.path);
      return -1;
    }
    if (!p.summed) sum = codec::AddBytes(sum, piece.data(), got);
    if (appendStream(run, piece.data(), got) != 0) return -1;
    if (e.method == 'N') progress(run, got);
    offset += got;
  }
  if (run.stop) return -1;
  unsigned char c[2];
  put16(c, sum);
  if (appendStream(run, c, 2) != 0) return -1;
  ++run.files;
  run.bytes += e.size;
  return 0;
}

// The files of a compressed backup, compressed on several threads at once,
// each into a temporary file of its own and at most a few files ahead of
// the entry being written. The largest file is taken first, as it takes the
// longest, and the others in their order beside it. The entries are written
// on the run's thread in the files' order, so the archive has the same
// bytes as one compressed a file at a time; that thread asks for a cancel,
// and shows the progress, each time a compression has read another block.
class CompressionsAhead {
 public:
  CompressionsAhead(Run& run, std::vector<std::string> paths, size_t threads)
      : run_(run), paths_(std::move(paths)), order_(takingOrder(paths_)), slots_(2 * threads + 1) {
    // The run's own codec file serves one slot; the others are made when
    // first needed.
    slots_[0].temp = &run.impl->codecTemp;
    for (size_t k = 1; k < slots_.size(); ++k) slots_[k].temp = &slots_[k].ownTemp;
    for (size_t k = 0; k < threads; ++k) threads_.emplace_back([this] { work(); });
  }
  ~CompressionsAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    slotFree_.notify_all();
    for (std::thread& t : threads_) t.join();
    for (Slot& slot : slots_) {
      slot.entry = PreparedEntry();
      slot.ownTemp.close();
      xb::discardTemp(slot.tempPath);
    }
  }
  CompressionsAhead(const CompressionsAhead&) = delete;
  CompressionsAhead& operator=(const CompressionsAhead&) = delete;

  // Writes every entry in order: 0, or -1 (stop set).
  int writeAll() {
    for (size_t i = 0; i < paths_.size(); ++i) {
      if (run_.Cancelled()) return -1;
      Slot* slot = waitFor(i);
      if (slot == nullptr) return -1;
      progress(run_, 0);
      const int rc = writeEntry(run_, slot->entry);
      slot->entry = PreparedEntry();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        slot->state = Slot::kFree;
      }
      slotFree_.notify_one();
      if (rc != 0) return -1;
      // The path as it is: names differ by case on this system.
      if (run_.observer != nullptr) run_.observer->Line(" " + paths_[i] + " ");
    }
    return run_.stop ? -1 : 0;
  }

 private:
  struct Slot {
    enum State { kFree, kWorking, kDone };
    State state = kFree;
    size_t index = 0;
    PreparedEntry entry;
    const xb::File* temp = nullptr;
    xb::File ownTemp;
    std::string tempPath;
  };

  // The largest file, then the others in order. Files other than the
  // largest are taken in order and the slots are more than the threads, so
  // a slot is free for the entry to write next whenever it is not yet
  // taken.
  static std::vector<size_t> takingOrder(const std::vector<std::string>& paths) {
    size_t largest = 0;
    int64_t largestSize = -1;
    for (size_t i = 0; i < paths.size(); ++i) {
      struct stat st{};
      if (::stat(paths[i].c_str(), &st) == 0 && st.st_size > largestSize) {
        largest = i;
        largestSize = st.st_size;
      }
    }
    std::vector<size_t> order{largest};
    for (size_t i = 0; i < paths.size(); ++i)
      if (i != largest) order.push_back(i);
    return order;
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Slot* slot = nullptr;
      slotFree_.wait(lock, [&] {
        slot = freeSlot();
        return quit_ || next_ >= paths_.size() || slot != nullptr;
      });
      if (quit_ || next_ >= paths_.size()) return;
      slot->state = Slot::kWorking;
      slot->index = order_[next_++];
      lock.unlock();
      prepare(*slot);
      lock.lock();
      slot->state = Slot::kDone;
      ready_.notify_one();
    }
  }

  void prepare(Slot& slot) {
    if (!slot.temp->isOpen()) {
      const std::string name = tempFolder() + "/" + kCodecTempName;
      if (slot.ownTemp.createTemp(name, &slot.tempPath) != 0) {
        slot.entry.path = paths_[slot.index];
        slot.entry.error = With(kMsgCannotCreate, name);
        return;
      }
    }
    prepareEntry(run_, paths_[slot.index], *slot.temp, [this] { return blockRead(); }, false, &slot.entry);
  }

  // Asked by a compression before each block it reads: wakes the run's
  // thread for its cancel question; true when the compression must stop.
  bool blockRead() {
    bool quit;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++blocks_;
      quit = quit_;
    }
    ready_.notify_one();
    return quit || run_.stop.load(std::memory_order_relaxed);
  }

  Slot* freeSlot() {
    for (Slot& slot : slots_)
      if (slot.state == Slot::kFree) return &slot;
    return nullptr;
  }
  Slot* doneSlot(size_t index) {
    for (Slot& slot : slots_)
      if (slot.state == Slot::kDone && slot.index == index) return &slot;
    return nullptr;
  }

  // The slot of entry i once compressed; null when the run was cancelled
  // meanwhile.
  Slot* waitFor(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (Slot* slot = doneSlot(i)) return slot;
      const uint64_t seen = blocks_;
      ready_.wait(lock, [&] { return blocks_ != seen || doneSlot(i) != nullptr; });
      lock.unlock();
      progress(run_, 0);
      const bool cancelled = run_.Cancelled();
      lock.lock();
      if (cancelled) return nullptr;
    }
  }

  Run& run_;
  const std::vector<std::string> paths_;
  const std::vector<size_t> order_;  // the order in which files are taken
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable slotFree_, ready_;
  size_t next_ = 0;
  uint64_t blocks_ = 0;
  bool quit_ = false;
  std::vector<std::thread> threads_;  // last: start once the rest is made
};

// Compressions at once: the run's choice, else one per core this process
// may use.
size_t compressionCount(const Run& run) {
  if (run.compressions > 0) return static_cast<size_t>(run.compressions);
  size_t cores = std::thread::hardware_concurrency();
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<size_t>(CPU_COUNT(&set));
  return std::max<size_t>(cores, 1);
}

}  // namespace

int AddArchiveEntry(Run& run, const std::string& archiveName, const std::string& filePath) {
  (void)archiveName;
  PreparedEntry p;
  prepareEntry(run, filePath, run.impl->codecTemp, [&run] { return run.Cancelled(); }, true, &p);
  return writeEntry(run, p);
}

int AddArchiveFiles(Run& run, const std::string& archivePath, const std::string& sourceFolder,
                    const std::vector<std::string>& patterns) {
  const std::vector<std::string> names = PatternFiles(sourceFolder, patterns);
  const size_t compressions = std::min(compressionCount(run), names.size());
  if (run.impl->codecTemp.isOpen() && compressions > 1) {
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(joinPath(sourceFolder, name));
    return CompressionsAhead(run, std::move(paths), compressions).writeAll();
  }
  for (const std::string& name : names) {
    if (run.Cancelled()) return -1;
    std::string path = joinPath(sourceFolder, name);
    if (AddArchiveEntry(run, archivePath, path) != 0) return -1;
    // The path as it is: names differ by case on this system.
    if (run.observer != nullptr) run.observer->Line(" " + path + " ");
  }
  return run.stop ? -1 : 0;
}

int WriteArchive(Run& run, bool compress, const std::string& archivePath, const std::string& sourceFolder,
                 const std::vector<std::string>& patterns) {
  Run::Impl& s = *run.impl;
  s.resetStream();
  run.files = 0;
  run.bytes = 0;
  s.archivePath = archivePath;
  s.folderTemp = run.volumeCap == 0;
  s.dropCodecTemp();
  // A backup that was killed could not remove its temporary files: the
  // next one removes those whose program is gone.
  RemoveLeftCodecFiles();
  if (s.folderTemp) {
    // The archive's own: its name without the extension, beside it.
    const std::string name = fileName(archivePath);
    const size_t dot = name.rfind('.');
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string folder = archivePath.substr(0, archivePath.size() - name.size());
    RemoveLeftTempFiles(folder.c_str(), nullptr, base.c_str());
  }
  // A restore refuses an archive holding one name in two spellings, so the
  // backup never writes one; refused before anything is made.
  std::map<std::string, std::string> spellings;
  for (const std::string& name : PatternFiles(sourceFolder, patterns)) {
    auto [at, added] = spellings.emplace(upper(name), name);
    if (!added) {
      run.Fail(kMsgFolderCaseTwin, sourceFolder, at->second, name);
      return -1;
    }
  }
  if (compress) {
    // Made exclusively under a name of its own in the system's temporary
    // folder; no other file there is touched.
    if (s.codecTemp.createTemp(tempFolder() + "/" + kCodecTempName, &s.codecTempPath) != 0) {
      run.Fail(kMsgCannotCreate, tempFolder() + "/" + kCodecTempName);
      return -1;
    }
  }
  int rc = openVolume(run, 1);
  if (rc == 0) rc = AddArchiveFiles(run, archivePath, sourceFolder, patterns);
  if (rc == 0) rc = flushStream(run, true);
  if (rc == 0) rc = closeVolume(run, 'Y');
  if (rc != 0) {
    run.stop = true;
    closeVolume(run, 'C');
  }
  s.dropCodecTemp();
  return rc == 0 ? 0 : -1;
}

namespace {

// Reads a file from its start on a thread of its own, a few blocks ahead of
// the compressor, so that reading the disk and compressing overlap; the
// blocks are summed there too and handed to the compressor in place. A short
// read (the end, or a read error) is the last block.
class QueuedReader {
 public:
  static constexpr size_t kBlock = 256 * 1024;

  explicit QueuedReader(const xb::File& in) : in_(in), thread_([this] { loop(); }) {}
  ~QueuedReader() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    room_.notify_one();
    thread_.join();
  }
  QueuedReader(const QueuedReader&) = delete;
  QueuedReader& operator=(const QueuedReader&) = delete;

  // The next block into *data, valid until the next call: its size, 0 at
  // the end. The block handed before is given back for reading.
  size_t next(const unsigned char** data) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_.bytes.capacity() > 0) {
      spare_.push_back(std::move(current_.bytes));
      current_.bytes = {};
      room_.notify_one();
    }
    ready_.wait(lock, [this] { return !queue_.empty() || last_; });
    if (queue_.empty()) return 0;
    current_ = std::move(queue_.front());
    queue_.pop_front();
    sum_ = static_cast<uint16_t>(sum_ + current_.sum);
    *data = current_.bytes.data();
    return current_.bytes.size();
  }
  // The sum of the bytes of the blocks handed so far.
  uint16_t sum() const { return sum_; }

 private:
  static constexpr size_t kDepth = 4;
  struct Block {
    std::vector<unsigned char> bytes;
    uint16_t sum = 0;
  };

  void loop() {
    uint64_t at = 0;
    for (;;) {
      Block block;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < kDepth || quit_; });
        if (quit_) return;
        if (!spare_.empty()) {
          block.bytes = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      block.bytes.resize(kBlock);
      size_t got = 0;
      in_.readAt(at, block.bytes.data(), kBlock, &got);
      at += got;
      block.bytes.resize(got);
      block.sum = codec::AddBytes(0, block.bytes.data(), got);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (got > 0) queue_.push_back(std::move(block));
        last_ = got < kBlock;
      }
      ready_.notify_one();
      if (got < kBlock) return;
    }
  }

  const xb::File& in_;
  Block current_;
  uint16_t sum_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Block> queue_;
  std::vector<std::vector<unsigned char>> spare_;
  bool last_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: starts once the rest is made
};

}  // namespace

int RemoveLeftCodecFiles() { return RemoveLeftTempFiles(tempFolder().c_str(), nullptr, kCodecTempName); }

int CompressStream(Run& run, const xb::File& in, const xb::File& out, CodecResult* result) {
  return compressFile(run, in, out, result, [&run] { return run.Cancelled(); }, true);
}

namespace {

// On a thread other than the run's, the bytes read only count towards the
// progress, which the run's thread shows.
int compressFile(Run& run, const xb::File& in, const xb::File& out, CodecResult* result,
                 const codec::StopCheck& stop, bool onRunThread) {
  uint64_t inPos = 0, outPos = 0;
  // A file larger than a block is read ahead on a thread of its own.
  std::unique_ptr<QueuedReader> ahead;
  if (in.size() > static_cast<int64_t>(QueuedReader::kBlock)) ahead = std::make_unique<QueuedReader>(in);
  std::vector<unsigned char> buf;
  // A short read is the end of the file; the caller compares the count of
  // bytes read with the file's size.
  codec::PieceSource source = [&](const unsigned char** data) -> long {
    size_t got = 0;
    if (ahead) {
      got = ahead->next(data);
    } else {
      buf.resize(kCodecBufferSize);
      in.readAt(inPos, buf.data(), buf.size(), &got);
      *data = buf.data();
    }
    inPos += got;
    if (onRunThread) progress(run, got);
    else run.impl->progressBytes.fetch_add(got, std::memory_order_relaxed);
    return static_cast<long>(got);
  };
  codec::Sink sink = [&](const unsigned char* b, size_t len) {
    if (!out.writeAt(outPos, b, len)) return false;
    outPos += len;
    return true;
  };
  codec::Totals t;
  int rc = codec::CompressPieces(source, sink, stop, &t, !ahead);
  result->inputSum = ahead ? ahead->sum() : t.inputSum;
  result->inputBytes = t.inputBytes;
  result->outputBytes = t.outputBytes;
  if (rc == codec::kCodecStopped) return -2;
  if (rc == codec::kCodecWriteError) return kMsgCompressorWrite;
  if (rc != codec::kCodecOk) return kMsgReadError;
  return 0;
}

}  // namespace

std::string CompressBytes(const std::string& data) {
  size_t pos = 0;
  std::string out;
  const codec::Source source = StringSource(data, &pos);
  const codec::Sink sink = StringSink(&out);
  codec::Totals t;
  codec::Compress(source, sink, nullptr, &t);
  return out;
}

}  // namespace backup
