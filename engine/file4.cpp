// Engine files: descriptors, full reads and writes, case-insensitive names
// and open-file-description locks.
#include "engine/file4.h"

#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/writehook.h"

namespace xb {

namespace {

// The count runs from start-up whether or not a kill point is armed, so a dry run can tell how
// many steps an operation takes.
std::atomic<long> g_steps{0};
// Set during static initialisation, so the first write of the process can already be the kill
// point. An unset variable, or text that is not a number, gives 0, which leaves it disarmed.
std::atomic<long> g_killAt{[] {
  const char* v = std::getenv("QV_KILL_AT_STEP");
  return v ? std::atol(v) : 0L;
}()};
// Keeps temporary names apart within one process, across threads too; the process id in the name
// does so between processes.
std::atomic<unsigned> g_tempSerial{0};

// One step of a change to a file; the kill-point hook may end the process
// here, before the step.
void step() {
  // fetch_add returns the count before this step, so the first step is 1. Armed with 3, steps 1
  // and 2 go ahead and the third exits before its system call. The test is >=, so a step of
  // another thread that comes later exits as well.
  long n = g_steps.fetch_add(1, std::memory_order_relaxed) + 1;
  long at = g_killAt.load(std::memory_order_relaxed);
  if (at > 0 && n >= at) _exit(kKilledExit);
}

// The hook of code4beforeNextWrite, per thread: a save belongs to one.
thread_local int (*t_beforeWrite)(void*) = nullptr;
thread_local void* t_beforeWriteData = nullptr;

// Runs the hook armed for this thread, once; false when it failed.
bool beforeWrite() {
  // Disarmed before the call, so a write the hook itself makes through File does not run the hook
  // again.
  if (t_beforeWrite == nullptr) return true;
  auto hook = t_beforeWrite;
  t_beforeWrite = nullptr;
  return hook(t_beforeWriteData) == 0;
}

// A copy out of a file view faults (SIGBUS) where another process cut the
// file short after the view was made: the copy in progress on this thread
// is abandoned and reported as failed. Faults anywhere else go to what was
// there before.
thread_local sigjmp_buf* volatile t_viewCopy = nullptr;
// The SIGBUS action that catchBus() replaced; onBus() hands on the faults that are not from a view
// copy.
struct sigaction g_busBefore {};

void onBus(int sig, siginfo_t* info, void* context) {
  // Only a copy under way on the faulting thread sets the mark. It is cleared before the jump, so
  // a second fault cannot jump into a frame that has already ended.
  if (sigjmp_buf* copy = t_viewCopy) {
    t_viewCopy = nullptr;
    siglongjmp(*copy, 1);
  }
  // SA_SIGINFO tells which of the two handler fields is in use, and with it which arguments the
  // handler expects.
  if (g_busBefore.sa_flags & SA_SIGINFO) {
    if (g_busBefore.sa_sigaction != nullptr) return g_busBefore.sa_sigaction(sig, info, context);
  } else if (g_busBefore.sa_handler != SIG_IGN && g_busBefore.sa_handler != SIG_DFL &&
             g_busBefore.sa_handler != nullptr) {
    return g_busBefore.sa_handler(sig);
  }
  // Nobody else wanted it: fault again with the default action.
  signal(SIGBUS, SIG_DFL);
  ::raise(sig);
}

// Signal actions belong to the whole process, so the handler is installed once for all File
// objects. The outcome is kept, and a failure makes viewable() refuse views.
bool catchBus() {
  static std::once_flag once;
  static bool caught = false;
  std::call_once(once, [] {
    struct sigaction act {};
    act.sa_sigaction = onBus;
    sigemptyset(&act.sa_mask);
    // NODEFER: the jump leaves the handler without restoring the mask.
    act.sa_flags = SA_SIGINFO | SA_NODEFER;
    caught = sigaction(SIGBUS, &act, &g_busBefore) == 0;
  });
  return caught;
}

// memcpy that reports a fault of the source instead of dying of it.
__attribute__((noinline)) bool copyCaught(void* dst, const char* src, size_t len) {
  sigjmp_buf jump;
  // Returns 0 when the jump point is set, and 1 when onBus() jumps back here from a fault; dst may
  // then be partly filled.
  if (sigsetjmp(jump, 0) != 0) return false;
  // The compiler must neither drop nor move the marks around the copy.
  t_viewCopy = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, len);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // The buffer lives in this frame, so the mark must be gone before returning: a later fault would
  // otherwise jump into a dead frame.
  t_viewCopy = nullptr;
  return true;
}

}  // namespace

void killAtStep(long n) {
  // The count is cleared before the new limit is set. With 50 steps counted and a limit of 3
  // stored first, a step of another thread in between would exit at once.
  g_steps.store(0);
  g_killAt.store(n);
}
long stepsTaken() { return g_steps.load(); }
void resetSteps() { g_steps.store(0); }

File& File::operator=(File&& o) noexcept {
  // Without this test, assigning a File to itself would close its own descriptor and view.
  if (this != &o) {
    close();
    fd_ = o.fd_;
    map_ = o.map_;
    mapLen_ = o.mapLen_;
    // The source gives up descriptor and view; left in both objects, they would be closed and
    // unmapped twice.
    o.fd_ = -1;
    o.map_ = nullptr;
    o.mapLen_ = 0;
  }
  return *this;
}

int File::open(const std::string& path, bool readOnly) {
  close();
  // No access times: every read after a write would otherwise dirty the
  // file's inode. Only the owner may ask that; anyone else opens it plainly.
  const int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  fd_ = ::open(path.c_str(), flags | O_NOATIME);
  if (fd_ < 0 && errno == EPERM) fd_ = ::open(path.c_str(), flags);
  if (fd_ < 0) return errno;
  struct stat st{};
  // The check is made on the open descriptor, so it judges the very file that was opened. EISDIR
  // stands for whatever is not a regular file, not just folders.
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    return EISDIR;
  }
  return 0;
}

int File::create(const std::string& path, bool failIfExists) {
  close();
  // With failIfExists an existing file is left untouched and the result is EEXIST; without it the
  // file is emptied by the open itself.
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  fd_ = ::open(path.c_str(), flags, 0666);
  return fd_ < 0 ? errno : 0;
}

int File::createTemp(const std::string& path, std::string* tempPath) {
  close();
  std::string folder, name = path;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    // The temporary file goes into the target's own folder, because rename() in commitTemp()
    // cannot cross file systems.
    folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "data/CUST.CDX" in process 812 with serial 0 this gives "data/CUST$812_0.TMP".
    std::string candidate = folder + name + "$" + std::to_string(getpid()) + "_" +
                            std::to_string(g_tempSerial.fetch_add(1)) + ".TMP";
    fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      *tempPath = candidate;
      return 0;
    }
    // Only a name already taken is worth another try with the next serial; other errors would just
    // repeat.
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int File::truncateExisting(const std::string& path) {
  close();
  // Opened without O_TRUNC, since the checks below must pass before anything is emptied.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return errno;
  struct stat st{};
  int err = 0;
  if (fstat(fd_, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EISDIR;
  else if (st.st_nlink != 1) err = EMLINK;
  if (err == 0) {
    step();
    if (::ftruncate(fd_, 0) != 0) err = errno;
  }
  // The error was saved in err beforehand, as closing may change errno.
  if (err != 0) close();
  return err;
}

int commitTemp(const File& temp, const std::string& tempPath, const std::string& path) {
  step();
  // The contents must reach the disk before the name does; otherwise a crash after the rename
  // could leave path naming a file with missing data.
  if (::fdatasync(temp.fd()) != 0) return errno;
  step();
  if (::rename(tempPath.c_str(), path.c_str()) != 0) return errno;
  size_t slash = path.rfind('/');
  // "CUST.CDX" gives ".", "/CUST.CDX" gives "/" and "data/CUST.CDX" gives "data".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // The new name is an entry of the folder, which syncing the file itself does not cover.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

void discardTemp(const std::string& tempPath) {
  if (!tempPath.empty()) ::unlink(tempPath.c_str());
}

void File::close() {
  dropView();
  // A refusal concerned the file now closed; the next one opened gets its own try.
  mapRefused_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void File::dropView() const {
  if (map_ != nullptr) ::munmap(map_, mapLen_);
  map_ = nullptr;
  mapLen_ = 0;
}

bool File::viewable() const {
  if (map_ != nullptr) return true;
  if (fd_ < 0 || mapRefused_) return false;
  if (!catchBus()) {
    mapRefused_ = true;
    return false;
  }
  const int64_t len = size();
  // mapRefused_ stays false here, so an empty file is tried again once it has grown.
  if (len <= 0) return false;  // nothing to view yet
  void* at = ::mmap(nullptr, static_cast<size_t>(len), PROT_READ, MAP_SHARED, fd_, 0);
  if (at == MAP_FAILED) {
    mapRefused_ = true;
    return false;
  }
  map_ = static_cast<char*>(at);
  mapLen_ = static_cast<size_t>(len);
  return true;
}

bool File::readViewed(uint64_t offset, void* buf, size_t len) const {
  if (!viewable()) return false;
  // With a view of 4096 bytes, a read of 512 at 4096 ends at 4608. If the file now has 8192 bytes,
  // the view is made again over all of them; if it is still 4096 long, the caller must read
  // instead.
  if (offset + len > mapLen_) {
    // The file may have grown since the view was made.
    const int64_t now = size();
    if (now < 0 || offset + len > static_cast<uint64_t>(now)) return false;
    dropView();
    if (!viewable() || offset + len > mapLen_) return false;
  }
  return copyCaught(buf, map_ + offset, len);
}

bool File::readAt(uint64_t offset, void* buf, size_t len, size_t* got) const {
  size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < len) {
    ssize_t n = ::pread(fd_, p + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (got) *got = done;
      return false;
    }
    // End of file: the result is false, and *got tells how much there was. Asking for 64 bytes at
    // 80 of a 100-byte file gives 20. collectKeys() relies on this to use the whole records of a
    // short chunk.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (got) *got = done;
  return done == len;
}

bool File::writeAt(uint64_t offset, const void* buf, size_t len) const {
  // The hook comes first, so when it fails the file is untouched and no step is counted.
  if (!beforeWrite()) return false;
  step();
  size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
  // pwrite() may write less than asked or be interrupted, so it goes on from the bytes already
  // done.
  while (done < len) {
    ssize_t n = ::pwrite(fd_, p + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

int64_t File::size() const {
  struct stat st{};
  if (fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::truncate(uint64_t len) const {
  if (!beforeWrite()) return false;
  step();
  dropView();  // made again over what is left when next wanted
  return ::ftruncate(fd_, static_cast<off_t>(len)) == 0;
}

bool File::sync() const {
  // A sync counts as a step but leaves an armed write hook waiting for the next write or truncate.
  step();
  return ::fdatasync(fd_) == 0;
}

// Only a hint, so it is no step and reports nothing; sync() is still needed before the data can be
// relied on to be on disk.
void File::startWriteBack(uint64_t offset, uint64_t len) const {
#ifdef SYNC_FILE_RANGE_WRITE
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(len), SYNC_FILE_RANGE_WRITE);
#else
  (void)offset;
  (void)len;
#endif
}

int File::lock(uint64_t start, uint64_t len, bool exclusive) const {
  struct flock fl{};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(len);
  // Open file description locks require a zero pid; the kernel refuses the call otherwise.
  fl.l_pid = 0;
  for (;;) {
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
    // Another owner holds a conflicting lock. F_OFD_SETLK does not wait, so any retrying is up to
    // the caller.
    if (errno == EAGAIN || errno == EACCES) return 1;
    return -1;
  }
}

void File::unlock(uint64_t start, uint64_t len) const {
  struct flock fl{};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(len);
  fl.l_pid = 0;
  while (fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
  }
}

std::string normalizeSeparators(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

namespace {

// The entry of folder whose name equals name but for case; "" when none.
std::string findEntry(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* e = readdir(dir)) {
    // An exact name ends the search at once, even after a match differing in case; among several
    // of those, the first one the folder lists is kept.
    if (strcmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
    if (found.empty() && equalsNoCase(name, e->d_name)) found = e->d_name;
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string resolvePath(const std::string& path) {
  std::string p = normalizeSeparators(path);
  struct stat st{};
  // A path that exists as written costs a single stat() and no folder is read.
  if (p.empty() || stat(p.c_str(), &st) == 0) return p;
  // Walk the parts, matching each one case-insensitively.
  std::vector<std::string> parts;
  size_t start = 0;
  std::string result;
  if (p[0] == '/') {
    result = "/";
    start = 1;
  }
  // The <= lets a trailing slash yield a last empty part, so the slash survives in the result.
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    parts.push_back(p.substr(start, slash - start));
    start = slash + 1;
  }
  std::string folder = result;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::string next;
    if (part.empty() || part == "." || part == "..") {
      next = part;
    } else {
      std::string candidate = folder + part;
      // Trying the exact name first avoids reading the folder. With "/srv/data/CUST.DBF" on disk,
      // "/srv/DATA/cust.dbf" grows as "/srv/", "/srv/data/", "/srv/data/CUST.DBF".
      if (stat(candidate.c_str(), &st) == 0) {
        next = part;
      } else {
        next = findEntry(folder.empty() ? "." : folder, part);
        // One unmatched part gives up the whole walk, including folders already matched, so the
        // caller gets its own spelling back.
        if (next.empty()) return p;
      }
    }
    folder += next;
    if (i + 1 < parts.size()) folder += "/";
  }
  return folder;
}

std::string baseAlias(const std::string& path) {
  std::string p = normalizeSeparators(path);
  size_t slash = p.rfind('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  size_t dot = name.rfind('.');
  // Only the last extension goes: "data/cust.v2.dbf" becomes "CUST.V2". A leading dot does not
  // start an extension, so such a name stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folded by hand rather than with toupper(), whose result for bytes above 127 depends on the
    // locale.
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool hasExtension(const std::string& path) {
  std::string p = normalizeSeparators(path);
  size_t slash = p.rfind('/');
  size_t dot = p.rfind('.');
  // A dot in a folder name does not count: in "x.d/cust" the last dot comes before the slash, so
  // the answer is false.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

}  // namespace xb

void code4beforeNextWrite(int (*hook)(void* data), void* data) {
  // Arms the calling thread only and replaces a hook still waiting; null disarms. The data must
  // stay valid until the hook has run, and a non-zero result from it makes that write or truncate
  // fail.
  xb::t_beforeWrite = hook;
  xb::t_beforeWriteData = data;
}
