// Engine files: descriptors, full reads and writes, case-insensitive names
// and open-file-description locks.
#include "engine/file4.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/writehook.h"

namespace xb {

namespace {

std::atomic<long> g_steps{0};
std::atomic<long> g_killAt{[] {
  const char* v = std::getenv("QV_KILL_AT_STEP");
  return v ? std::atol(v) : 0L;
}()};
std::atomic<unsigned> g_tempSerial{0};

// One step of a change to a file; the kill-point hook may end the process
// here, before the step.
void step() {
  long n = g_steps.fetch_add(1, std::memory_order_relaxed) + 1;
  long at = g_killAt.load(std::memory_order_relaxed);
  if (at > 0 && n >= at) _exit(kKilledExit);
}

// The hook of code4beforeNextWrite, per thread: a save belongs to one.
thread_local int (*t_beforeWrite)(void*) = nullptr;
thread_local void* t_beforeWriteData = nullptr;

// Runs the hook armed for this thread, once; false when it failed.
bool beforeWrite() {
  if (t_beforeWrite == nullptr) return true;
  auto hook = t_beforeWrite;
  t_beforeWrite = nullptr;
  return hook(t_beforeWriteData) == 0;
}

}  // namespace

void killAtStep(long n) {
  g_steps.store(0);
  g_killAt.store(n);
}
long stepsTaken() { return g_steps.load(); }
void resetSteps() { g_steps.store(0); }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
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
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    return EISDIR;
  }
  return 0;
}

int File::create(const std::string& path, bool failIfExists) {
  close();
  int flags = O_RDWR | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  fd_ = ::open(path.c_str(), flags, 0666);
  return fd_ < 0 ? errno : 0;
}

int File::createTemp(const std::string& path, std::string* tempPath) {
  close();
  std::string folder, name = path;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = folder + name + "$" + std::to_string(getpid()) + "_" +
                            std::to_string(g_tempSerial.fetch_add(1)) + ".TMP";
    fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      *tempPath = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int File::truncateExisting(const std::string& path) {
  close();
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
  if (err != 0) close();
  return err;
}

int commitTemp(const File& temp, const std::string& tempPath, const std::string& path) {
  step();
  if (::fdatasync(temp.fd()) != 0) return errno;
  step();
  if (::rename(tempPath.c_str(), path.c_str()) != 0) return errno;
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (got) *got = done;
  return done == len;
}

bool File::writeAt(uint64_t offset, const void* buf, size_t len) const {
  if (!beforeWrite()) return false;
  step();
  size_t done = 0;
  const auto* p = static_cast<const char*>(buf);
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
  return ::ftruncate(fd_, static_cast<off_t>(len)) == 0;
}

bool File::sync() const {
  step();
  return ::fdatasync(fd_) == 0;
}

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
  fl.l_pid = 0;
  for (;;) {
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EINTR) continue;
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
  if (p.empty() || stat(p.c_str(), &st) == 0) return p;
  // Walk the parts, matching each one case-insensitively.
  std::vector<std::string> parts;
  size_t start = 0;
  std::string result;
  if (p[0] == '/') {
    result = "/";
    start = 1;
  }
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
      if (stat(candidate.c_str(), &st) == 0) {
        next = part;
      } else {
        next = findEntry(folder.empty() ? "." : folder, part);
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
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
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
  return dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
}

}  // namespace xb

void code4beforeNextWrite(int (*hook)(void* data), void* data) {
  xb::t_beforeWrite = hook;
  xb::t_beforeWriteData = data;
}
