/*
 * Keeps one process-wide log that collects the messages of a long run and delivers them when it is
 * closed. Opening creates a file of the process's own; the variadic writer formats a message and
 * passes it to the text writer, which adds page breaks and the entry. Closing renames a named log
 * into place, or hands a temporary one to the preview hook and deletes it. All of it shares one
 * state record, whose file pointer decides whether an entry goes to the log or to an error box.
 * Hooks, sink and notice flag are settings that outlive a run.
 */
#include "forms/runlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/qvdata.h"
#include "engine/relate4.h"

namespace {

// One log per program; runs never nest.
struct RunLogState {
  std::FILE* file = nullptr;
  std::string path;    // where entries go now (owned by this process)
  std::string target;  // a named log: the name the close renames it to
  bool temporary = false;
  bool written = false;
  // Entries left before the next form feed; 0 means no page breaks.
  int pageCounter = 0;
  int notice = 1;
  RunLogHooks hooks;
  RunLogSink sink;
};

RunLogState& State() {
  static RunLogState state;
  return state;
}

int PageLength() {
  const RunLogState& s = State();
  return s.hooks.pageLength ? s.hooks.pageLength() : 0;
}

std::string DataFolder() { return is_path[0] != '\0' ? std::string(is_path) : std::string("."); }

// A file of our own beside the given stem: created exclusively under a
// name no other process can have, so two runs never write one file and
// never remove each other's.
std::FILE* CreateOwnFile(const std::string& stem, std::string* path) {
  // mkostemp writes its letters over the six X, so the name needs a writable, null-terminated
  // buffer. Stem "TMP" and process 412 give "TMP412XXXXXX".
  std::vector<char> name(stem.begin(), stem.end());
  const std::string suffix = std::to_string(getpid()) + "XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w");
  // Without a stream the descriptor is still ours, and the empty file exists already: both must
  // go.
  if (f == nullptr) {
    ::close(fd);
    std::remove(name.data());
    return nullptr;
  }
  *path = name.data();
  return f;
}

// Clears what belongs to one run; it closes nothing, so the file must be closed or handed on
// before.
void Reset() {
  RunLogState& s = State();
  s.file = nullptr;
  s.path.clear();
  s.target.clear();
  s.temporary = false;
  s.written = false;
}

void Notify(int number, const std::string& text) {
  if (State().sink) State().sink(number, text);
}

}  // namespace

void SetRunLogNotice(int flag) { State().notice = flag; }

int RunLogNotice() { return State().notice; }

void SetRunLogHooks(RunLogHooks hooks) { State().hooks = std::move(hooks); }

void SetRunLogSink(RunLogSink sink) { State().sink = std::move(sink); }

bool IsRunLogOpen() { return State().file != nullptr; }

const std::string& RunLogPath() { return State().path; }

void OpenRunLog(const char* name, int number) {
  RunLogState& s = State();
  if (s.file != nullptr) CloseRunLog();
  Reset();
  s.pageCounter = PageLength();
  const std::string folder = DataFolder();
  std::string path;
  std::FILE* f = nullptr;
  if (name != nullptr) {
    // Written beside its name and put in place at the close: a reader (or a
    // second run) never sees half a log under the name.
    s.target = JoinPath(folder, std::string(name) + ".TXT");
    // The own file lies in the target's folder, so the rename at the close stays within one file
    // system.
    f = CreateOwnFile(s.target + "$", &path);
    if (f == nullptr) {
      ShowMessage(kMsgError, kMsgRunLogCannotCreate, s.target.c_str());
      Reset();
      return;
    }
  } else {
    s.temporary = true;
    f = CreateOwnFile(JoinPath(folder, "TMP"), &path);
    if (f == nullptr) {
      ShowMessage(kMsgError, kMsgRunLogCannotCreate,
                  MessageText(MessageFileKind::Application, kMsgRunLogTemporary).c_str());
      Reset();
      return;
    }
  }
  s.file = f;
  s.path = path;
  std::fputs(MessageText(MessageFileKind::Application, kMsgRunLogHeading).c_str(), f);
  std::fputs("\n", f);
  if (number > 0) std::fputs(MessageText(MessageFileKind::Application, number).c_str(), f);
  // Heading and opening message do not count as entries: a temporary log with nothing more is
  // deleted unseen.
  s.written = false;
}

// Entries are cut to 511 characters, for the sink and the box as well as for the log.
int WriteRunLogText(int number, const char* text) {
  RunLogState& s = State();
  const std::string line = text != nullptr ? std::string(text).substr(0, 511) : std::string();
  Notify(number, line);
  if (s.file == nullptr) {
    // The entry is formatted already: shown as it stands, as an error box.
    MessageBoxRequest box;
    box.icon = kIconError;
    box.number = number;
    box.buttons = {kButtonOk};
    box.defaultButton = 0;
    box.text = line;
    std::string body;
    for (char c : line) {
      // Backslash and braces are control characters in rich text and need a backslash before them.
      if (c == '\\' || c == '{' || c == '}') body += '\\';
      body += c;
    }
    box.rich = BuildRichText(body);
    ShowBoxRequest(box);
    return 0;
  }
  std::fputs("\n", s.file);
  // With a page length of 3 the counter goes 2, 1, 0: the third entry starts with a form feed and
  // the count begins again.
  if (s.pageCounter > 0 && --s.pageCounter == 0) {
    std::fputs("\f", s.file);
    s.pageCounter = PageLength();
  }
  std::fwrite(line.data(), 1, line.size(), s.file);
  s.written = true;
  return static_cast<int>(line.size());
}

int WriteRunLogV(int number, va_list args) {
  RunLogState& s = State();
  if (s.file == nullptr) {
    va_list copy;
    // Formatting uses up an argument list, and args is needed once more for the box below.
    va_copy(copy, args);
    std::string text = FormatMessageText(MessageText(MessageFileKind::Application, number), &copy);
    va_end(copy);
    Notify(number, text);
    ShowMessageV(kMsgError, number, args);
    return 0;
  }
  const int logged = number >= 2000 && number <= 2999 ? number + 1000 : number;
  va_list copy;
  va_copy(copy, args);
  std::string text = FormatMessageText(MessageText(MessageFileKind::Application, logged), &copy);
  va_end(copy);
  // The sink gets the caller's number, while the text comes from the raised one.
  return WriteRunLogText(number, text.c_str());
}

int WriteRunLog(int number, ...) {
  va_list args;
  va_start(args, number);
  int n = WriteRunLogV(number, args);
  va_end(args);
  return n;
}

void CloseRunLog() {
  RunLogState& s = State();
  if (s.file != nullptr && !s.temporary) {
    std::fputs("\n\f", s.file);
    // The data must be on disk before the rename, or a crash could leave an incomplete log under
    // the final name.
    bool ok = std::fflush(s.file) == 0 && fsync(fileno(s.file)) == 0;
    // fclose stands first so that it runs even when the flush failed.
    ok = std::fclose(s.file) == 0 && ok;
    // rename replaces an older log of that name in one step; when it fails, the older log stays as
    // it was.
    if (!ok || std::rename(s.path.c_str(), s.target.c_str()) != 0) {
      std::remove(s.path.c_str());
      ShowMessage(kMsgError, kMsgRunLogCannotCreate, s.target.c_str());
    }
    Reset();
    return;
  }
  if (s.file != nullptr && s.written) {
    std::fputs("\n\f", s.file);
    std::fclose(s.file);
    // Reset clears s.path, so the name is copied first. The state is reset before the preview
    // runs, which therefore finds no log open.
    const std::string path = s.path;
    Reset();
    if (s.hooks.show) s.hooks.show(path);
    std::remove(path.c_str());
    return;
  }
  if (s.file != nullptr) {
    std::fclose(s.file);
    std::remove(s.path.c_str());
  }
  Reset();
  if (s.notice) ShowMessage(8 | kMsgBeep, kMsgRunLogNothing);  // information box with a beep
}

char* JoinPath(char* out, const char* folder, const char* name) {
  const std::string joined = JoinPath(std::string(folder), std::string(name));
  // out must have room for the joined path and its null; no size is checked.
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return out;
}

// "DATA/" and "/X.TXT" give "DATA/X.TXT"; "A:" and "X.TXT" give "A:./X.TXT".
std::string JoinPath(const std::string& folder, const std::string& name) {
  auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
  std::string out = folder;
  if (!out.empty() && isSeparator(out.back())) {
    out += !name.empty() && isSeparator(name[0]) ? name.substr(1) : name;
  } else if (out.size() == 2 && out[1] == ':') {
    out += "./" + name;
  } else if (!name.empty() && isSeparator(name[0])) {
    out += name;
  } else {
    out += "/" + name;
  }
  return out;
}

long CountFilterMatches(DATA4* table, const char* expression) {
  RELATE4* relation = relate4init(table);
  if (relation == nullptr) return 0;
  long count = 0;
  if (relate4querySet(relation, expression) == 0) {
    long n = relate4count(relation);
    // A negative count is an engine error and is reported as no records.
    count = n > 0 ? n : 0;
  }
  // The 0 keeps the table open when the relation is freed.
  relate4free(relation, 0);
  return count;
}
