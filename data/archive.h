// The backup archive: a stream of entries (header, data, checksum) cut into
// volume files that each begin with a volume header, and the compress 4.0
// codec of its compressed entries. Plain C++ over the table engine's files,
// without windows or messages of its own: what goes wrong is told to an
// observer as a numbered message with its arguments, so that the dialogs,
// the branch transfer and the installer each show it their way.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/typedmessage.h"
#include "engine/file4.h"

namespace backup {

constexpr int kVolumeHeaderSize = 78;
constexpr int kEntryHeaderSize = 91;
// The stream buffer of volumes on removable disks: a volume is written as
// the stream fills this buffer, so its prompt comes when the disk fills.
constexpr int kStreamBufferSize = 7771;
// An archive in a folder, every restore and the codec's files go through
// buffers this large, so their files are read and written in few calls.
// No size shows in the archive: volumes are cut by their room.
constexpr int kLargeStreamBufferSize = 256 * 1024;
constexpr int kCodecBufferSize = 64 * 1024;
constexpr int kChunk = 512;
constexpr int kNameField = 50;      // 49 characters and the NUL
constexpr int kCompanyField = 65;   // 64 characters and the NUL
constexpr int kFormatVersion = 2;
constexpr uint32_t kMinCompressed = 50;
constexpr int kMaxCodeBits = 12;

constexpr uint16_t kModeDirectory = 0x4000;
constexpr uint16_t kModeRegular = 0x8000;
constexpr uint16_t kModeCharDevice = 0x2000;
constexpr uint16_t kModeReadable = 0x0100;
constexpr uint16_t kModeWritable = 0x0080;

// The numbered messages of the engine (texts in the message file), each
// with the number of arguments its text takes.
constexpr TypedMessage<1> kMsgWriteError{2704};         // %s: file written
constexpr TypedMessage<1> kMsgReadError{2705};          // %s: file read
constexpr TypedMessage<1> kMsgVolumeNotFinished{2708};  // %s: archive
constexpr TypedMessage<1> kMsgVolumeCloseError{2710};   // %s: archive
constexpr TypedMessage<1> kMsgCannotCreate{2712};       // %s: file
constexpr TypedMessage<1> kMsgDamaged{2713};            // %s: archive
constexpr TypedMessage<0> kMsgNotCompressed{2714};
constexpr TypedMessage<2> kMsgCodeWidth{2715};          // %d found, %d allowed
constexpr TypedMessage<0> kMsgRestoredNotCreated{2716};
constexpr TypedMessage<0> kMsgCompressorWrite{2725};
constexpr TypedMessage<1> kMsgCannotOpenVolume{2729};   // %s
constexpr TypedMessage<1> kMsgWrongVolume{2733};        // %d
constexpr TypedMessage<1> kMsgChecksum{2736};           // %s
constexpr TypedMessage<2> kMsgOtherCompany{2739};       // %s archive's, %s ours
constexpr TypedMessage<1> kMsgTestErrors{2741};         // %d
constexpr TypedMessage<1> kMsgBadEntry{2744};           // %s archive
constexpr TypedMessage<2> kMsgCaseTwin{9980};           // %s archive, %s name held twice
constexpr TypedMessage<3> kMsgFolderCaseTwin{9981};     // %s folder, %s and %s
constexpr TypedMessage<1> kMsgNotArchive{27609};        // %s
constexpr TypedMessage<1> kMsgArchiveNotFound{27611};   // %s
constexpr TypedMessage<1> kMsgCancelledArchive{27612};  // %s
constexpr TypedMessage<1> kMsgFileInUse{27619};         // %s
constexpr TypedMessage<2> kMsgFileNotOpened{27620};     // %s, %d

// The standard patterns of a data backup and restore, in order.
const std::vector<std::string>& StandardPatterns();

struct VolumeHeader {
  uint16_t version = kFormatVersion;
  uint16_t volume = 1;
  uint32_t firstEntry = 0;
  char status = 0;  // 'N', 'Y', 'C', or 0 while written
  uint32_t time = 0;
  std::string company;  // code page 874 bytes, at most 64
  // The name in the other language, after the first one's NUL, when both
  // fit in the field (empty in archives of one name).
  std::string otherCompany;
};
void EncodeVolumeHeader(const VolumeHeader& h, unsigned char out[kVolumeHeaderSize]);
VolumeHeader DecodeVolumeHeader(const unsigned char in[kVolumeHeaderSize]);

struct EntryHeader {
  std::string name;  // without folder, at most 49 characters
  uint32_t written = 0;
  uint16_t mode = 0;
  uint32_t size = 0;    // original
  uint32_t mtime = 0;
  uint32_t stored = 0;  // data bytes that follow
  char method = 'N';    // 'Y' compressed, 'N' as it is
  bool isDirectory() const { return (mode & kModeDirectory) != 0; }
};
void EncodeEntryHeader(const EntryHeader& h, unsigned char out[kEntryHeaderSize]);
EntryHeader DecodeEntryHeader(const unsigned char in[kEntryHeaderSize]);
// A name field without characters below 32 before its NUL.
bool NameFieldValid(const unsigned char in[kNameField]);
// A name that may be written into a folder: not empty, no '/', '\' or ':',
// not starting with '.', no character below 32 (archives come from other
// computers; a name must never reach outside the destination).
bool SafeEntryName(const std::string& name);

// Opens a file for reading while others are kept from writing it, as the
// backup reads every file: 0, or errno (EBUSY when another program writes
// it).
int OpenDenyWrite(xb::File* f, const std::string& path);

// '*' and '?' matched without regard to case, as a folder listing does.
bool WildcardMatch(const std::string& name, const std::string& pattern);
// The restore's 8.3 rule: an 8-character base and a 4-character extension
// with its dot, in upper case; '?' any character, '*' ends its part.
bool Matches83(const std::string& name, const std::string& pattern);
// The name a restore writes: the base without trailing blanks and the
// extension.
std::string RestoredName(const std::string& name);

// Tells the caller what happens. Called on the run's thread.
class Observer {
 public:
  virtual ~Observer() = default;
  // A numbered message with every argument its text takes.
  virtual void Message(const MessageArgs& message) = 0;
  // A question (2739 another company's archive); true when confirmed.
  virtual bool Ask(const MessageArgs& question) {
    (void)question;
    return false;
  }
  // A line of the progress list.
  virtual void Line(const std::string& text) { (void)text; }
  // The running count of files restored or tested.
  virtual void Counter(long files) { (void)files; }
  // A numbered message's text as a line of the list (a test's checksum
  // errors).
  virtual void MessageLine(const MessageArgs& message) { (void)message; }
  // The progress bar, at multiples of 5.
  virtual void Progress(int percent) { (void)percent; }
  // The cancel hand-shake: the cancel request was seen; true when the user
  // confirmed (the run stops), false when it goes on.
  virtual bool ConfirmCancel() { return true; }
  // Where volume n (from 2) of a split archive goes or comes from, the
  // first being at first; empty ends the run (the user gave up).
  virtual std::string VolumePath(int n, const std::string& first) {
    (void)n;
    (void)first;
    return {};
  }
};

// One backup, test or restore: the engine's state. One run at a time on one
// thread; another thread may only raise cancelRequest.
struct Run {
  explicit Run(Observer* o);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Observer* observer;
  std::atomic<bool> cancelRequest{false};
  std::atomic<bool> stop{false};
  // Seconds since 1970; injectable for tests.
  std::function<uint32_t()> clock;
  // The company name of the volume headers written; on reading, the one
  // found in the first volume.
  std::string company;
  // The company's name in the other language (see VolumeHeader).
  std::string otherCompany;
  // Bytes a volume may hold (0: no limit); past it a write comes up short
  // and the archive continues on the next volume.
  uint64_t volumeCap = 0;
  // Files a backup compresses at once (0: one per core the process may
  // use); 1 compresses each file in turn on the run's thread.
  int compressions = 0;
  // Total original bytes of the run, for the progress bar.
  uint64_t totalBytes = 0;

  // Counters.
  long files = 0;
  uint64_t bytes = 0;

  // Runs the cancel hand-shake when the request is raised; true when the
  // run must stop.
  bool Cancelled();
  // The run stops with a message, given exactly the arguments its text
  // takes; Stop() stops it without one (the user gave up).
  template <std::size_t Arity, class... Texts>
  void Fail(TypedMessage<Arity> message, const Texts&... texts) {
    Fail(With(message, texts...));
  }
  void Fail(const MessageArgs& message);
  void Stop();

  // --- state of the stream (private to the engine) ---
  struct Impl;
  Impl* impl;
};

// Writer. A folder archive (no cap) is written under a temporary name
// beside archivePath and renamed over it only when complete, so a failed
// run keeps the previous archive. 0 or -1 (stop set).
int WriteArchive(Run& run, bool compress, const std::string& archivePath, const std::string& sourceFolder,
                 const std::vector<std::string>& patterns);
int AddArchiveFiles(Run& run, const std::string& archivePath, const std::string& sourceFolder,
                    const std::vector<std::string>& patterns);
int AddArchiveEntry(Run& run, const std::string& archiveName, const std::string& filePath);
// The files of folder matching the patterns, each pattern in turn, names in
// order within a pattern, each file once.
std::vector<std::string> PatternFiles(const std::string& folder, const std::vector<std::string>& patterns);

// Removes the codec's temporary files that killed backups left in the
// system's temporary folder, once their program is gone (a backup, and the
// company's opening, call it): how many were removed.
int RemoveLeftCodecFiles();

// Reader.
int OpenRestoreVolume(Run& run, int n);
int FillRestoreBuffer(Run& run);
// 1 an entry was read, 0 the archive ended, -1 failed (message given).
int ReadEntryHeader(Run& run, EntryHeader* entry);
// Data of an entry, to out when given (else only summed, or skipped when
// !selected); *sum gets the sum of the original bytes. 0, -1 failed. A
// compressed entry whose stream cannot be expanded gives 1: its data were
// consumed, the checksum cannot match.
int CopyStoredEntry(Run& run, const EntryHeader& e, xb::File* out, bool selected, uint16_t* sum);
int ExpandEntry(Run& run, const EntryHeader& e, xb::File* out, uint16_t* sum, uint64_t* produced);
// The checksum after an entry's data: 0 read into *stored, -1 damaged.
int ReadEntryChecksum(Run& run, uint16_t* stored);

enum class ExtractMode { Restore, Test };
struct ExtractOptions {
  ExtractMode mode = ExtractMode::Restore;
  std::vector<std::string> patterns;  // empty: every entry
  // When set: one of the first volume's names must equal one of these (the
  // names, in both languages, of the company whose folder is restored
  // into), else 2739 is asked; none (a folder of no company) asks nothing.
  bool companyCheck = false;
  std::vector<std::string> currentCompany;
};
// Test or extract archivePath into destFolder. Every name is checked (2744);
// DBINF is never selected, in any spelling; a restore refuses an archive
// that holds one name twice in different spellings (9980); the checksum of every selected entry compared.
// Restore stops at the first error; a test counts them (2741). 0 or -1.
int ExtractArchive(Run& run, const std::string& archivePath, const std::string& destFolder,
                   const ExtractOptions& options, int* checksumErrors = nullptr);

struct ListedEntry {
  EntryHeader header;
  uint16_t checksum = 0;
};
// The entries of an archive, from their headers. 0 or -1.
int ListArchive(Run& run, const std::string& archivePath, std::vector<ListedEntry>* entries);
// The header of the first volume: 0, or the message why not (its one
// argument is the path).
TypedMessage<1> ReadVolumeHeader(const std::string& path, VolumeHeader* header);

// Codec, over files: compresses from `in` (from its offset 0) into `out`,
// summing the input. 0, or kMsgCompressorWrite / kMsgReadError; -2 when the
// run stopped.
struct CodecResult {
  uint16_t inputSum = 0;
  uint64_t inputBytes = 0;
  uint64_t outputBytes = 0;
};
int CompressStream(Run& run, const xb::File& in, const xb::File& out, CodecResult* result);
// Expands a whole compressed byte string (tests, the installer): 0 or the
// message number (2714, 2715), -1 damaged data.
int ExpandBytes(const std::string& compressed, std::string* expanded);
// Compresses a byte string (tests).
std::string CompressBytes(const std::string& data);

}  // namespace backup
