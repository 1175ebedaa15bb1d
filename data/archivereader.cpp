// The archive reader: restore, test and list read the stream a volume after
// another as the writer wrote it, expand the compressed entries and sync
// the restored files.
#include "data/archive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "data/archivecodec.h"
#include "data/archiveinternal.h"

namespace backup {

namespace {

std::string sizeText(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// --- reading ---------------------------------------------------------------

int OpenRestoreVolume(Run& run, int n) {
  Run::Impl& s = *run.impl;
  std::string path = n <= 1 ? s.archivePath : (run.observer ? run.observer->VolumePath(n, s.archivePath) : "");
  if (path.empty()) {
    run.Stop();
    return -1;
  }
  s.rvol.close();
  int err = s.rvol.open(path, true);
  if (err != 0) {
    run.Fail(err == ENOENT ? kMsgArchiveNotFound : kMsgCannotOpenVolume, path);
    return -1;
  }
  unsigned char h[kVolumeHeaderSize];
  size_t got = 0;
  s.rvol.readAt(0, h, sizeof h, &got);
  if (got != sizeof h) {
    run.Fail(kMsgReadError, path);
    return -1;
  }
  VolumeHeader head = DecodeVolumeHeader(h);
  if (head.version != kFormatVersion) {
    run.Fail(kMsgNotArchive, path);
    return -1;
  }
  if (head.status == 'C') {
    run.Fail(kMsgCancelledArchive, path);
    return -1;
  }
  if (n > 0 && head.volume != n) {
    run.Fail(kMsgWrongVolume, std::to_string(head.volume));
    return -1;
  }
  s.rhead = head;
  s.rpath = path;
  s.rpos = kVolumeHeaderSize;
  s.volume = head.volume;
  if (head.volume == 1) {
    run.company = head.company;
    run.otherCompany = head.otherCompany;
  }
  return 0;
}

int FillRestoreBuffer(Run& run) {
  Run::Impl& s = *run.impl;
  if (s.rstart > 0) {
    s.rbuf.erase(s.rbuf.begin(), s.rbuf.begin() + static_cast<long>(s.rstart));
    s.rstart = 0;
  }
  if (s.ended) return static_cast<int>(s.rbuf.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    size_t room = kLargeStreamBufferSize - s.rbuf.size();
    uint64_t end = (s.rpos + room) / kChunk * kChunk;
    size_t want = end > s.rpos ? static_cast<size_t>(end - s.rpos) : room;
    size_t old = s.rbuf.size();
    s.rbuf.resize(old + want);
    size_t got = 0;
    s.rvol.readAt(s.rpos, s.rbuf.data() + old, want, &got);
    s.rbuf.resize(old + got);
    s.rpos += got;
    if (got == want) return static_cast<int>(s.rbuf.size());
    if (s.rhead.status == 'Y') {
      s.ended = true;
      return static_cast<int>(s.rbuf.size());
    }
    if (got > 0) return static_cast<int>(s.rbuf.size());
    // This volume is done: the stream goes on in the next.
    if (attempt == 1) {
      run.Fail(kMsgReadError, s.rpath);
      return -1;
    }
    s.rvol.close();
    if (OpenRestoreVolume(run, s.volume + 1) != 0) return -1;
  }
  return -1;
}

namespace {

// A restored file is handed to the disk as it grows, and synced on a
// thread of its own every so often: the disk's cache is then emptied
// while the expansion goes on, and the sync that ends the file waits for
// little more than the last stretch. A failed sync is kept, because a
// later sync of the same file need not report it again.
class WriteBehind {
 public:
  explicit WriteBehind(const xb::File& out) : out_(out) {}
  ~WriteBehind() { finish(); }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The file now holds written bytes from its start.
  void wrote(uint64_t written) {
    if (written - handed_ >= kHandOn) {
      out_.startWriteBack(handed_, written - handed_);
      handed_ = written;
    }
    // A sync still running is let finish; the next one is asked later.
    if (written - synced_ < kSyncAhead || syncing_.load()) return;
    if (syncer_.joinable()) syncer_.join();
    synced_ = written;
    syncing_ = true;
    syncer_ = std::thread([this] {
      if (!out_.sync()) failed_ = true;
      syncing_ = false;
    });
  }
  // Waits for a sync still running: false when one failed.
  bool finish() {
    if (syncer_.joinable()) syncer_.join();
    return !failed_;
  }

 private:
  static constexpr uint64_t kHandOn = 8 << 20;
  static constexpr uint64_t kSyncAhead = 64 << 20;
  const xb::File& out_;
  uint64_t handed_ = 0, synced_ = 0;
  std::atomic<bool> syncing_{false}, failed_{false};
  std::thread syncer_;
};

// Writes an expanded file from its start on a thread of its own, so the
// next bytes are expanded while the last ones are written. A few blocks
// wait at most; a failed write makes every later write() and finish()
// answer false.
class QueuedWriter {
 public:
  explicit QueuedWriter(const xb::File& out) : out_(out), thread_([this] { loop(); }) {}
  ~QueuedWriter() { finish(); }
  QueuedWriter(const QueuedWriter&) = delete;
  QueuedWriter& operator=(const QueuedWriter&) = delete;

  bool write(const unsigned char* p, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return queue_.size() < kDepth || failed_; });
    if (failed_) return false;
    std::vector<unsigned char> block;
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    }
    block.assign(p, p + n);
    queue_.push_back(std::move(block));
    ready_.notify_one();
    return true;
  }
  // Waits until everything queued is written: true when all of it was.
  bool finish() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
      }
      ready_.notify_one();
      thread_.join();
    }
    return !failed_;
  }

 private:
  static constexpr size_t kDepth = 4;

  void loop() {
    uint64_t at = 0;
    WriteBehind behind(out_);
    for (;;) {
      std::vector<unsigned char> block;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty() || done_; });
        if (queue_.empty()) {
          if (!behind.finish()) failed_ = true;
          return;
        }
        block = std::move(queue_.front());
        queue_.pop_front();
      }
      const bool ok = out_.writeAt(at, block.data(), block.size());
      at += block.size();
      if (ok) behind.wrote(at);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(block));
        if (!ok) failed_ = true;
      }
      room_.notify_one();
      if (!ok) return;
    }
  }

  const xb::File& out_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::vector<unsigned char>> queue_;
  std::vector<std::vector<unsigned char>> spare_;
  bool done_ = false;
  bool failed_ = false;
  std::thread thread_;  // last: starts once the rest is made
};

// At least want bytes buffered: how many are (fewer only at the end), -1.
long ensure(Run& run, size_t want) {
  Run::Impl& s = *run.impl;
  while (s.rbuf.size() - s.rstart < want && !s.ended) {
    size_t before = s.rbuf.size() - s.rstart;
    if (FillRestoreBuffer(run) < 0) return -1;
    if (s.rbuf.size() - s.rstart == before && s.ended) break;
  }
  return static_cast<long>(s.rbuf.size() - s.rstart);
}

}  // namespace

int ReadEntryHeader(Run& run, EntryHeader* entry) {
  Run::Impl& s = *run.impl;
  long avail = ensure(run, kEntryHeaderSize);
  if (avail < 0) return -1;
  if (avail == 0) return 0;
  if (avail < kEntryHeaderSize) {
    run.Fail(kMsgDamaged, s.archivePath);
    return -1;
  }
  const unsigned char* h = s.rbuf.data() + s.rstart;
  EntryHeader e = DecodeEntryHeader(h);
  if (!NameFieldValid(h) || !SafeEntryName(e.name)) {
    if (run.observer != nullptr) run.observer->Line(std::string(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), kNameField)));
    run.Fail(kMsgBadEntry, s.archivePath);
    return -1;
  }
  s.rstart += kEntryHeaderSize;
  if (e.isDirectory()) {
    e.stored = 0;
    e.method = 'N';
  }
  *entry = e;
  return 1;
}

int CopyStoredEntry(Run& run, const EntryHeader& e, xb::File* out, bool selected, uint16_t* sum) {
  Run::Impl& s = *run.impl;
  uint64_t remaining = e.stored, written = 0;
  uint16_t total = 0;
  std::optional<WriteBehind> behind;
  if (selected && out != nullptr) behind.emplace(*out);
  while (remaining > 0) {
    long avail = ensure(run, 1);
    if (avail < 0) return -1;
    if (avail == 0) {
      run.Fail(kMsgDamaged, s.archivePath);
      return -1;
    }
    size_t take = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(avail), remaining));
    const unsigned char* p = s.rbuf.data() + s.rstart;
    if (selected) total = codec::AddBytes(total, p, take);
    if (selected && out != nullptr) {
      if (!out->writeAt(written, p, take)) {
        run.Fail(kMsgWriteError, "");
        return -1;
      }
      behind->wrote(written + take);
    }
    written += take;
    s.rstart += take;
    remaining -= take;
  }
  if (behind && !behind->finish()) {
    run.Fail(kMsgWriteError, "");
    return -1;
  }
  if (sum) *sum = total;
  return 0;
}

int ExpandEntry(Run& run, const EntryHeader& e, xb::File* out, uint16_t* sum, uint64_t* produced) {
  Run::Impl& s = *run.impl;
  uint64_t remaining = e.stored;
  bool truncated = false, failed = false;
  codec::Source source = [&](unsigned char* b, size_t cap) -> long {
    if (remaining == 0) return 0;
    if (run.Cancelled()) {
      failed = true;
      return -1;
    }
    long avail = ensure(run, 1);
    if (avail <= 0) {
      truncated = avail == 0;
      failed = avail < 0;
      return -1;
    }
    size_t take = std::min<size_t>({cap, static_cast<size_t>(avail), static_cast<size_t>(remaining)});
    std::memcpy(b, s.rbuf.data() + s.rstart, take);
    s.rstart += take;
    remaining -= take;
    return static_cast<long>(take);
  };
  std::unique_ptr<QueuedWriter> writer;
  codec::Sink sink;
  if (out != nullptr) {
    writer = std::make_unique<QueuedWriter>(*out);
    sink = [&](const unsigned char* b, size_t len) { return writer->write(b, len); };
  }
  codec::Totals t;
  int width = 0;
  int rc = codec::Expand(source, sink, &t, &width);
  if (writer != nullptr && !writer->finish()) rc = codec::kCodecWriteError;
  if (failed) return -1;
  if (truncated) {
    run.Fail(kMsgDamaged, s.archivePath);
    return -1;
  }
  if (rc == codec::kCodecBadMagic) {
    run.Fail(kMsgNotCompressed);
    return -1;
  }
  if (rc == codec::kCodecTooWide) {
    run.Fail(kMsgCodeWidth, std::to_string(width), std::to_string(kMaxCodeBits));
    return -1;
  }
  if (rc == codec::kCodecWriteError) {
    run.Fail(kMsgWriteError, "");
    return -1;
  }
  // The rest of a stream that could not be expanded is passed over, so the
  // next entry is found where it begins.
  EntryHeader rest;
  rest.stored = static_cast<uint32_t>(remaining);
  if (remaining > 0 && CopyStoredEntry(run, rest, nullptr, false, nullptr) != 0) return -1;
  if (sum) *sum = t.outputSum;
  if (produced) *produced = t.outputBytes;
  return rc == codec::kCodecOk ? 0 : 1;
}

int ReadEntryChecksum(Run& run, uint16_t* stored) {
  Run::Impl& s = *run.impl;
  long avail = ensure(run, 2);
  if (avail < 0) return -1;
  if (avail < 2) {
    run.Fail(kMsgDamaged, s.archivePath);
    return -1;
  }
  *stored = get16(s.rbuf.data() + s.rstart);
  s.rstart += 2;
  return 0;
}

namespace {

// Restored files wait here for their sync. Synced several at a time, they
// reach the disk in far fewer rounds than one after another. A full batch
// is synced behind the restore while the next files are expanded; each
// file is still synced once, and all before the restore answers.
class PendingSyncs {
 public:
  PendingSyncs() = default;
  ~PendingSyncs() { wait(); }
  PendingSyncs(const PendingSyncs&) = delete;
  PendingSyncs& operator=(const PendingSyncs&) = delete;

  void add(const std::string& path, xb::File file) { files_.push_back({path, std::move(file)}); }
  size_t size() const { return files_.size(); }
  // Hands the files so far to a thread that syncs and closes them, once
  // the batch handed before is done: empty, or the path of a file of that
  // earlier batch that is not on disk.
  std::string flushBehind() {
    std::string failed = wait();
    behind_ = std::move(files_);
    files_.clear();
    worker_ = std::thread([this] { failedBehind_ = syncAll(&behind_); });
    return failed;
  }
  // Syncs and closes every file, those behind included: empty when all are
  // on disk, else the path of one that is not.
  std::string flush() {
    std::string failed = syncAll(&files_);
    std::string failedBehind = wait();
    return failedBehind.empty() ? failed : failedBehind;
  }

 private:
  using Files = std::vector<std::pair<std::string, xb::File>>;
  static constexpr size_t kThreads = 8;

  std::string wait() {
    if (worker_.joinable()) worker_.join();
    std::string failed = std::move(failedBehind_);
    failedBehind_.clear();
    return failed;
  }
  static std::string syncAll(Files* files) {
    std::atomic<size_t> next{0};
    std::vector<char> synced(files->size(), 0);
    auto work = [&] {
      for (size_t i; (i = next.fetch_add(1)) < files->size();) synced[i] = (*files)[i].second.sync() ? 1 : 0;
    };
    std::vector<std::thread> threads;
    for (size_t k = 1; k < std::min(files->size(), kThreads); ++k) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    std::string failed;
    for (size_t i = 0; i < files->size(); ++i)
      if (!synced[i] && failed.empty()) failed = (*files)[i].first;
    files->clear();
    return failed;
  }

  Files files_, behind_;
  std::string failedBehind_;
  std::thread worker_;
};
// Files kept open for their sync at most, a batch waiting and a batch
// behind (descriptors are limited).
constexpr size_t kSyncBatch = 64;

// True when every file handed to the disk is there (notSynced empty), else
// the write message naming one that is not.
bool allSynced(Run& run, const std::string& notSynced) {
  if (notSynced.empty()) return true;
  run.Fail(kMsgWriteError, notSynced);
  return false;
}

int openArchive(Run& run, const std::string& archivePath) {
  Run::Impl& s = *run.impl;
  s.resetStream();
  run.files = 0;
  run.bytes = 0;
  run.stop = false;
  s.archivePath = archivePath;
  return OpenRestoreVolume(run, 1);
}

}  // namespace

int ExtractArchive(Run& run, const std::string& archivePath, const std::string& destFolder,
                   const ExtractOptions& options, int* checksumErrors) {
  Run::Impl& s = *run.impl;
  int errors = 0;
  if (openArchive(run, archivePath) != 0) return -1;
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  std::string named;  // the first name of ours, for the question
  bool known = true;
  for (const std::string& ours : options.currentCompany) {
    if (trimmed(ours).empty()) continue;
    if (named.empty()) {
      named = trimmed(ours);
      known = false;
    }
    for (const std::string& theirs : {run.company, run.otherCompany})
      if (!trimmed(theirs).empty() && trimmed(theirs) == trimmed(ours)) known = true;
  }
  if (options.companyCheck && !known) {
    bool go = run.observer != nullptr && run.observer->Ask(With(kMsgOtherCompany, run.company, named));
    if (!go) {
      run.stop = true;
      s.rvol.close();
      return -1;
    }
  }
  const bool restore = options.mode == ExtractMode::Restore;
  std::set<std::string> restoredNames;
  PendingSyncs syncs;
  int rc = 0;
  for (;;) {
    if (run.Cancelled()) {
      rc = -1;
      break;
    }
    EntryHeader e;
    int r = ReadEntryHeader(run, &e);
    if (r == 0) break;
    if (r < 0) {
      rc = -1;
      break;
    }
    // Folders in an archive create nothing: only plain files are restored.
    if (e.isDirectory()) continue;
    bool selected = options.patterns.empty();
    for (const std::string& p : options.patterns)
      if (Matches83(e.name, p)) selected = true;
    // The dictionary stays the installation's own, however the archive
    // spells it.
    if (upper(e.name).compare(0, 5, "DBINF") == 0) selected = false;

    std::string outName = restore ? RestoredName(e.name) : e.name;
    std::string outPath = joinPath(destFolder, outName);
    // Two spellings of one name would both be staged and then swapped onto
    // the same table: refuse the archive before anything is replaced.
    if (restore && selected && !restoredNames.insert(upper(outName)).second) {
      run.Fail(kMsgCaseTwin, archivePath, outName);
      rc = -1;
      break;
    }
    xb::File out;
    if (selected) {
      if (run.observer != nullptr) {
        run.observer->Line(" " + outName + " ( " + sizeText(e.size) + " )");
        run.observer->Counter(run.files + 1);
      }
      if (restore && (outName.empty() || !SafeEntryName(outName) || out.create(outPath, false) != 0)) {
        run.Fail(kMsgCannotCreate, outPath);
        run.Fail(kMsgRestoredNotCreated);
        rc = -1;
        break;
      }
    }
    uint16_t sum = 0;
    int dr;
    if (selected && e.method == 'Y') dr = ExpandEntry(run, e, restore ? &out : nullptr, &sum, nullptr);
    else dr = CopyStoredEntry(run, e, restore && selected ? &out : nullptr, selected, &sum);
    if (dr < 0) {
      rc = -1;
      break;
    }
    uint16_t stored = 0;
    if (ReadEntryChecksum(run, &stored) != 0) {
      rc = -1;
      break;
    }
    if (!selected) continue;
    if (dr == 1 || stored != sum) {
      if (restore) {
        run.Fail(kMsgChecksum, outPath);
        rc = -1;
        break;
      }
      ++errors;
      if (run.observer != nullptr) run.observer->MessageLine(With(kMsgChecksum, e.name));
    }
    ++run.files;
    run.bytes += e.size;
    // Staged files must be on disk before anything is swapped for them.
    if (restore) {
      syncs.add(outPath, std::move(out));
      if (syncs.size() >= kSyncBatch && !allSynced(run, syncs.flushBehind())) {
        rc = -1;
        break;
      }
    }
  }
  if (rc == 0 && !allSynced(run, syncs.flush())) rc = -1;
  s.rvol.close();
  if (checksumErrors) *checksumErrors = errors;
  if (errors > 0 && run.observer != nullptr) run.observer->Message(With(kMsgTestErrors, std::to_string(errors)));
  if (rc != 0) run.stop = true;
  return rc;
}

int ListArchive(Run& run, const std::string& archivePath, std::vector<ListedEntry>* entries) {
  if (openArchive(run, archivePath) != 0) return -1;
  int rc = 0;
  for (;;) {
    ListedEntry item;
    int r = ReadEntryHeader(run, &item.header);
    if (r == 0) break;
    if (r < 0 || CopyStoredEntry(run, item.header, nullptr, false, nullptr) != 0) {
      rc = -1;
      break;
    }
    if (!item.header.isDirectory() && ReadEntryChecksum(run, &item.checksum) != 0) {
      rc = -1;
      break;
    }
    ++run.files;
    run.bytes += item.header.size;
    if (entries) entries->push_back(item);
  }
  run.impl->rvol.close();
  return rc;
}

TypedMessage<1> ReadVolumeHeader(const std::string& path, VolumeHeader* header) {
  xb::File f;
  int err = f.open(path, true);
  if (err != 0) return err == ENOENT ? kMsgArchiveNotFound : kMsgCannotOpenVolume;
  unsigned char h[kVolumeHeaderSize];
  size_t got = 0;
  f.readAt(0, h, sizeof h, &got);
  if (got != sizeof h) return kMsgReadError;
  *header = DecodeVolumeHeader(h);
  return header->version == kFormatVersion ? TypedMessage<1>{0} : kMsgNotArchive;
}

int ExpandBytes(const std::string& compressed, std::string* expanded) {
  size_t pos = 0;
  const codec::Source source = StringSource(compressed, &pos);
  const codec::Sink sink = StringSink(expanded);
  codec::Totals t;
  int width = 0;
  int rc = codec::Expand(source, sink, &t, &width);
  if (rc == codec::kCodecBadMagic) return kMsgNotCompressed;
  if (rc == codec::kCodecTooWide) return kMsgCodeWidth;
  return rc == codec::kCodecOk ? 0 : -1;
}

}  // namespace backup
