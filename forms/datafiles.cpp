#include "forms/datafiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/resources.h"

namespace {

constexpr int kLibCannotOpen = 5001;

bool WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int CopyDataFile(const char* target, const char* source, int quiet) {
  if (target == nullptr || source == nullptr) return -1;
  const int in = ::open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (quiet == 0) ShowLibMessage(kMsgError, kLibCannotOpen, source);
    return -1;
  }
  // A new file of our own beside the target; never a link someone left.
  std::string temp = std::string(target) + "$XXXXXX";
  const int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return -1;
  }
  bool ok = true;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  // Forms are read by everyone who prints; keep the usual file mode.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ok = ok && ::fchmod(out, 0666 & ~mask) == 0;
  ok = ok && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), target) != 0) {
    std::remove(temp.c_str());
    return -1;
  }
  return 0;
}

const char* GetResourceString(int id) {
  // One buffer for the whole run: a second call overwrites the first text.
  static char text[1024];
  const std::string found = LoadResourceString(id);
  if (found.empty())
    std::snprintf(text, sizeof text, "String table ID %d not founded", id);
  else
    std::snprintf(text, sizeof text, "%s", found.c_str());
  return text;
}
