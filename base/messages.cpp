// Numbered messages: the reader of "IS.TXT" and "LIB.TXT", formatting with
// printf arguments into bounded texts and rich text, and the box, beep and
// status-bar routes (see messages.h).
#include "base/messages.h"
#include "base/typedmessage.h"

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <utility>

#include "base/textutil.h"
#include "engine/xbase.h"

namespace {

// The longest message text plus its zero byte. The buffers of this size cut a single printed
// piece; the limit on a whole text is kept by Formatted::Add.
constexpr int kBufferSize = kMessageTextMax + 1;
constexpr size_t kLineMax = 511;  // characters of a line that are read

const char* FileName(MessageFileKind file) { return file == MessageFileKind::Application ? "IS.TXT" : "LIB.TXT"; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsMarker(char c) { return c == '!' || c == '#' || c == '@' || c == '&'; }

// A message file of the language folder, opened for one lookup: read-only,
// others may read and write it meanwhile.
class CMessageFile {
 public:
  explicit CMessageFile(const char* name) : path_(MakeLanguagePath(name)) {
    file_ = std::fopen(path_.c_str(), "rb");
    // errno is taken right after fopen, before another library call can overwrite it;
    // LookupMessage prints it in its "Cannot open" text.
    error_ = file_ == nullptr ? errno : 0;
  }
  ~CMessageFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // A copy would hold the same FILE* and close it a second time in its destructor.
  CMessageFile(const CMessageFile&) = delete;
  CMessageFile& operator=(const CMessageFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

  // The text of the first message numbered number; false when there is none
  // or its text is empty.
  bool Find(int number, std::string* text) {
    // Needs an open file. The rewind lets each call search from the top, whatever an earlier call
    // has read.
    text->clear();
    std::rewind(file_);
    std::string line;
    while (ReadLine(&line)) {
      if (line.empty() || !IsDigit(line[0])) continue;
      size_t after = 0;
      if (LeadingNumber(line, &after) != number) continue;
      size_t start;
      size_t tab = line.find('\t');
      // With a tab in the line the text starts after the first run of tabs, wherever that stands:
      // "12 note", a tab and "Saved" give "Saved" for 12. Only a line without a tab may part
      // number and text by blanks.
      if (tab != std::string::npos) {
        start = line.find_first_not_of('\t', tab);
      } else if (after < line.size() && line[after] == ' ') {
        start = line.find_first_not_of(' ', after);
      } else {
        // A number followed directly by something else, such as "12th", is no message line, so the
        // search goes on to later lines.
        continue;
      }
      if (start != std::string::npos) text->assign(line, start);
      if (!text->empty() && IsMarker((*text)[0])) ReadBlock(text);
      // The first line that fits settles the search: if its text is empty the number counts as
      // missing, even when a later line repeats it with a text.
      return !text->empty();
    }
    return false;
  }

 private:
  // One line without its line break (LF or CR LF); the characters past
  // kLineMax are skipped, so the rest of a long line never counts as a line
  // of its own.
  bool ReadLine(std::string* line) {
    line->clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file_)) != EOF) {
      any = true;
      if (c == '\n') break;
      // One character more than kLineMax is kept, so that the CR of a line of exactly 511
      // characters is still seen and dropped below. A line of 600 characters keeps 512 here and is
      // then cut to 511.
      if (line->size() < kLineMax + 1) line->push_back(static_cast<char>(c));
    }
    // Tells the end of the file from an empty line: a lone LF sets any and gives an empty line,
    // and a last line without LF still counts.
    if (!any) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    if (line->size() > kLineMax) line->resize(kLineMax);
    return true;
  }

  // The number at the start of line (digits only); after gets the index
  // behind it. Numbers beyond int never match.
  static long LeadingNumber(const std::string& line, size_t* after) {
    long n = 0;
    size_t i = 0;
    for (; i < line.size() && IsDigit(line[i]); ++i)
      if (n <= 100000000L) n = n * 10 + (line[i] - '0');
    *after = i;
    return n;
  }

  // text starts with its marker: the marker goes, and the following lines
  // are added with their line breaks up to the next line holding the marker
  // (where it becomes a blank) or starting with a digit, both included.
  void ReadBlock(std::string* text) {
    // Must be called straight after the message line was read, since it goes on from the file's
    // current position. "!First", "second", "third!" become "First", "second" and "third " joined
    // by line breaks. A second marker in the message's own first line is not looked for.
    const char marker = (*text)[0];
    text->erase(0, 1);
    std::string line;
    while (ReadLine(&line)) {
      *text += '\n';
      // The marker ends the block wherever it stands in the line. Only its first occurrence
      // becomes a blank, and what follows it in that line is kept.
      size_t at = line.find(marker);
      if (at != std::string::npos) {
        line[at] = ' ';
        *text += line;
        return;
      }
      *text += line;
      // Reached only by a line without the marker. The end of the file closes the block as well,
      // with what was gathered so far.
      if (!line.empty() && IsDigit(line[0])) return;
    }
  }

  std::string path_;
  FILE* file_ = nullptr;
  int error_ = 0;
};

// A file that cannot be opened is kept apart from a missing number because MessageBoxFormatted
// then shows a system box before the numbered one.
enum class Lookup { kFound, kMissing, kCannotOpen };

struct LookupResult {
  Lookup outcome = Lookup::kMissing;
  std::string text;  // the message, or what the lookup functions show instead
  std::string path;
};

// The attribute makes the compiler check the arguments against the format, as it does for printf
// itself.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char buffer[kBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The file is opened for this one lookup and closed on return, so an edited message file takes
// effect at the next message. The text is filled in each outcome, so callers can show it without
// looking at outcome.
LookupResult LookupMessage(MessageFileKind kind, int number) {
  LookupResult result;
  CMessageFile file(FileName(kind));
  result.path = file.Path();
  if (!file.IsOpen()) {
    result.outcome = Lookup::kCannotOpen;
    // The run-time library's error and the system's: one and the same here.
    result.text = Printf("Cannot open '%s' (%d/%d)", file.Path().c_str(), file.Error(), file.Error());
    return result;
  }
  if (file.Find(number, &result.text)) {
    result.outcome = Lookup::kFound;
  } else {
    result.text = Printf("(%d) no message found..", number);
  }
  return result;
}

// The buffer must hold kMessageTextMax + 1 bytes; a longer text is cut there and still ends with a
// zero byte.
void CopyText(const std::string& text, char* buffer) {
  size_t n = std::min(text.size(), static_cast<size_t>(kMessageTextMax));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// ---------------------------------------------------------------------------
// Formatting.

// One conversion of a text ("%-8.2f"), printed with the argument it takes
// from args (and those of '*' widths) into a buffer of the message's size.
// understood is false for a conversion printf does not know, which is then
// shown as it stands.
std::string FormatConversion(const std::string& format, va_list* args, bool* understood) {
  // format is "%" flags width precision length conversion.
  size_t i = 1;
  // spec is rebuilt with each '*' replaced by its number, so that snprintf takes just the one
  // value: "%-*.*f" with the arguments 8 and 2 becomes "%-8.2f". The stars are read from args
  // first, in the order in which a printf call passes them.
  std::string spec = "%";
  while (i < format.size() && std::strchr("-+ #0'", format[i]) != nullptr) spec += format[i++];
  auto number_or_star = [&]() {
    if (i < format.size() && format[i] == '*') {
      spec += std::to_string(va_arg(*args, int));
      ++i;
      return;
    }
    while (i < format.size() && IsDigit(format[i])) spec += format[i++];
  };
  number_or_star();
  if (i < format.size() && format[i] == '.') {
    spec += format[i++];
    number_or_star();
  }
  std::string length;
  while (i < format.size() && std::strchr("hljztLq", format[i]) != nullptr) length += format[i++];
  *understood = i + 1 == format.size();
  // After flags, width, precision and length exactly one character must be left. In "%5-d" the '-'
  // behind the width stops the parse with two left, so the piece is shown unchanged.
  if (!*understood) return format;
  const char conversion = format[i];
  spec += length;
  spec += conversion;
  char buffer[kBufferSize];
  // Stays empty for 'n', which prints nothing.
  buffer[0] = '\0';
  // The value's type must be the one spec names, as snprintf cannot check it. That is why the
  // cases below choose the va_arg type by length and conversion letter.
  auto print = [&](auto value) { std::snprintf(buffer, sizeof buffer, spec.c_str(), value); };
  switch (conversion) {
    case 'd':
    case 'i':
      // Arguments of type char and short arrive promoted to int, so "h" and "hh" fall through to
      // the int branch. The length stays in spec and snprintf narrows the value: "%hhd" with 300
      // prints 44.
      if (length == "l") print(va_arg(*args, long));
      else if (length == "ll" || length == "q") print(va_arg(*args, long long));
      else if (length == "j") print(va_arg(*args, intmax_t));
      else if (length == "z") print(va_arg(*args, ptrdiff_t));
      else if (length == "t") print(va_arg(*args, ptrdiff_t));
      else print(va_arg(*args, int));
      break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      if (length == "l") print(va_arg(*args, unsigned long));
      else if (length == "ll" || length == "q") print(va_arg(*args, unsigned long long));
      else if (length == "j") print(va_arg(*args, uintmax_t));
      else if (length == "z") print(va_arg(*args, size_t));
      else if (length == "t") print(va_arg(*args, ptrdiff_t));
      else print(va_arg(*args, unsigned int));
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      // A float argument arrives promoted to double, so only "L" needs a type of its own.
      if (length == "L") print(va_arg(*args, long double));
      else print(va_arg(*args, double));
      break;
    case 'c':
      if (length == "l") print(va_arg(*args, wint_t));
      else print(va_arg(*args, int));
      break;
    case 's':
      if (length == "l") print(va_arg(*args, const wchar_t*));
      else print(va_arg(*args, const char*));
      break;
    case 'p':
      print(va_arg(*args, void*));
      break;
    // The pointer is still taken from args, or the next conversion would read it as its own
    // argument.
    case 'n':
      // Nothing is written through a pointer from a message text.
      va_arg(*args, void*);
      break;
    // No value is taken for an unknown letter, so the next conversion gets the argument that
    // follows any '*' numbers already read.
    default:
      *understood = false;
      return format;
  }
  return buffer;
}

// Appends a piece to the formatted text, up to the limit; from_argument
// marks the characters whose backslashes and braces must not become rich
// text.
struct Formatted {
  // Both texts grow character by character together. A message may carry rich text of its own, so
  // its backslashes and braces pass through, while those of an argument are escaped: "{\b %s}"
  // with "a}" gives the rich text "{\b a\}}" and the plain text "{\b a}}".
  std::string plain;
  std::string rich;
  bool full = false;

  void Add(const std::string& piece, bool from_argument) {
    for (char c : piece) {
      // The limit counts plain characters only, so rich may grow longer by its escapes. full is
      // set by the first character that no longer fits and ends the walk in FormatEachConversion.
      if (plain.size() >= static_cast<size_t>(kMessageTextMax)) {
        full = true;
        return;
      }
      plain += c;
      if (from_argument && (c == '\\' || c == '{' || c == '}')) rich += '\\';
      rich += c;
    }
  }
};

std::string EscapeRich(const std::string& text) {
  std::string rich;
  for (char c : text) {
    if (c == '\\' || c == '{' || c == '}') rich += '\\';
    rich += c;
  }
  return rich;
}

const char* ProgramName() {
  // Worked out once, at the first call, and kept for the life of the program, so the returned
  // pointer stays valid.
  static const std::string name = [] {
    std::string n = program_invocation_short_name != nullptr ? program_invocation_short_name : "";
    size_t dot = n.rfind('.');
    // Only the last extension goes, "tool.v2.bin" becoming "tool.v2". A name whose only dot comes
    // first is kept whole, as it would otherwise end up empty.
    if (dot != std::string::npos && dot > 0) n.erase(dot);
    return n;
  }();
  return name.c_str();
}

// ---------------------------------------------------------------------------
// Presenter, status text, resources.

MessagePresenter* g_presenter = nullptr;
// Kept here even without a presenter, so StatusMessage can give the last status text in either
// case.
std::string g_status_text;
bool g_english_resources = false;
AuthorizationHooks g_authorization;

void Beep() {
  if (g_presenter != nullptr) g_presenter->beep();
}

int Present(const MessageBoxRequest& request) {
  // Without a presenter the default button is the answer, so a question with OK as default is
  // accepted and one with Cancel as default refused. A default index outside the buttons gives 0.
  if (g_presenter != nullptr) return g_presenter->showBox(request);
  if (request.defaultButton < 0 || request.defaultButton >= static_cast<int>(request.buttons.size())) return 0;
  return request.buttons[request.defaultButton];
}

// Fills the request's buttons from a list of ids (with the authorisation
// icon the third value is the required level).
void SetButtons(MessageBoxRequest* request, const std::vector<int>& list, int default_index) {
  // With the authorisation icon the list {OK, Cancel, 5} gives two buttons and requiredLevel 5.
  // The level never becomes a button, so it cannot be the default either.
  for (size_t i = 0; i < list.size(); ++i) {
    if (request->icon == kIconAuthorization && i == 2) {
      request->requiredLevel = list[i];
      continue;
    }
    // Done before push_back, while the size is still the index this button is about to get.
    // default_index counts positions in the list, defaultButton positions among the buttons.
    if (static_cast<int>(i) == default_index) request->defaultButton = static_cast<int>(request->buttons.size());
    request->buttons.push_back(list[i]);
  }
}

// The numbered box, its text formatted by format (given the message's text
// and the rich body to fill).
int MessageBoxFormatted(MessageFileKind file, int icon, int default_index, const std::vector<int>& list, int number,
                        const std::function<std::string(const std::string&, std::string*)>& format) {
  // Common path of the numbered boxes: buttons and caption first, then the lookup, then plain text
  // and rich body together. Only a message that was found goes through format; the substitute
  // texts are shown without arguments.
  MessageBoxRequest request;
  request.icon = icon;
  request.number = number;
  SetButtons(&request, list, default_index);
  request.caption = Printf("Message#. %d", number);
  LookupResult found = LookupMessage(file, number);
  std::string body;
  // Two boxes follow each other here: the system box naming the file, whose answer is ignored, and
  // then the numbered box saying that the message was not found. The caller gets the answer of the
  // second.
  if (found.outcome == Lookup::kCannotOpen) {
    MessageBoxRequest system;
    system.icon = kIconError;
    system.buttons = {kButtonOk};
    system.defaultButton = 0;
    system.caption = ProgramName();
    // The resource text holds the one %s for the path.
    std::string text = MessageBoxString(kStringCannotOpenFile);
    std::string rich = text;
    // rich is still an exact copy of text here, so one position serves both. The path is escaped
    // only for the rich text, where a backslash would start a control word.
    size_t at = text.find("%s");
    if (at != std::string::npos) {
      text.replace(at, 2, found.path);
      rich.replace(at, 2, EscapeRich(found.path));
    }
    system.text = text;
    system.rich = BuildRichText(rich);
    Present(system);
    request.text = FormatMessageText(Printf("Message No. %d not found", number), nullptr, &body);
  } else if (found.outcome == Lookup::kMissing) {
    request.text = FormatMessageText(found.text, nullptr, &body);
  } else {
    request.text = format(found.text, &body);
  }
  // Comes after the branches, since each of them fills body through the formatting functions.
  request.rich = BuildRichText(body);
  return Present(request);
}

// The numbered box; args null leaves the text unformatted.
int MessageBoxV(MessageFileKind file, int icon, int default_index, const std::vector<int>& list, int number,
                va_list* args) {
  // The arguments are read through the pointer only when the message was found, so afterwards the
  // caller can use the list for nothing but va_end.
  return MessageBoxFormatted(file, icon, default_index, list, number,
                             [args](const std::string& text, std::string* body) {
                               return FormatMessageText(text, args, body);
                             });
}

int MessageBoxTexts(int icon, int default_index, const std::vector<int>& list, const MessageArgs& message) {
  return MessageBoxFormatted(MessageFileKind::Application, icon, default_index, list, message.number,
                             [&message](const std::string& text, std::string* body) {
                               return FormatMessageTexts(text, message.args, body);
                             });
}

int MessageBoxArgs(MessageFileKind file, int icon, int default_index, std::vector<int> list, int number,
                   va_list args) {
  // A va_list parameter may be an array type that has decayed to a pointer, and its address would
  // then not be a va_list*. The local copy has the proper type, and the caller's list is not
  // advanced.
  va_list copy;
  va_copy(copy, args);
  int result = MessageBoxV(file, icon, default_index, list, number, &copy);
  va_end(copy);
  return result;
}

int TextBox(const char* text, int icon, int default_index, const std::vector<int>& list) {
  MessageBoxRequest request;
  request.icon = icon;
  SetButtons(&request, list, default_index);
  request.caption = ProgramName();
  // The text is shown without a lookup and without formatting, so a '%' in it stays; null gives an
  // empty text.
  request.text = text != nullptr ? text : "";
  request.rich = BuildRichText(request.text);
  return Present(request);
}

// The routes of ShowMessage, ShowLibMessage and ShowMessageV; plain is
// ShowMessageV, which neither beeps nor drops a pending Save.
void ShowFlagged(MessageFileKind file, int flags, int number, va_list args, bool plain) {
  // When several flags are set the error wins over the warning, and the warning over the status
  // bar. With none of the three an information box is shown.
  const bool error = (flags & kMsgError) != 0;
  // Comes before the box, so the pending Save is already gone while the user reads the error.
  if (!plain && error && g_presenter != nullptr) g_presenter->dropPendingSave();
  // Library messages do not beep here, whatever their flags.
  if (!plain && file == MessageFileKind::Application && (error || (flags & kMsgBeep) != 0)) Beep();
  if (error) {
    MessageBoxArgs(file, kIconError, 0, {kButtonOk}, number, args);
  } else if ((flags & kMsgWarning) != 0) {
    MessageBoxArgs(file, kIconWarning, 0, {kButtonOk}, number, args);
  } else if ((flags & kMsgStatus) != 0) {
    LookupResult found = LookupMessage(file, number);
    va_list copy;
    va_copy(copy, args);
    // Only a text that was found gets the arguments. The substitute texts take none, and a '%' in
    // the file's path must not be read as a conversion.
    g_status_text = FormatMessageText(found.text, found.outcome == Lookup::kFound ? &copy : nullptr);
    va_end(copy);
    if (g_presenter != nullptr) g_presenter->setStatusText(g_status_text);
  } else {
    MessageBoxArgs(file, kIconInformation, 0, {kButtonOk}, number, args);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void GetMessageText(int number, char* buffer) {
  // The buffer gets the raw text with its conversions unprinted. A failed lookup shows only as its
  // substitute text, as nothing is returned.
  CopyText(LookupMessage(MessageFileKind::Application, number).text, buffer);
}

void GetLibMessageText(int number, char* buffer) {
  CopyText(LookupMessage(MessageFileKind::Library, number).text, buffer);
}

std::string MessageText(MessageFileKind file, int number) { return LookupMessage(file, number).text; }

// Expects a body whose literal backslashes and braces are already escaped, since everything but
// line breaks is copied as it is. The bytes stay in code page 874, which the header names.
std::string BuildRichText(const std::string& body) {
  // The blank ends the header's last control word, so a text that starts
  // with a digit is not read as part of its number.
  std::string rich =
      "{\\rtf1\\ansi\\ansicpg874\\deff0\\deflang1054{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset222 Tahoma;}}"
      "{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green180\\blue0;\\red0\\green0\\blue255;"
      "\\red0\\green255\\blue255;\\red192\\green192\\blue192;}\\viewkind4\\uc1\\pard\\keepn"
      "\\tx500\\tx1000\\tx1500\\tx2000\\tx2500\\tx3000\\tx3500\\f0\\fs20\\sl-270 ";
  // A line feed becomes a paragraph mark whose trailing blank only ends the control word; a CR is
  // dropped, so CR LF gives one break and not two.
  for (char c : body) {
    if (c == '\n')
      rich += "\\par ";
    else if (c != '\r')
      rich += c;
  }
  // Closes the group opened by the header; without it the rich text would be incomplete.
  rich += '}';
  return rich;
}

namespace {

// Walks a message's text: plain characters and "%%" as they are, each
// conversion (from its '%' to its letter) through convert, which says
// whether it understood it.
template <typename Convert>
std::string FormatEachConversion(const std::string& text, bool convertible, std::string* rich_body, Convert convert) {
  Formatted out;
  size_t i = 0;
  while (i < text.size() && !out.full) {
    // Without arguments each '%' is an ordinary character, and "%%" then stays two characters.
    if (text[i] != '%' || !convertible) {
      out.Add(std::string(1, text[i++]), false);
      continue;
    }
    // Has to come before the scan for a conversion. A blank counts as a flag, so "100% sure" would
    // be read as "100", the conversion "% s" and "ure"; a message with arguments must write its
    // percent sign as "%%".
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out.Add("%", false);
      i += 2;
      continue;
    }
    // The conversion runs to its conversion letter.
    size_t end = i + 1;
    while (end < text.size() && std::strchr("-+ #0'*.0123456789hljztLq", text[end]) != nullptr) ++end;
    // The text ends before a conversion letter, as in "50%" or "%-8": the rest is shown as it
    // stands and no argument is taken.
    if (end >= text.size()) {
      out.Add(text.substr(i), false);
      break;
    }
    bool understood = false;
    std::string piece = convert(text.substr(i, end - i + 1), &understood);
    // A piece that was understood counts as argument text and is escaped in the rich body. One
    // that was not is the message's own text and passes through unescaped.
    out.Add(piece, understood);
    i = end + 1;
  }
  if (rich_body != nullptr) *rich_body = out.rich;
  return out.plain;
}

}  // namespace

std::string FormatMessageText(const std::string& text, va_list* args, std::string* rich_body) {
  // The lambda hands on the same pointer each time, so every conversion continues in the argument
  // list where the one before it stopped.
  return FormatEachConversion(text, args != nullptr, rich_body, [args](const std::string& format, bool* understood) {
    return FormatConversion(format, args, understood);
  });
}

std::string FormatMessageTexts(const std::string& text, const std::vector<std::string>& args, std::string* rich_body) {
  size_t next = 0;
  // Arguments are used up in order. When they run out each further one is an empty text, so "%s"
  // prints nothing and "%d" prints 0, where a printf call would read past its arguments.
  auto take = [&]() -> std::string { return next < args.size() ? args[next++] : std::string(); };
  return FormatEachConversion(text, true, rich_body, [&](const std::string& format, bool* understood) {
    const size_t end = format.size() - 1;
    // Flags, width and precision are kept; a '*' takes a text as its number;
    // the length goes, each text being printed as what it is.
    std::string spec = "%";
    for (size_t k = 1; k < end; ++k) {
      const char c = format[k];
      // The star's text is taken before the value's, as printf orders them: "%*d" with "5" and
      // "42" becomes "%5lld" and prints 42 right-aligned in five places.
      if (c == '*') spec += std::to_string(std::atoi(take().c_str()));
      else if (std::strchr("hljztLq", c) == nullptr) spec += c;
    }
    const char conversion = format[end];
    char buffer[kBufferSize];
    buffer[0] = '\0';
    *understood = true;
    switch (conversion) {
      case 'd':
      case 'i':
        spec += "lld";
        // The text is read as a decimal number up to the first character that does not fit: "12.7"
        // prints 12, and a text without a number 0. The lld in spec matches the long long that
        // strtoll returns.
        std::snprintf(buffer, sizeof buffer, spec.c_str(), std::strtoll(take().c_str(), nullptr, 10));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        spec += "ll";
        spec += conversion;
        // The argument is read as decimal for the octal and hexadecimal conversions too, so "255"
        // under "%x" prints ff.
        std::snprintf(buffer, sizeof buffer, spec.c_str(), std::strtoull(take().c_str(), nullptr, 10));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        spec += conversion;
        std::snprintf(buffer, sizeof buffer, spec.c_str(), std::strtod(take().c_str(), nullptr));
        break;
      case 'c': {
        const std::string t = take();
        spec += 'c';
        // An empty text prints a blank; its zero byte would otherwise end the printed piece early.
        std::snprintf(buffer, sizeof buffer, spec.c_str(), t.empty() ? ' ' : t[0]);
        break;
      }
      case 's': {
        const std::string t = take();
        spec += 's';
        std::snprintf(buffer, sizeof buffer, spec.c_str(), t.c_str());
        break;
      }
      case 'n':
      case 'p':
        // The argument is used up but nothing is shown, which keeps the following conversions in
        // step with their texts.
        take();
        break;
      default:
        *understood = false;
    }
    return *understood ? std::string(buffer) : format;
  });
}

std::string MessageTextWith(const MessageArgs& message) {
  return FormatMessageTexts(MessageText(MessageFileKind::Application, message.number), message.args);
}

void ShowErrorBoxWith(const MessageArgs& message) { MessageBoxTexts(kIconError, 0, {kButtonOk}, message); }

bool AskCancelDefaultWith(const MessageArgs& message) {
  // Index 1 makes Cancel the default, so without a presenter the answer is false.
  return MessageBoxTexts(kIconQuestion, 1, {kButtonOk, kButtonCancel}, message) == kButtonOk;
}

bool AskOkDefaultWith(const MessageArgs& message) {
  return MessageBoxTexts(kIconQuestion, 0, {kButtonOk, kButtonCancel}, message) == kButtonOk;
}

const char* MessageBoxString(int id) {
  // Button captions and the file box of the Thai and the English resources.
  struct Entry {
    int id;
    const char* thai;
    const char* english;
  };
  // The language is chosen at each call, so SetMessageBoxEnglish works from the next caption on.
  // The file box builds a std::string straight from its entry, which must therefore stay in the
  // table: an unknown id gives null.
  static const Entry kStrings[] = {
      {kButtonOk, "\xB5\xA1\xC5\xA7", "OK"},
      {kButtonYes, "\xE3\xAA\xE8 (&Y)", "&Yes"},
      {kButtonNo, "\xE4\xC1\xE8\xE3\xAA\xE8 (&N)", "&No"},
      {kButtonCancel, "\xC2\xA1\xE0\xC5\xD4\xA1", "Cancel"},
      {kStringCannotOpenFile, "\xE0\xBB\xD4\xB4\xE1\xBF\xE9\xC1\xE4\xC1\xE8\xE4\xB4\xE9:  %s",
       "Can't open file:  %s"},
  };
  for (const Entry& e : kStrings)
    if (e.id == id) return g_english_resources ? e.english : e.thai;
  return nullptr;
}

void SetMessageBoxEnglish(bool english) { g_english_resources = english; }

void SetMessagePresenter(MessagePresenter* presenter) { g_presenter = presenter; }

MessagePresenter* GetMessagePresenter() { return g_presenter; }

int ShowBoxRequest(const MessageBoxRequest& request) {
  if (!request.caption.empty()) return Present(request);
  // The caller's request is const, so the program's name as caption goes into a copy.
  MessageBoxRequest named = request;
  named.caption = ProgramName();
  return Present(named);
}

int ShowMessageBox(MessageFileKind file, int icon, int defaultButton, ...) {
  va_list args;
  va_start(args, defaultButton);
  std::vector<int> list;
  // The variable arguments are the button ids, then -1, then the message number, then the
  // message's own arguments, as in kButtonOk, kButtonCancel, -1, 120, "x". Without the -1 the loop
  // would run past the arguments.
  for (int id = va_arg(args, int); id != -1; id = va_arg(args, int)) list.push_back(id);
  int number = va_arg(args, int);
  int result = MessageBoxV(file, icon, defaultButton, list, number, &args);
  va_end(args);
  return result;
}

void ShowMessage(int flags, int number, ...) {
  va_list args;
  va_start(args, number);
  ShowFlagged(MessageFileKind::Application, flags, number, args, false);
  va_end(args);
}

void ShowLibMessage(int flags, int number, ...) {
  va_list args;
  va_start(args, number);
  ShowFlagged(MessageFileKind::Library, flags, number, args, false);
  va_end(args);
}

void ShowMessageV(int flags, int number, va_list args) {
  // The list stays the caller's, who also has to end it; the routes behind work on copies.
  ShowFlagged(MessageFileKind::Application, flags, number, args, true);
}

void ClearStatusMessage() {
  g_status_text.clear();
  if (g_presenter != nullptr) g_presenter->setStatusText(g_status_text);
}

const std::string& StatusMessage() { return g_status_text; }

void ShowErrorBox(int number, ...) {
  va_list args;
  va_start(args, number);
  MessageBoxArgs(MessageFileKind::Application, kIconError, 0, {kButtonOk}, number, args);
  va_end(args);
}

void ShowLibErrorBox(int number, ...) {
  va_list args;
  va_start(args, number);
  MessageBoxArgs(MessageFileKind::Library, kIconError, 0, {kButtonOk}, number, args);
  va_end(args);
}

void ShowWarningBox(int number, ...) {
  va_list args;
  va_start(args, number);
  MessageBoxArgs(MessageFileKind::Application, kIconWarning, 0, {kButtonOk}, number, args);
  va_end(args);
}

void ShowLibWarningBox(int number, ...) {
  va_list args;
  va_start(args, number);
  MessageBoxArgs(MessageFileKind::Library, kIconWarning, 0, {kButtonOk}, number, args);
  va_end(args);
}

void ShowInfoBox(int number, ...) {
  va_list args;
  va_start(args, number);
  MessageBoxArgs(MessageFileKind::Application, kIconInformation, 0, {kButtonOk}, number, args);
  va_end(args);
}

void ShowLibInfoBox(int number, ...) {
  va_list args;
  va_start(args, number);
  MessageBoxArgs(MessageFileKind::Library, kIconInformation, 0, {kButtonOk}, number, args);
  va_end(args);
}

bool AskMessageBox(int number, ...) {
  va_list args;
  va_start(args, number);
  int result = MessageBoxArgs(MessageFileKind::Application, kIconQuestion, 0, {kButtonOk, kButtonCancel}, number, args);
  va_end(args);
  return result == kButtonOk;
}

bool AskLibMessage(int number, ...) {
  va_list args;
  va_start(args, number);
  int result = MessageBoxArgs(MessageFileKind::Library, kIconQuestion, 0, {kButtonOk, kButtonCancel}, number, args);
  va_end(args);
  return result == kButtonOk;
}

bool ConfirmLibMessage(int number, ...) {
  va_list args;
  va_start(args, number);
  // Cancel is the default here, where AskLibMessage has OK; the two are otherwise alike.
  int result = MessageBoxArgs(MessageFileKind::Library, kIconQuestion, 1, {kButtonOk, kButtonCancel}, number, args);
  va_end(args);
  return result == kButtonOk;
}

bool AskYesNoMessage(int number, ...) {
  va_list args;
  va_start(args, number);
  // The buttons are Yes and No, so the answer is compared with kButtonYes; a test for kButtonOk
  // would not fit them.
  int result = MessageBoxArgs(MessageFileKind::Application, kIconQuestion, 0, {kButtonYes, kButtonNo}, number, args);
  va_end(args);
  return result == kButtonYes;
}

int ConfirmMessageF(int number, ...) {
  va_list args;
  va_start(args, number);
  int result = MessageBoxArgs(MessageFileKind::Application, kIconQuestion, 1, {kButtonOk, kButtonCancel}, number, args);
  va_end(args);
  return result == kButtonOk ? 1 : 0;
}

int AskMessageF(int number, ...) {
  va_list args;
  va_start(args, number);
  int result = MessageBoxArgs(MessageFileKind::Application, kIconQuestion, 0, {kButtonOk, kButtonCancel}, number, args);
  va_end(args);
  return result == kButtonOk ? 1 : 0;
}

// The questions without arguments show their text as it stands.
bool AskMessage(int number) {
  // With null for the arguments the text is not formatted, so a "%" in it needs no doubling,
  // unlike in the messages of AskMessageBox.
  return MessageBoxV(MessageFileKind::Application, kIconQuestion, 0, {kButtonOk, kButtonCancel}, number, nullptr) ==
         kButtonOk;
}

bool ConfirmMessage(int number) {
  return MessageBoxV(MessageFileKind::Application, kIconQuestion, 1, {kButtonOk, kButtonCancel}, number, nullptr) ==
         kButtonOk;
}

int AskMessageDefault(int number, bool cancelDefault) {
  return MessageBoxV(MessageFileKind::Application, kIconQuestion, cancelDefault ? 1 : 0, {kButtonOk, kButtonCancel},
                     number, nullptr) == kButtonOk
             ? 1
             : 0;
}

int AskMessageText(int number) { return AskMessageDefault(number, false); }

int AskText(const char* text, bool okOnly, bool cancelDefault) {
  std::vector<int> list = {kButtonOk};
  if (!okOnly) list.push_back(kButtonCancel);
  // With OK alone there is no second button, so cancelDefault is ignored. An index of 1 would lie
  // outside the list, and Present would then answer 0 when there is no presenter.
  return TextBox(text, kIconQuestion, cancelDefault && !okOnly ? 1 : 0, list) == kButtonOk ? 1 : 0;
}

bool ConfirmText(const char* text) { return TextBox(text, kIconQuestion, 1, {kButtonOk, kButtonCancel}) == kButtonOk; }

int ShowTextBox(const char* text) {
  // The answer is dropped: 1 is returned however the box was closed.
  TextBox(text, 0, 0, {kButtonOk});
  return 1;
}

int ShowTextMessage(int, const char* text) { return ShowTextBox(text); }

namespace {
// One entry for each living QuietEngineErrors, so the same engine may stand here several times.
std::vector<CODE4*> g_quiet_engines;
}  // namespace

QuietEngineErrors::QuietEngineErrors(CODE4* cb) : cb_(cb) { g_quiet_engines.push_back(cb); }

QuietEngineErrors::~QuietEngineErrors() {
  // Removes a single entry. With nested objects for one engine its errors stay quiet until the
  // last of them is destroyed.
  auto it = std::find(g_quiet_engines.begin(), g_quiet_engines.end(), cb_);
  if (it != g_quiet_engines.end()) g_quiet_engines.erase(it);
}

void ShowEngineErrorBox(CODE4* cb, const char* title, const char* text) {
  // A quiet engine's error is dropped entirely: no box, and a pending Save stays as it is.
  if (std::find(g_quiet_engines.begin(), g_quiet_engines.end(), cb) != g_quiet_engines.end()) return;
  if (g_presenter != nullptr) g_presenter->dropPendingSave();
  MessageBoxRequest request;
  request.icon = kIconError;
  SetButtons(&request, {kButtonOk}, 0);
  request.caption = title != nullptr ? title : "";
  request.text = text != nullptr ? text : "";
  // File names may hold backslashes and braces: shown, never formatting.
  std::string body;
  for (char c : request.text) {
    if (c == '\\' || c == '{' || c == '}') body += '\\';
    body += c;
  }
  request.rich = BuildRichText(body);
  Present(request);
}

// Passing false clears the reporter again by handing the engine a null pointer.
void InstallEngineErrorBox(bool on) { error4setReporter(on ? ShowEngineErrorBox : nullptr); }

int ShowAuthorizationBoxV(int level, int number, va_list* args) {
  // level is the third entry of the list, which SetButtons turns into requiredLevel and not into a
  // button.
  int result = MessageBoxV(MessageFileKind::Application, kIconAuthorization, 0, {kButtonOk, kButtonCancel, level},
                           number, args);
  // The answer 1 gives 0 and any other -1, so the result must be compared with 0 and not used as a
  // truth value.
  return result == 1 ? 0 : -1;
}

void SetAuthorizationHooks(AuthorizationHooks hooks) { g_authorization = std::move(hooks); }

const AuthorizationHooks& GetAuthorizationHooks() { return g_authorization; }

int RunBoxAuthorization(int level, int window_top) {
  // Each hook is checked before its call, as it may not be set. A level already reached passes
  // without asking for approval, and showLevelPassed is only a notice that cannot change the
  // result.
  if (g_authorization.levelReached && g_authorization.levelReached(level)) {
    if (g_authorization.showLevelPassed) g_authorization.showLevelPassed(level, window_top);
    return 1;
  }
  // Only a result above 0 approves; 0, a negative value or a hook that is not set refuses. With no
  // hooks at all the function therefore returns 0.
  if (g_authorization.authorizeApprove && g_authorization.authorizeApprove(level, 0, window_top) > 0) return 1;
  return 0;
}
