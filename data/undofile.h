// The undo file of a save (data/writescope.h), and the recovery of undo files
// that a killed program left behind. Needs only the table engine, so that
// the console tools recover as the program does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DATA4;

namespace undo {

// Entries, appended to out. folder: the undo file's; the table's files are
// named relative to it when they lie in it.
void AddTable(std::string& out, int id, DATA4* d, const std::vector<int>& memos, const std::string& folder);
void AddBefore(std::string& out, int table, long rec, std::string_view image,
               const std::vector<std::string>& memoTexts);
// The bytes a write is about to store: recovery overwrites a record only
// while it holds what the save wrote.
void AddWritten(std::string& out, int table, long rec, std::string_view image);
void AddAppended(std::string& out, int table, long rec);

// One save's file: made in folder, exclusively, under a per-process name,
// at the first Append, and held under a lock while it is open. The next
// save of the program in the folder uses it again: between saves it stays,
// locked, with a header that says it holds no save.
class File {
 public:
  File() = default;
  ~File() { Keep(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Writes entries after the last ones, straight to the file (no buffer of
  // ours): once this returns they outlive a killed program. No fdatasync:
  // the engine does not sync the tables either, so a sync here would cost
  // a disk round trip per record and buy no order against a power cut.
  bool Append(const std::string& folder, std::string_view entries);
  // The save is final, or put back: the file holds no save from here on.
  void Remove();
  // Left for the next company opening; the lock goes with it.
  void Keep();
  bool IsOpen() const { return fd_ >= 0; }
  // Whether the first Append in folder may find the file of this thread's
  // last save there, made and locked already (its name is checked then).
  static bool SpareIn(const std::string& folder);
  const std::string& path() const { return path_; }

 private:
  bool writeSealed(int fd, uint64_t& offset, std::string_view entries, pid_t headerPid, uint32_t generation);

  int fd_ = -1;
  std::string path_;
  pid_t owner_ = 0;  // the process whose save it holds
  uint32_t generation_ = 0;
  uint64_t offset_ = 0;
  std::string bytes_;  // the last write's, kept for its room
};

// Numbers (from 1) of the memo fields of a table.
std::vector<int> MemoFields(DATA4* d);
// The table's name as messages show it: the file's name without extension.
std::string TableName(const std::string& path);

// Puts a kept record back through d, its indexes following: the stored
// bytes and memo texts, or for an appended record the deletion mark.
// Cuts the table file back to its header count, keeping the end mark, when
// a killed append left bytes past it (other xBase tools read to the end
// mark): only bytes up to the end of record lastAppended, the last one a
// dead save logged as appended (more is a damaged count, whose records are
// never cut off), and under the append lock, so never an append in
// progress. 1 cut, 0 nothing to cut or the append lock is another's, -1
// failed.
int CutPastCount(DATA4* d, long lastAppended);

int PutBack(DATA4* d, const std::vector<int>& memos, long rec, bool appended, std::string_view image,
            const std::vector<std::string>& memoTexts);

}  // namespace undo

// The indexes a killed writer left behind. A table's change mark (a byte of
// its header) stays raised when its writer was killed between the table and
// its index, and the engine then refuses the table to shared opens, the
// undo recovery's among them. Every table of folder whose mark is raised is
// opened exclusively, which rebuilds its production index from the index's
// own tags (read from its tag headers when a killed write left the index
// unreadable) and clears the mark; the name goes to rebuilt. A table that
// cannot be had exclusively is opened shared: when that works a living
// writer owns the mark and nothing is wrong; when the engine refuses it
// (without a box) the table goes to inUse: another user holds it open, and
// the put-back of a dead save over it rebuilds the index under the table's
// file lock. Any other failure goes to failed. Names as TableName gives
// them. 0 when every raised mark was answered, else -1.
struct IndexRepair {
  std::vector<std::string> rebuilt;
  std::vector<std::string> inUse;
  std::vector<std::string> failed;
};
int RepairInterruptedIndexes(const char* folder, IndexRepair* result);

// Puts back the saves that a killed program left in folder: every undo file
// whose lock no living process holds is applied through the engine and
// removed (one between two saves of its program only removed). An append
// whose record is not the logged one never happened (a later record took
// its number) and is left alone; the tables appended to are cut back to
// their count. The tables of each save put back are named in restored
// ("ARTRN, ARTRNIT"); an undo file that cannot be applied (a record changed
// by someone else since, a table that cannot be opened) is kept and named
// in kept with the reason: as a problem with the table and record or index
// it names, for a message in the user's language, and in English for the
// console tools. With leaveChanged (the supervisor's dbreindex) records
// changed by someone else are left as they are and named in left
// ("ARMAS record 3"), and everything else is put back. A table someone
// holds exclusively is waited for a few seconds first (another program's
// opening may be rebuilding its index). 0 when nothing was kept, else -1.
enum class UndoProblem {
  Damaged,       // not a readable undo file
  EngineStart,   // the table engine cannot start
  TableOpen,     // table cannot be opened
  Layout,        // table has another record layout
  IndexOpen,     // table: index (detail) cannot be opened
  InUse,         // table record (detail) is in use
  Unreadable,    // table record (detail) cannot be read
  ChangedSince,  // table record (detail) was changed by someone else since
  WriteBack,     // table record (detail) cannot be written back
  IndexInUse,    // table: index (detail) of a killed write waits to be rebuilt while others hold records
};
struct UndoRecovery {
  struct KeptFile {
    std::string path;
    std::string reason;  // English
    UndoProblem problem = UndoProblem::Damaged;
    std::string table;
    std::string detail;
  };
  std::vector<std::string> restored;
  std::vector<KeptFile> kept;
  std::vector<std::string> left;
};
int RecoverInterruptedSaves(const char* folder, UndoRecovery* result, bool leaveChanged = false);

// The undo files in folder that hold a save: one in progress, or one that a
// killed program left for recovery. A program's file between its saves
// holds none. Read without taking the files' locks.
std::vector<std::string> UnfinishedSaves(const char* folder);

// Hot undo files: before a process writes the table file table (locks a
// record or the table, starts changing it in a save, rebuilds a balance)
// it puts back every undo file of a dead save in the table's folder, as the
// opening would: a lock had may have been held by any save of the dead
// program, not only one over this table, and a record of its other tables
// read now would be put back under the reader later. One that another
// survivor is putting back is waited for, so it is applied once. Costs a
// look at the folder's time while nothing changed there. -1 when an undo
// file that covers the table (or cannot be read) cannot be applied (it is
// kept; writes to the table are refused until dbreindex applies it), else 0.
int PutBackHotSaves(const char* table, UndoRecovery* result);
// Whether a dead save in the folder of table (or one being put back by
// another survivor) waits now: a lock had while waiting may have been the
// dead program's, whose saves go back before the lock is used. One this
// process found it cannot apply counts only while it covers table.
bool HotSavesWait(const char* table);
// Whether a look in the folder of table (either of the above) found no dead
// save there after a lock taken past mark (d4lockMark) and no lock was taken
// since: a look now would add nothing, since only a lock had may have been
// a dead program's.
bool HotSavesLookedSince(const char* table, unsigned long long mark);
// Benchmark switch: the above do nothing while it is off (on at start).
void SetHotSaveCheck(bool on);


// Temporary files ("<name>$<pid>_<n>.TMP") that the engine's safe file
// creation leaves when its program is killed mid-way are removed from folder
// once their process is gone: a process of this computer that no longer
// runs. In a folder shared over the network a process number may belong to
// another computer, so there the file must also have lain unchanged for an
// hour. Never a file of this process, nor anything but a regular file. With
// a prefix, only files whose name is that prefix before the '$' (a shared
// folder such as the system's temporary one). The paths removed go to
// removed; answers their number.
int RemoveLeftTempFiles(const char* folder, std::vector<std::string>* removed, const char* prefix = nullptr);
