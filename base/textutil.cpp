// Field texts, tokeniser, paths, retrying file opening and expression
// evaluation by text (see textutil.h).
#include "base/textutil.h"

#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/file4.h"
#include "engine/xbase.h"

namespace {

// Guards both hooks below. AskRetry and ShowError copy a hook under the lock and call the copy
// after releasing it, so a dialog that stays open blocks nobody and may itself install a new hook.
std::mutex g_hooks_mutex;
RetryQuestion g_retry_question;
ErrorBox g_error_box;

// With no question installed the answer is no, so OpenFileRetry gives up after its first failed
// attempt.
bool AskRetry(int message, const char* path) {
  RetryQuestion ask;
  {
    std::lock_guard lock(g_hooks_mutex);
    ask = g_retry_question;
  }
  return ask ? ask(message, path) : false;
}

void ShowError(int message, const char* text) {
  ErrorBox show;
  {
    std::lock_guard lock(g_hooks_mutex);
    show = g_error_box;
  }
  if (show)
    show(message, text);
  else
    std::fprintf(stderr, "message %d: %s\n", message, text);
}

// A fixed set instead of isspace, whose answer depends on the locale and which is undefined for
// the negative char values that bytes above 127 can have.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// atoi/atol without the locale: leading white space, a sign, digits; the
// rest is ignored, and values beyond the type stop at its limits.
long long ParseInteger(const char* s, long long low, long long high) {
  const char* p = SkipSpace(s);
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    // Tested before multiplying, so v never overflows. Negative numbers are built up below zero
    // because the low limit has no positive counterpart: for an int, -214748364 followed by 8
    // still gives -2147483648, while a 9 there returns the limit.
    if (negative ? v < (low + digit) / 10 : v > (high - digit) / 10) return negative ? low : high;
    v = v * 10 + (negative ? -digit : digit);
  }
  return v;
}

// atof without the locale: 0 when nothing reads as a number.
double ParseDouble(const char* s) {
  const char* p = SkipSpace(s);
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // from_chars accepts a minus of its own, so without this test "--5" would read as 5. The sign
  // already skipped must be the only one.
  if (*p == '-' || *p == '+') return 0.0;
  double v = 0.0;
  auto [end, ec] = std::from_chars(p, p + std::strlen(p), v);
  // Reached for text that is no number and also for one outside the range of a double. Whatever
  // follows a valid number is ignored, so "1,5" reads as 1.
  if (ec != std::errc()) return 0.0;
  return negative ? -v : v;
}

// ScanFields goes on where it stopped; each worker thread scans its own text.
thread_local std::string t_scan_text;
// An offset into t_scan_text, not a pointer, so it is stored without regard to where the string
// keeps its bytes.
thread_local size_t t_scan_position = 0;

// Holds the caller's pointer, not a copy of the text: a date given to RememberDate must stay alive
// as long as it can still be returned.
std::atomic<const char*> g_remembered_date{nullptr};

std::mutex g_language_mutex;
std::string g_language_dir = ".";

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

// Cuts silently to size - 1 bytes and always terminates. size must be at least 1, as a 0 would
// turn into a huge length in the cast; MakeFileName checks this first.
void CopyBounded(char* dst, int size, const std::string& text) {
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(dst, text.data(), n);
  dst[n] = '\0';
}

// The file opened for writing once no other writer holds it; emptied only
// then, so a refused attempt never destroys what the holder is writing.
int OpenForWriting(const std::string& path, int flags) {
  // The access mode and O_TRUNC in flags are overridden here, while other flags pass through.
  // Truncation has to wait for the lock.
  int fd = ::open(path.c_str(), (flags & ~(O_ACCMODE | O_TRUNC)) | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The lock belongs to this open file, so it also refuses a second open in the same process, and
  // it does not wait. l_len stays 0, which covers the file to its end however far it grows. It is
  // held until the returned descriptor is closed.
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void SetRetryQuestion(RetryQuestion ask) {
  std::lock_guard lock(g_hooks_mutex);
  g_retry_question = std::move(ask);
}

void SetErrorBox(ErrorBox show) {
  std::lock_guard lock(g_hooks_mutex);
  g_error_box = std::move(show);
}

// ---------------------------------------------------------------------------
// Fixed-width texts.

char* CopyPadded(char* dst, const char* src, int n) {
  // Exactly n bytes are written and no terminator, as suits a fixed-width field. A null src gives
  // all spaces.
  if (dst == nullptr || n < 1) return dst;
  int i = 0;
  if (src != nullptr)
    for (; i < n && src[i] != '\0'; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = ' ';
  return dst;
}

// Looks at no more than n bytes and stops at a nul, so s needs no terminator within n. Only the
// space counts as blank: a tab makes the text non-blank.
int IsBlankText(const char* s, int n) {
  if (s == nullptr) return 1;
  for (int i = 0; i < n && s[i] != '\0'; ++i)
    if (s[i] != ' ') return 0;
  return 1;
}

int IsBlankString(const char* s) { return IsBlankText(s, s ? static_cast<int>(std::strlen(s)) : 0); }

int IsBlankField(FIELD4* f) { return f == nullptr ? 1 : IsBlankText(f4ptr(f), f4len(f)); }

// Unlike IsBlankText, a nul inside the view counts as a character and makes it non-blank.
bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string PadText(std::string_view s, size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string PadText(const char* s, size_t width) {
  // strnlen stops at width, so s may be a fixed-width buffer without a terminator.
  return PadText(s != nullptr ? std::string_view(s, strnlen(s, width)) : std::string_view(), width);
}

std::string FieldBytes(FIELD4* f) {
  if (f == nullptr) return {};
  return std::string(f4ptr(f), static_cast<size_t>(f4len(f)));
}

// Spaces and nuls are removed from the end in any mixture; leading ones stay.
std::string TrimmedFieldText(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string FieldTrimmed(FIELD4* f) { return TrimmedFieldText(FieldBytes(f)); }

void SetFieldText(FIELD4* f, std::string_view text) { f4assignN(f, text.data(), text.size()); }

int IsBlankMasked(const char* s, const char* picture, int n) {
  if (picture == nullptr || *picture == '\0') return IsBlankText(s, n);
  if (s == nullptr) return 1;
  int picture_len = static_cast<int>(std::strlen(picture));
  for (int i = 0; i < n && s[i] != '\0'; ++i) {
    if (s[i] == ' ') continue;
    // A literal of the picture standing in its own place counts as blank, a character in an entry
    // position does not. With "99/99/9999", "  /  /    " is blank but "1 /  /    " is not. Text
    // beyond the picture's end must be spaces.
    if (i >= picture_len || std::strchr("!9#ANYXCMD", picture[i]) != nullptr || s[i] != picture[i]) return 0;
  }
  return 1;
}

// Removes control characters as well as spaces. The unsigned cast keeps bytes above 127, which
// would otherwise compare as negative and be trimmed.
void TrimRight(char* s) {
  if (s == nullptr) return;
  size_t n = std::strlen(s);
  while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= 32) --n;
  s[n] = '\0';
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return std::string(s);
}

// Only spaces go here; Trimmed also removes control characters, and at both ends.
std::string TrimmedRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string Cp874ToCharset(std::string_view text, const char* charset) {
  iconv_t cd = iconv_open(charset, "CP874");
  // When iconv knows no such conversion, the bytes come back unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  std::string in(text);
  char* from = in.data();
  size_t fromLeft = in.size();
  char buffer[256];
  while (fromLeft > 0) {
    char* to = buffer;
    size_t toLeft = sizeof buffer;
    const size_t rc = iconv(cd, &from, &fromLeft, &to, &toLeft);
    out.append(buffer, sizeof buffer - toLeft);
    // E2BIG only means that the 256-byte buffer is full; its content was appended above and the
    // loop goes on from where iconv stopped. For other errors one input byte is skipped, which is
    // one whole character in this single-byte code page and guarantees that the loop ends.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte code page 874 leaves undefined, or a letter the set lacks.
      out += '?';
      ++from;
      --fromLeft;
    }
  }
  iconv_close(cd);
  return out;
}

void TrimString(char* s) {
  if (s == nullptr) return;
  TrimRight(s);
  size_t start = 0;
  while (s[start] != '\0' && static_cast<unsigned char>(s[start]) <= 32) ++start;
  // The ranges overlap, hence memmove; the extra byte carries the terminator along.
  if (start > 0) std::memmove(s, s + start, std::strlen(s + start) + 1);
}

// Works in place and removes runs of quotes and white space at the ends, so both "abc" in quotes
// and abc in doubled quotes become abc. Quotes inside the text stay.
void StripQuotes(char* s) {
  if (s == nullptr) return;
  size_t n = std::strlen(s);
  while (n > 0 && (IsSpace(s[n - 1]) || s[n - 1] == '"')) --n;
  s[n] = '\0';
  size_t start = 0;
  while (s[start] == '\t' || s[start] == ' ' || s[start] == '"' || static_cast<unsigned char>(s[start]) == 0xA0)
    ++start;
  // n is the length after the right end was cut, so n - start + 1 covers the remaining text and
  // its terminator.
  if (start > 0) std::memmove(s, s + start, n - start + 1);
}

// Returns the date remembered before this one. The first date has no predecessor and is returned
// itself; a null or blank date only queries and may return null when nothing was remembered.
const char* RememberDate(const char* date) {
  if (date == nullptr || IsBlankText(date, 10)) return g_remembered_date.load();
  const char* before = g_remembered_date.exchange(date);
  return before != nullptr ? before : date;
}

// ---------------------------------------------------------------------------
// Tokeniser.

int ReadToken(char* token, const char** cursor) {
  // The token is emptied even when 0 is returned. The buffer must hold kTokenMax characters and a
  // terminator.
  if (token != nullptr) token[0] = '\0';
  if (token == nullptr || cursor == nullptr || *cursor == nullptr || **cursor == '\0') return 0;
  const char* p = SkipSpace(*cursor);
  const char* end;
  // A quoted token runs to the next quote and may contain commas; a doubled quote is not an
  // escape. An unquoted one keeps its trailing spaces. In "a,,b" the middle token is empty but
  // still returns 1, whereas nothing is reported after a final comma.
  if (*p == '"') {
    ++p;
    end = std::strchr(p, '"');
  } else {
    end = std::strchr(p, ',');
  }
  if (end == nullptr) end = p + std::strlen(p);
  size_t n = std::min(static_cast<size_t>(end - p), static_cast<size_t>(kTokenMax));
  std::memcpy(token, p, n);
  token[n] = '\0';
  // Past the whole token, not only its kept part, so that a comma inside an
  // over-long quoted token is not taken for the field separator.
  const char* comma = std::strchr(end, ',');
  *cursor = comma != nullptr ? comma + 1 : end + std::strlen(end);
  return 1;
}

void ScanTarget::Store(char letter, const char* token) const {
  // A type letter that differs from the target's kind leaves the variable unchanged. The casts
  // below rely on kind_ matching the real type behind target_.
  if (letter != kind_) return;
  switch (kind_) {
    case 'C':
      *static_cast<char*>(target_) = token[0];
      break;
    case 'F':
      *static_cast<double*>(target_) = ParseDouble(token);
      break;
    case 'I':
      *static_cast<int*>(target_) = static_cast<int>(ParseInteger(token, INT_MIN, INT_MAX));
      break;
    case 'L':
      *static_cast<long*>(target_) = static_cast<long>(ParseInteger(token, LONG_MIN, LONG_MAX));
      break;
    case 'S':
      *static_cast<std::string*>(target_) = token;
      break;
  }
}

int ScanFieldList(const char* text, const char* types, std::span<const ScanTarget> targets) {
  // A null text continues the previous one on this thread, after the last token read.
  if (text != nullptr) {
    t_scan_text = text;
    t_scan_position = 0;
  }
  const char* cursor = t_scan_text.c_str() + t_scan_position;
  char token[kTokenMax + 12];
  int count = 0;
  size_t next = 0;
  for (const char* t = types ? types : ""; *t != '\0'; ++t) {
    if (!ReadToken(token, &cursor)) break;
    ++count;
    char letter = (*t >= 'a' && *t <= 'z') ? static_cast<char>(*t - 'a' + 'A') : *t;
    // Other letters consume a token without using a target. "SXI" on "ab,cd,12" stores ab in the
    // first target and 12 in the second, and returns 3.
    if (std::strchr("CFILS", letter) == nullptr) continue;
    // A target is used up even if Store refuses the letter. Tokens beyond the last target are read
    // and counted but dropped.
    if (next < targets.size()) targets[next++].Store(letter, token);
  }
  t_scan_position = static_cast<size_t>(cursor - t_scan_text.c_str());
  return count;
}

// ---------------------------------------------------------------------------
// Paths and files.

const char* MakePath(const char* dir, const char* name) {
  // The result lasts until the next MakePath on this thread, and MakeLanguagePath calls it too.
  // Neither argument may be an earlier result, because the buffer is cleared before they are read.
  thread_local std::string path;
  path.clear();
  if (dir != nullptr && *dir != '\0' && std::strcmp(dir, ".") != 0) {
    path = dir;
    if (!EndsWithSeparator(path)) path += '/';
  }
  if (name != nullptr) path += name;
  path = xb::normalizeSeparators(path);
  return path.c_str();
}

const char* MakeLanguagePath(const char* name) {
  std::string dir;
  {
    std::lock_guard lock(g_language_mutex);
    dir = g_language_dir;
  }
  // A buffer separate from MakePath's, so later MakePath calls leave this result intact; the next
  // call of this function replaces it.
  thread_local std::string path;
  path = xb::resolvePath(MakePath(dir.c_str(), name));
  return path.c_str();
}

void SetLanguageDir(const char* dir) {
  std::lock_guard lock(g_language_mutex);
  g_language_dir = dir != nullptr && *dir != '\0' ? dir : ".";
}

void MakeFileName(char* dst, int size, const char* dir, const char* name, const char* ext) {
  if (dst == nullptr || size < 1) return;
  std::string file = name != nullptr ? name : "";
  // A drive, or on this system a leading separator, makes the name complete.
  bool complete = file.find(':') != std::string::npos || (!file.empty() && (file[0] == '/' || file[0] == '\\'));
  std::string path;
  if (dir == nullptr || *dir == '\0' || complete) {
    path = file;
  } else {
    path = dir;
    // A bare drive such as "C:" gets no separator, so the name follows the colon directly.
    if (!EndsWithSeparator(path) && path.back() != ':') path += '/';
    path += file;
  }
  path = xb::normalizeSeparators(path);
  if (ext == nullptr || *ext == '\0') {
    CopyBounded(dst, size, path);
    return;
  }
  while (!path.empty() && path.back() == ' ') path.pop_back();
  // u4nameExt edits dst in place, so the path has to be there first. Trailing spaces were dropped
  // so that they do not end up in front of the extension.
  CopyBounded(dst, size, path);
  u4nameExt(dst, size, ext, 0);
}

int FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return 0;
  // Opening tests readability too: a file that may not be read counts as absent. A directory also
  // opens for reading, hence the fstat check.
  int fd = ::open(xb::resolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return file ? 1 : 0;
}

// Asks again after every kind of failure, until the file opens or the answer is no. The descriptor
// returned refers to an emptied, locked file, which the caller must close.
int OpenFileRetry(const char* path, int flags) {
  if (path == nullptr || *path == '\0') return -1;
  for (;;) {
    int fd = OpenForWriting(xb::resolvePath(path), flags);
    if (fd >= 0) return fd;
    if (!AskRetry(kMsgRetryOpenFile, path)) return -1;
  }
}

// ---------------------------------------------------------------------------
// Expressions.

INDEX4* CreateTempIndex(DATA4* d, const char* folder, const char* indexName, const char* tagName,
                        const char* keyExpr, const char* filterExpr, short unique, short descending) {
  if (d == nullptr || keyExpr == nullptr || *keyExpr == 0 || indexName == nullptr) return nullptr;
  std::string path = xb::normalizeSeparators(indexName);
  if (folder != nullptr && *folder != 0) {
    struct stat st{};
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    std::string dir = xb::normalizeSeparators(folder);
    if (dir.back() != '/') dir += '/';
    // With a folder given, only the last part of indexName is kept: "a/b/tmp.cdx" in "/work"
    // becomes "/work/tmp.cdx".
    path = dir + path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  }
  std::string name;
  if (tagName != nullptr && *tagName != 0) {
    name = tagName;
  } else {
    // Without a tag name the file name serves, less its extension: "work/customerlist.cdx" gives
    // the tag "customerli".
    name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    if (name.size() > 10) name.resize(10);  // the longest tag name an index file holds
  }
  // The entries point into name, which therefore must not change before i4create returns. An empty
  // filter is passed as null, and the null entry ends the list.
  const TAG4INFO tags[] = {{name.c_str(), keyExpr, filterExpr && *filterExpr ? filterExpr : nullptr, unique,
                            static_cast<unsigned short>(descending)},
                           {nullptr, nullptr, nullptr, 0, 0}};
  INDEX4* index = i4create(d, path.c_str(), tags);
  // The new tag becomes the selected order of d; when creation fails the selection is not touched
  // here.
  if (index != nullptr) d4tagSelect(d, d4tag(d, name.c_str()));
  return index;
}

char* EvalExpression(DATA4* d, const char* text) {
  // One buffer per thread, overwritten by the next call, so callers must copy what they keep. It
  // is aligned because a numeric result is stored as a raw double, not as text.
  alignas(double) thread_local char value[kEvalValueSize];
  if (d == nullptr || text == nullptr) return nullptr;
  std::string source(text, strnlen(text, 256));
  while (!source.empty() && source.back() == ' ') source.pop_back();
  if (source.empty()) return nullptr;

  // Zeroes the bytes of a double and one more, so a failed parse or evaluation reads as 0.0 or as
  // empty text. Null is returned only for a null argument or a blank expression.
  std::memset(value, 0, 9);
  EXPR4* e = expr4parse(d, source.c_str());
  if (e == nullptr) {
    // The message below is the report; an engine error left pending would
    // make every later call on this engine fail.
    if (d->codeBase != nullptr && error4code(d->codeBase) == e4expr) error4set(d->codeBase, 0);
    ShowError(kMsgBadExpression, source.c_str());
    return value;
  }
  char* result = nullptr;
  int len = expr4vary(e, &result);
  if (len >= 0 && result != nullptr) {
    switch (expr4type(e)) {
      case 'n':
      case 'N':
        std::memcpy(value, result, sizeof(double));
        break;
      case 'D':
      case 'd':
        std::memcpy(value, result, 8);
        value[8] = '\0';
        break;
      case 'L': {
        int truth = 0;
        std::memcpy(&truth, result, sizeof truth);
        value[0] = truth ? 'T' : 'F';
        value[1] = '\0';
        break;
      }
      default: {
        // Results of other types are treated as text, cut to the buffer and terminated here. The
        // copy must come before expr4free, since result is the engine's pointer.
        size_t n = std::min(static_cast<size_t>(len), static_cast<size_t>(kEvalValueSize - 1));
        std::memcpy(value, result, n);
        value[n] = '\0';
      }
    }
  }
  expr4free(e);
  return value;
}

int IsOnRecord(DATA4* d) { return d != nullptr && d4recNo(d) >= 1 && !d4eof(d) && !d4bof(d) ? 1 : 0; }

std::string RecordFieldBytes(FIELD4* f) {
  if (f == nullptr) return {};
  // Off a record the answer is spaces in the field's full width, so callers still get the usual
  // length and not whatever the record buffer holds.
  if (!IsOnRecord(f4data(f))) return std::string(static_cast<size_t>(f4len(f)), ' ');
  return FieldBytes(f);
}

double RecordFieldDouble(FIELD4* f) { return f != nullptr && IsOnRecord(f4data(f)) ? f4double(f) : 0.0; }

FIELD4* FieldNamed(DATA4* d, const char* name) {
  if (d == nullptr || name == nullptr) return nullptr;
  // Fields are numbered from 1. The comparison ignores case, and the first match wins.
  for (int j = 1; j <= d4numFields(d); ++j) {
    FIELD4* f = d4fieldJ(d, j);
    if (strcasecmp(f4name(f), name) == 0) return f;
  }
  return nullptr;
}

std::string TrimmedRightText(const char* text) { return TrimmedRight(text != nullptr ? text : ""); }
