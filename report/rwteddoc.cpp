/*
 * Holds a report template in display form: Thai marks take no column, so a word with marks is
 * followed by as many extra blanks, which the file does not have. ReadTemplate expands file lines
 * into this form; FileBytes and SaveTemplate collapse them again. The key, paste, drop and replace
 * methods work out a range and hand it to ReplaceRange, which edits in file form, rebuilds the
 * blanks and records the undo step. Undo and Redo replay recorded display bytes straight through
 * rawReplace. The text and the table of line starts must change together, which is the work of
 * rawReplace and SetText.
 */
#include "report/rwteddoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/messages.h"
#include "base/resources.h"
#include "report/rwtprinter.h"

namespace {

constexpr int kStringConfirmSave = 28452;
constexpr int kLibSaveFailed = 9151;
constexpr int kKeyF9 = 120;
constexpr int kKeyEsc = 27;

// Bytes from 0x80 up are not in the list, so a run of Thai letters with no blank in it counts as
// one word.
const char kWordDelimiters[] = " ^,-/.():=>\\_;[]+~";

// strchr also finds the zero that closes the list, so a zero byte in the text counts as a
// delimiter.
bool isDelimiter(unsigned char c) { return c == '\n' || std::strchr(kWordDelimiters, c) != nullptr; }

// Folds ASCII letters alone. Bytes from 0x80 up come back unchanged, so Thai letters compare
// exactly and the locale has no say in them.
unsigned char lowerByte(unsigned char c) { return c < 0x80 ? static_cast<unsigned char>(std::tolower(c)) : c; }

}  // namespace

bool IsZeroWidthMark(unsigned char c) { return IsThaiMark(c); }

// File form to display form. The blank or table byte that ends a word brings one extra blank for
// each mark, which puts what follows on the column equal to its byte offset. With M a mark, "aM b"
// becomes "aM  b": b is byte 3 of the file line and stands in column 3. A word that runs to the
// line's end gets no extras. fileToDisplay gets an entry for each byte and one for the line's end,
// here 0, 1, 2, 4, 5.
std::string ExpandTemplateLine(std::string_view line, int tabWidth, std::vector<int>* fileToDisplay) {
  if (tabWidth < 1) tabWidth = 4;
  std::string out;
  out.reserve(line.size() + 8);
  if (fileToDisplay) fileToDisplay->assign(line.size() + 1, 0);
  int total = 0;  // extra blanks put in so far
  int count = 0;  // marks since the last stop
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (fileToDisplay) (*fileToDisplay)[i] = static_cast<int>(out.size());
    if (IsZeroWidthMark(c)) {
      ++count;
      out += static_cast<char>(c);
      continue;
    }
    if (c == '\t') {
      out.append(static_cast<size_t>(count), ' ');
      total += count;
      count = 0;
      // Tab stops count marks but not extra blanks. For "aM" and a tab of width 4, one extra blank
      // goes in, the column is 3 - 1 = 2, and two more blanks follow, so the next character shows
      // in column 4. The tab itself is gone after this; a save writes blanks.
      const int column = static_cast<int>(out.size()) - total;
      out.append(static_cast<size_t>(tabWidth - column % tabWidth), ' ');
      continue;
    }
    if (IsTableByte(c)) {
      // The extras go in front of a table byte, so that it keeps its own column; after a blank
      // they go behind it.
      out.append(static_cast<size_t>(count), ' ');
      total += count;
      count = 0;
      out += static_cast<char>(c);
      continue;
    }
    out += static_cast<char>(c);
    if (c == ' ' && count > 0) {
      out.append(static_cast<size_t>(count), ' ');
      total += count;
      count = 0;
    }
  }
  if (fileToDisplay) (*fileToDisplay)[line.size()] = static_cast<int>(out.size());
  return out;
}

// Display form back to file form: at the first blank after marks, as many blanks are dropped as
// marks were counted, or fewer if the line ends first. A dropped blank gets the same file offset
// as the byte after the run, so "aM  b" maps to 0, 1, 2, 2, 3, 4. AdjustCaret needs these shared
// offsets to tell that a caret stands among extra blanks.
std::string CollapseTemplateLine(std::string_view line, std::vector<int>* displayToFile) {
  std::string out;
  out.reserve(line.size());
  if (displayToFile) displayToFile->assign(line.size() + 1, 0);
  int count = 0;
  size_t j = 0;
  while (j < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[j]);
    if (c == ' ' && count > 0) {
      // The blank and the extra blanks after it: as many bytes as marks.
      const size_t stop = std::min(line.size(), j + static_cast<size_t>(count));
      for (size_t k = j; k < stop; ++k)
        if (displayToFile) (*displayToFile)[k] = static_cast<int>(out.size());
      j = stop;
      count = 0;
      continue;
    }
    if (displayToFile) (*displayToFile)[j] = static_cast<int>(out.size());
    if (IsZeroWidthMark(c)) ++count;
    out += static_cast<char>(c);
    ++j;
  }
  if (displayToFile) (*displayToFile)[line.size()] = static_cast<int>(out.size());
  return out;
}

// Extra blanks count as columns here, marks do not.
int DisplayWidth(std::string_view line) {
  int width = 0;
  for (char c : line)
    if (!IsZeroWidthMark(static_cast<unsigned char>(c))) ++width;
  return width;
}

// ---------------------------------------------------------------------------

CMdiRwtEdDoc::CMdiRwtEdDoc() { m_lineStarts.push_back(0); }

// The whole file is read before the document is touched, so a file that cannot be opened or read
// leaves the old text in place.
bool CMdiRwtEdDoc::ReadTemplate(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  m_nMaxColumns = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    size_t stop = end;
    // A CR at the very end of the file, with no LF behind it, stays in the text as part of its
    // line.
    if (stop > start && bytes[stop - 1] == '\r' && end < bytes.size()) --stop;  // CR LF ends a line
    std::string shown = ExpandTemplateLine(std::string_view(bytes).substr(start, stop - start), m_nTabWidth);
    m_nMaxColumns = std::max(m_nMaxColumns, DisplayWidth(shown));
    text += shown;
    text += '\n';  // every line read gets a line end
    start = next;
  }
  SetText(text);
  // Set after SetText, so a textChanged handler called from there still finds the previous path.
  m_strPath = path;
  return true;
}

// Takes text already in display form. What refers to positions in the old text has to go with it:
// the line starts, the undo steps and the end of the last edit, which typing would otherwise try
// to continue.
void CMdiRwtEdDoc::SetText(const std::string& displayText) {
  m_text = displayText;
  rebuildLines();
  m_undo.Clear();
  m_nLastEditKind = -1;
  m_nLastEditEnd = -1;
  m_bAfterUndo = false;
  m_bModified = false;
  int widest = 0;
  for (int i = 0; i < LineCount(); ++i) widest = std::max(widest, DisplayWidth(Line(i)));
  m_nMaxColumns = widest;
  // The lengths of -1 stand for a new text as a whole; rawReplace reports a real range.
  if (textChanged) textChanged(0, -1, -1);
}

// "a\nb\n" has three lines in memory, the last one empty, and gives "a\r\nb\r\n". "a\nb" gives the
// same bytes, so a missing last line end is added. An empty text gives no bytes.
std::string CMdiRwtEdDoc::FileBytes() const {
  std::string out;
  out.reserve(m_text.size() + static_cast<size_t>(LineCount()));
  int count = LineCount();
  // The empty line after the last line end is no line of the template.
  if (count > 0 && LineLength(count - 1) == 0) --count;
  for (int i = 0; i < count; ++i) {
    out += CollapseTemplateLine(Line(i));
    out += "\r\n";
  }
  return out;
}

// Writes a temporary file and renames it over the template, so an error on the way leaves the old
// template whole. The modified flag is cleared after the rename has succeeded, and error gets the
// system's message otherwise.
bool CMdiRwtEdDoc::SaveTemplate(std::string* error) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (m_strPath.empty()) return fail(std::strerror(ENOENT));
  std::error_code ec;
  // A template reached through a link is written where the link points,
  // and the link stays.
  fs::path target(m_strPath);
  if (fs::is_symlink(target, ec)) {
    // A link that points nowhere makes canonical fail, and the save is refused with that message.
    const fs::path real = fs::canonical(target, ec);
    if (ec) return fail(ec.message());
    target = real;
  }
  const std::string file = target.string();
  const bool exists = fs::exists(target, ec);
  mode_t mode = 0644;
  // Only a file (and folder) that may be written is replaced: marked
  // read-only stops every user, as it would on a shared drive.
  auto writable = [](const std::string& path) {
    struct stat st {};
    // access grants root the right to write whatever the mode bits say, which is why the bits are
    // looked at as well.
    if (access(path.c_str(), W_OK) != 0) return false;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0;
  };
  if (exists) {
    if (!writable(file)) return fail(std::strerror(EACCES));
    struct stat st {};
    if (stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  // Making the temporary file and renaming it change the folder, so the folder must be writable
  // too. A bare file name has an empty parent path, which stands for the current folder.
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  if (!writable(folder.string())) return fail(std::strerror(EACCES));
  // The temporary file lies in the template's own folder because rename cannot move a file from
  // one file system to another.
  std::string temp = (folder / (target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return fail(std::strerror(errno));
  const std::string bytes = FileBytes();
  size_t done = 0;
  int err = 0;
  // write may take fewer bytes than it was given, or be interrupted by a signal, so the loop goes
  // on from what is done.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // mkstemp gives rights to the owner alone. The old file's mode, or 0644 for a new file, is set
  // before the rename puts the file in place, so other users keep their access.
  if (err == 0 && fchmod(fd, mode) != 0) err = errno;
  // The bytes must be on the disk before the name points to them; otherwise a crash after the
  // rename could leave an empty template.
  if (err == 0 && fsync(fd) != 0) err = errno;
  // close can report a late write error. It counts unless an earlier error is already held.
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(temp.c_str(), file.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temp.c_str());
    return fail(std::strerror(err));
  }
  m_bModified = false;
  return true;
}

// Returns 1 after a save, and 2 when there was nothing to save, the question was declined or the
// write failed. F9 asks first and then saves even an unchanged text; another key saves a changed
// text without asking. The frame closes after a successful save by F9 or Esc.
int CMdiRwtEdDoc::SaveTemplateIfNeeded(int key) {
  if (key == kKeyF9) {
    bool ok;
    if (confirmSave) {
      ok = confirmSave();
    } else {
      std::string text = LoadResourceString(kStringConfirmSave);
      if (text.empty()) text = "Please confirm to save this file";
      ok = AskText(text.c_str(), false, false) == 1;
    }
    if (!ok) return 2;
  } else if (!m_bModified) {
    return 2;
  }
  std::string why;
  if (!SaveTemplate(&why)) {
    if (saveFailed) saveFailed(why);
    else ShowLibErrorBox(kLibSaveFailed, m_strPath.c_str(), why.c_str());
    return 2;
  }
  if ((key == kKeyF9 || key == kKeyEsc) && closeFrame) closeFrame();
  return 1;
}

// Key 0 saves without a question and leaves the frame open. If the save fails the return command
// does not run, so the unsaved text is still there.
bool CMdiRwtEdDoc::ReturnToCaller() {
  if (m_bModified && SaveTemplateIfNeeded(0) != 1) return false;
  if (m_returnCommand) m_returnCommand();
  return true;
}

// ---------------------------------------------------------------------------

void CMdiRwtEdDoc::rebuildLines() {
  // An empty text has one line, starting at 0, and a line end opens a further line even when
  // nothing follows: "a\n" has the starts 0 and 2.
  m_lineStarts.clear();
  m_lineStarts.push_back(0);
  for (size_t i = 0; i < m_text.size(); ++i)
    if (m_text[i] == '\n') m_lineStarts.push_back(static_cast<int>(i + 1));
}

// The line end is not counted. The last line has none and runs to the end of the text.
int CMdiRwtEdDoc::LineLength(int line) const {
  const int start = LineStart(line);
  const int end = line + 1 < LineCount() ? LineStart(line + 1) - 1 : TextLength();
  return end - start;
}

std::string_view CMdiRwtEdDoc::Line(int line) const {
  return std::string_view(m_text).substr(static_cast<size_t>(LineStart(line)), static_cast<size_t>(LineLength(line)));
}

int CMdiRwtEdDoc::LineFromChar(int pos) const {
  auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), pos);
  return static_cast<int>(it - m_lineStarts.begin()) - 1;
}

int CMdiRwtEdDoc::ColumnOf(int pos) const {
  const int line = LineFromChar(pos);
  return DisplayWidth(std::string_view(m_text).substr(static_cast<size_t>(LineStart(line)),
                                                      static_cast<size_t>(pos - LineStart(line))));
}

// A line shorter than the column gives its end. Once the column is reached the marks there are
// passed as well, so the caret does not come between a character and its marks.
int CMdiRwtEdDoc::PosOfColumn(int line, int column) const {
  std::string_view text = Line(line);
  size_t p = 0;
  int col = 0;
  while (p < text.size() && col < column) {
    if (!IsZeroWidthMark(static_cast<unsigned char>(text[p]))) ++col;
    ++p;
  }
  while (p < text.size() && IsZeroWidthMark(static_cast<unsigned char>(text[p]))) ++p;
  return LineStart(line) + static_cast<int>(p);
}

// Changes the text and corrects the line starts without scanning the whole text again. It knows
// nothing of file form, length limits or undo; those are the caller's part.
void CMdiRwtEdDoc::rawReplace(int pos, int len, std::string_view text) {
  m_text.replace(static_cast<size_t>(pos), static_cast<size_t>(len), text);
  const int delta = static_cast<int>(text.size()) - len;
  // A start at s comes from the line end at s - 1, so removing len bytes at pos takes out the
  // starts above pos and up to pos + len. Removing the byte at 2 of "ab\ncd" drops the start 3 and
  // keeps 0.
  auto first = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), pos);
  auto last = std::upper_bound(first, m_lineStarts.end(), pos + len);
  std::vector<int> added;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') added.push_back(pos + static_cast<int>(i) + 1);
  const size_t at = static_cast<size_t>(first - m_lineStarts.begin());
  m_lineStarts.erase(first, last);
  m_lineStarts.insert(m_lineStarts.begin() + static_cast<long>(at), added.begin(), added.end());
  // The added starts already hold their final positions; what comes after them moves by the change
  // in length.
  for (size_t i = at + added.size(); i < m_lineStarts.size(); ++i) m_lineStarts[i] += delta;
  m_bModified = true;
  // Called last, when the text and the line starts agree again, so a handler may ask for lines.
  if (textChanged) textChanged(pos, len, static_cast<int>(text.size()));
}

// The second map comes from expanding the line just collapsed, so both maps speak of the same file
// offsets.
void CMdiRwtEdDoc::lineMaps(int line, std::string* file, std::vector<int>* d2f, std::vector<int>* f2d) const {
  std::string f = CollapseTemplateLine(Line(line), d2f);
  if (f2d) ExpandTemplateLine(f, m_nTabWidth, f2d);
  if (file) *file = std::move(f);
}

// from and to are display positions, while fileText is in file form. The touched lines are edited
// in file form and expanded again, because a mark added or removed changes the blanks further on.
// Removing M from "aM  b" leaves "a b", stored as the removal of "M " at 1. An edit that changes
// nothing returns true. A refused one returns false with "bytes" or "columns" in m_strRefusal, and
// the text is untouched.
bool CMdiRwtEdDoc::ReplaceRange(int from, int to, std::string_view fileText, int kind, bool join, int caretBefore,
                                int* caret, const RwtViewState& viewState) {
  m_strRefusal.clear();
  if (from > to) std::swap(from, to);
  from = std::clamp(from, 0, TextLength());
  to = std::clamp(to, 0, TextLength());
  const int lineA = LineFromChar(from);
  const int lineB = LineFromChar(to);
  const int blockStart = LineStart(lineA);
  const int blockEnd = LineStart(lineB) + LineLength(lineB);
  // The touched lines in file form, and the edit's ends in it.
  std::string fileBlock;
  int fa = 0, fb = 0;
  size_t oldMaxFile = 0, oldMaxShown = 0;
  std::vector<int> d2f;
  for (int l = lineA; l <= lineB; ++l) {
    std::string f = CollapseTemplateLine(Line(l), &d2f);
    const int base = static_cast<int>(fileBlock.size());
    // An end among extra blanks lands on the one file offset they share, so removing display
    // positions 2 to 3 of "aM  b" changes nothing.
    if (l == lineA) fa = base + d2f[static_cast<size_t>(from - LineStart(l))];
    if (l == lineB) fb = base + d2f[static_cast<size_t>(to - LineStart(l))];
    oldMaxFile = std::max(oldMaxFile, f.size());
    oldMaxShown = std::max(oldMaxShown, static_cast<size_t>(LineLength(l)));
    fileBlock += f;
    if (l < lineB) fileBlock += '\n';
  }
  if (fb < fa) fb = fa;
  std::string newFile = fileBlock.substr(0, static_cast<size_t>(fa));
  newFile += fileText;
  newFile += fileBlock.substr(static_cast<size_t>(fb));
  const size_t caretFile = static_cast<size_t>(fa) + fileText.size();
  // Shown again line by line; a line made too long refuses the edit.
  std::string shown;
  shown.reserve(newFile.size() + 16);
  int caretShown = -1;
  int widest = 0;
  std::vector<int> f2d;
  size_t o = 0;
  while (true) {
    size_t end = newFile.find('\n', o);
    const bool last = end == std::string::npos;
    if (last) end = newFile.size();
    std::string_view fileLine = std::string_view(newFile).substr(o, end - o);
    // A line that was too long already, from a file for instance, can still be edited as long as
    // the result is no longer than the longest line touched. The test on shown columns below works
    // the same way.
    if (fileLine.size() > static_cast<size_t>(kMaxTemplateLineBytes) && fileLine.size() > oldMaxFile) {
      m_strRefusal = "bytes";
      return false;
    }
    std::string e = ExpandTemplateLine(fileLine, m_nTabWidth, &f2d);
    if (e.size() > static_cast<size_t>(kMaxEditColumns) && e.size() > oldMaxShown) {
      m_strRefusal = "columns";
      return false;
    }
    if (caretShown < 0 && caretFile >= o && caretFile <= end)
      caretShown = static_cast<int>(shown.size()) + f2d[caretFile - o];
    widest = std::max(widest, DisplayWidth(e));
    shown += e;
    if (last) break;
    shown += '\n';
    o = end + 1;
  }
  // The change as one replacement of the part that differs, kept close to
  // where the edit was made.
  std::string_view old = std::string_view(m_text).substr(static_cast<size_t>(blockStart),
                                                         static_cast<size_t>(blockEnd - blockStart));
  size_t prefix = 0;
  // The prefix stops at the edit's start. Typing a at 1 in "aaa" would otherwise match three bytes
  // and be recorded at 3, and the typing would not join the step before it, which wants the
  // position to equal the caret.
  const size_t prefixLimit = std::min({old.size(), shown.size(), static_cast<size_t>(from - blockStart)});
  while (prefix < prefixLimit && old[prefix] == shown[prefix]) ++prefix;
  size_t suffix = 0;
  // The prefix is taken off first, so that no byte counts for both ends when a repeated character
  // is added or removed.
  const size_t suffixLimit = std::min(old.size(), shown.size()) - prefix;
  while (suffix < suffixLimit && old[old.size() - 1 - suffix] == shown[shown.size() - 1 - suffix]) ++suffix;
  const std::string removed(old.substr(prefix, old.size() - prefix - suffix));
  const std::string inserted = shown.substr(prefix, shown.size() - prefix - suffix);
  const int pos = blockStart + static_cast<int>(prefix);
  const int caretAfter = blockStart + caretShown;
  if (caret) *caret = caretAfter;
  // Nothing differs, so no step is recorded and what could be redone stays.
  if (removed.empty() && inserted.empty()) return true;
  // A new edit after undo or redo forgets what could be redone.
  m_undo.ClearRedo();
  // Typing joins the step it continues; other edits join when asked (the
  // parts of one action).
  bool merge = join && !m_bAfterUndo && m_undo.CanUndo();
  // Typed text joins if it is of the same kind, starts where the last edit ended and removes
  // nothing. "ab cd" typed in one go makes three steps: "ab", the blank and "cd".
  if (kind == kUndoTyping || kind == kUndoSpace)
    merge = merge && kind == m_nLastEditKind && caretBefore == m_nLastEditEnd && removed.empty() && pos == caretBefore;
  m_bAfterUndo = false;
  bool newStep = !merge;
  // The removal is recorded before the insertion and both share a step. Undo walks the records
  // backwards and depends on this order.
  if (!removed.empty()) {
    m_undo.AddRecord({0, pos, static_cast<int>(removed.size()), removed}, caretBefore, caretAfter, newStep, kind,
                     viewState);
    newStep = false;
  }
  if (!inserted.empty())
    m_undo.AddRecord({1, pos, static_cast<int>(inserted.size()), inserted}, caretBefore, caretAfter, newStep, kind,
                     viewState);
  m_nLastEditKind = kind;
  m_nLastEditEnd = caretAfter;
  rawReplace(pos, static_cast<int>(removed.size()), inserted);
  // Edits only widen this value, even when the widest line gets shorter; SetText measures it
  // afresh.
  m_nMaxColumns = std::max(m_nMaxColumns, widest);
  return true;
}

// ---------------------------------------------------------------------------

int CMdiRwtEdDoc::AdjustCaret(int pos, int dir) const {
  // Keeps the caret out of the extra blanks. In "aM  b" position 3 lies among them: dir -1 gives
  // 2, before the blanks, dir 1 gives 4, behind them, and dir 0 takes the nearer end, the front
  // one on a tie, so 2 again. With dir 1 a caret at 2 also goes on to 4.
  pos = std::clamp(pos, 0, TextLength());
  const int line = LineFromChar(pos);
  const int start = LineStart(line);
  std::vector<int> d2f, f2d;
  std::string file;
  lineMaps(line, &file, &d2f, &f2d);
  const size_t p = static_cast<size_t>(pos - start);
  const int f = d2f[p];
  const int wordEnd = f2d[static_cast<size_t>(f)];
  const int past = static_cast<size_t>(f) < file.size() ? f2d[static_cast<size_t>(f) + 1] : LineLength(line);
  const bool inside = wordEnd != static_cast<int>(p);
  // Right steps over the extra blanks of a word it reaches.
  const bool blanksFollow = p + 1 < d2f.size() && d2f[p + 1] == f;
  if (dir > 0 && (inside || blanksFollow)) return start + past;
  if (!inside) return pos;
  if (dir < 0) return start + wordEnd;
  return (static_cast<int>(p) - wordEnd <= past - static_cast<int>(p)) ? start + wordEnd : start + past;
}

void CMdiRwtEdDoc::Move(RwtPane& pane, RwtMove move, bool extend, int pageLines) {
  int p = pane.caret;
  const int line = LineFromChar(p);
  const int start = LineStart(line);
  const int end = start + LineLength(line);
  auto isMark = [&](int at) { return at < TextLength() && IsZeroWidthMark(static_cast<unsigned char>(m_text[static_cast<size_t>(at)])); };
  auto toLine = [&](int target) {
    target = std::clamp(target, 0, LineCount() - 1);
    return AdjustCaret(PosOfColumn(target, ColumnOf(p)), 0);
  };
  // With a selection, a plain Left or Right goes to that end of it and no further.
  if (!extend && pane.HasSelection() && (move == RwtMove::Left || move == RwtMove::Right)) {
    p = move == RwtMove::Left ? pane.SelStart() : pane.SelEnd();
    pane.Place(p);
    return;
  }
  switch (move) {
    case RwtMove::Left:
      if (p == start) {
        // start - 1 is the position of the previous line's line end, which is where the caret
        // stands at the end of that line.
        if (line > 0) p = start - 1;
      } else {
        --p;
        while (p > start && isMark(p)) --p;
        p = AdjustCaret(p, -1);
      }
      break;
    case RwtMove::Right:
      if (p == end) {
        if (line + 1 < LineCount()) p = end + 1;
      } else {
        // A character is passed with its marks. From 0 in "aM  b" the caret goes to 1, over the
        // mark to 2, and AdjustCaret takes it over the blanks to 4.
        ++p;
        while (p < end && isMark(p)) ++p;
        p = AdjustCaret(p, 1);
      }
      break;
    case RwtMove::Up: p = line > 0 ? toLine(line - 1) : p; break;
    case RwtMove::Down: p = line + 1 < LineCount() ? toLine(line + 1) : p; break;
    case RwtMove::PageUp: p = toLine(line - std::max(1, pageLines)); break;
    case RwtMove::PageDown: p = toLine(line + std::max(1, pageLines)); break;
    case RwtMove::Home: p = start; break;
    case RwtMove::End: p = end; break;
    case RwtMove::TextStart: p = 0; break;
    case RwtMove::TextEnd: p = TextLength(); break;
    // Delimiters are skipped first and then the word, so the caret comes to the start of a word.
    // Line ends are delimiters, so word moves cross from line to line.
    case RwtMove::WordLeft:
      while (p > 0 && isDelimiter(static_cast<unsigned char>(m_text[static_cast<size_t>(p - 1)]))) --p;
      while (p > 0 && !isDelimiter(static_cast<unsigned char>(m_text[static_cast<size_t>(p - 1)]))) --p;
      break;
    case RwtMove::WordRight:
      while (p < TextLength() && !isDelimiter(static_cast<unsigned char>(m_text[static_cast<size_t>(p)]))) ++p;
      while (p < TextLength() && isDelimiter(static_cast<unsigned char>(m_text[static_cast<size_t>(p)]))) ++p;
      p = AdjustCaret(p, 0);
      break;
  }
  pane.caret = p;
  // When extending, the anchor stays where it was and the selection reaches from it to the new
  // caret.
  if (!extend) pane.anchor = p;
}

void CMdiRwtEdDoc::SelectAll(RwtPane& pane) const {
  pane.anchor = 0;
  pane.caret = TextLength();
}

// A position at the end of a word still takes that word. Between two delimiters start and end are
// equal, and WordAt gives an empty string.
void CMdiRwtEdDoc::WordBounds(int pos, int* start, int* end) const {
  int s = std::clamp(pos, 0, TextLength());
  int e = s;
  while (s > 0 && !isDelimiter(static_cast<unsigned char>(m_text[static_cast<size_t>(s - 1)]))) --s;
  while (e < TextLength() && !isDelimiter(static_cast<unsigned char>(m_text[static_cast<size_t>(e)]))) ++e;
  *start = s;
  *end = e;
}

std::string CMdiRwtEdDoc::WordAt(int pos) const {
  int s = 0, e = 0;
  WordBounds(pos, &s, &e);
  return m_text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s));
}

// ---------------------------------------------------------------------------

bool CMdiRwtEdDoc::TypeChar(RwtPane& pane, unsigned char c, bool overtype) {
  // The kind decides how typing is undone: a mark is a step by itself, while letters and blanks
  // can join what was typed before them. A selection is replaced in either mode.
  const bool mark = IsZeroWidthMark(c);
  const int kind = c == ' ' ? kUndoSpace : mark ? kUndoSingle : kUndoTyping;
  const std::string text(1, static_cast<char>(c));
  int caret = pane.caret;
  bool ok;
  if (pane.HasSelection()) {
    ok = ReplaceRange(pane.SelStart(), pane.SelEnd(), text, kind, false, pane.caret, &caret);
  } else if (overtype && !mark) {
    // A mark does not get here: even in overtype mode it is inserted, as it belongs to the
    // character before it.
    const int line = LineFromChar(pane.caret);
    const int end = LineStart(line) + LineLength(line);
    if (pane.caret >= end) {
      // The line end is not overwritten; typing there makes the line longer.
      ok = ReplaceRange(pane.caret, pane.caret, text, kind, kind != kUndoSingle, pane.caret, &caret);
    } else if (c == ' ' && m_text[static_cast<size_t>(pane.caret)] == ' ') {
      // A blank over a blank would change nothing, so the caret just moves on, past extra blanks
      // too, and no undo step is made.
      Move(pane, RwtMove::Right, false);
      return true;
    } else {
      // The character under the caret with its marks goes.
      int next = pane.caret + 1;
      while (next < end && IsZeroWidthMark(static_cast<unsigned char>(m_text[static_cast<size_t>(next)]))) ++next;
      // No joining here, so each character typed over another is undone by itself.
      ok = ReplaceRange(pane.caret, next, text, kind, false, pane.caret, &caret);
    }
  } else {
    ok = ReplaceRange(pane.caret, pane.caret, text, kind, kind != kUndoSingle, pane.caret, &caret);
  }
  if (ok) pane.Place(caret);
  return ok;
}

// Goes through the same steps as keys in insert mode. The first refused character stops it, and
// what was typed before stays in the text.
bool CMdiRwtEdDoc::TypeText(RwtPane& pane, std::string_view text) {
  for (char c : text) {
    bool ok = c == '\n' ? KeyEnter(pane, false) : TypeChar(pane, static_cast<unsigned char>(c), false);
    if (!ok) return false;
  }
  return true;
}

bool CMdiRwtEdDoc::KeyTab(RwtPane& pane, bool overtype) {
  const int line = LineFromChar(pane.caret);
  const int start = LineStart(line);
  std::vector<int> d2f, f2d;
  std::string file;
  lineMaps(line, &file, &d2f, &f2d);
  const int f = d2f[static_cast<size_t>(pane.caret - start)];
  // Stops are counted on the file form, as in ExpandTemplateLine: at file offset 5 with a width of
  // 4, three more bytes reach the stop at 8.
  const int n = m_nTabWidth - f % m_nTabWidth;
  if (overtype) {
    // Overtype moves the caret to the stop, or to the line's end if that comes first, and leaves
    // the text alone.
    const int target = std::min(static_cast<int>(file.size()), f + n);
    pane.Place(start + f2d[static_cast<size_t>(target)]);
    return true;
  }
  int caret = pane.caret;
  if (!ReplaceRange(pane.SelStart(), pane.SelEnd(), std::string(static_cast<size_t>(n), ' '), kUndoSpace, false,
                    pane.caret, &caret))
    return false;
  pane.Place(caret);
  return true;
}

// In overtype mode without a selection Enter goes to the start of the next line. On the last line
// the caret stays, and the result is still true.
bool CMdiRwtEdDoc::KeyEnter(RwtPane& pane, bool overtype) {
  if (overtype && !pane.HasSelection()) {
    const int line = LineFromChar(pane.caret);
    if (line + 1 < LineCount()) pane.Place(LineStart(line + 1));
    return true;
  }
  int caret = pane.caret;
  if (!ReplaceRange(pane.SelStart(), pane.SelEnd(), "\n", kUndoLineEnd, false, pane.caret, &caret)) return false;
  pane.Place(caret);
  return true;
}

// joinLine brings up the next line wherever the caret stands in this one. On the last line there
// is nothing to join, and the result is false.
bool CMdiRwtEdDoc::KeyDelete(RwtPane& pane, bool joinLine) {
  int caret = pane.caret;
  if (pane.HasSelection()) {
    if (!ReplaceRange(pane.SelStart(), pane.SelEnd(), "", kUndoSingle, false, pane.caret, &caret)) return false;
    pane.Place(caret);
    return true;
  }
  const int line = LineFromChar(pane.caret);
  const int start = LineStart(line);
  const int end = start + LineLength(line);
  if (pane.caret >= end || joinLine) {
    if (line + 1 >= LineCount()) return false;
    // The two lines are expanded again as one, so marks before the join act on a blank after it:
    // "aM" and " b" become "aM  b".
    if (!ReplaceRange(end, end + 1, "", kUndoLineEnd, false, pane.caret, &caret)) return false;
    pane.Place(caret);
    return true;
  }
  // The next character of the file form with its marks.
  std::vector<int> d2f, f2d;
  std::string file;
  lineMaps(line, &file, &d2f, &f2d);
  const size_t f = static_cast<size_t>(d2f[static_cast<size_t>(pane.caret - start)]);
  // Counting in file form makes a blank and its extras one character: Delete at 2 in "aM  b" takes
  // both blanks and leaves "aMb".
  size_t g = std::min(file.size(), f + 1);
  while (g < file.size() && IsZeroWidthMark(static_cast<unsigned char>(file[g]))) ++g;
  if (!ReplaceRange(start + f2d[f], start + f2d[g], "", kUndoSingle, false, pane.caret, &caret)) return false;
  pane.Place(caret);
  return true;
}

bool CMdiRwtEdDoc::KeyBackspace(RwtPane& pane) {
  if (pane.HasSelection()) return KeyDelete(pane);
  if (pane.caret == 0) return false;
  const int line = LineFromChar(pane.caret);
  const int start = LineStart(line);
  int caret = pane.caret;
  if (pane.caret == start) {
    if (!ReplaceRange(start - 1, start, "", kUndoLineEnd, false, pane.caret, &caret)) return false;
    pane.Place(caret);
    return true;
  }
  // One byte of the file form: the last mark typed goes by itself.
  std::vector<int> d2f, f2d;
  lineMaps(line, nullptr, &d2f, &f2d);
  // In "aM  b" a caret at 4 removes the blank with its extra, a caret at 2 just the mark. Delete,
  // in contrast, takes a character together with its marks.
  const size_t f = static_cast<size_t>(d2f[static_cast<size_t>(pane.caret - start)]);
  if (f == 0) return false;
  if (!ReplaceRange(start + f2d[f - 1], start + f2d[f], "", kUndoSingle, false, pane.caret, &caret)) return false;
  pane.Place(caret);
  return true;
}

// Without a selection the caret's line is copied, with its line end if it has one. Words after the
// first keep their extra blanks, and pastedFileText takes them out.
std::string CMdiRwtEdDoc::CopyText(const RwtPane& pane) const {
  int from = pane.SelStart(), to = pane.SelEnd();
  if (from == to) {
    const int line = LineFromChar(pane.caret);
    from = LineStart(line);
    to = from + LineLength(line) + (line + 1 < LineCount() ? 1 : 0);
  }
  std::string text = m_text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  // The first word's extra blanks stay behind: the paste gives them back.
  size_t p = 0;
  int marks = 0;
  while (p < text.size() && text[p] != ' ' && text[p] != '\n' && !IsTableByte(static_cast<unsigned char>(text[p]))) {
    if (IsZeroWidthMark(static_cast<unsigned char>(text[p]))) ++marks;
    ++p;
  }
  // Marks of the word before the selection's start count too.
  int q = from;
  // Selecting from b in "aMb  c" copies "b c". The extra blank there is owed to a mark outside the
  // copy, so the paste could not know that it has to go.
  while (q > 0) {
    const unsigned char c = static_cast<unsigned char>(m_text[static_cast<size_t>(q - 1)]);
    if (c == ' ' || c == '\n' || IsTableByte(c)) break;
    if (IsZeroWidthMark(c)) ++marks;
    --q;
  }
  if (marks > 0 && p < text.size() && text[p] == ' ') {
    // Word, blank, extras: the extras follow the blank.
    size_t n = 0;
    while (n < static_cast<size_t>(marks) && p + 1 + n < text.size() && text[p + 1 + n] == ' ') ++n;
    text.erase(p + 1, n);
  }
  return text;
}

// Without a selection nothing is cut, although CopyText would give the line.
bool CMdiRwtEdDoc::Cut(RwtPane& pane, std::string* copied) {
  if (!pane.HasSelection()) return false;
  if (copied) *copied = CopyText(pane);
  return KeyDelete(pane);
}

namespace {

// Clipboard text in the editor's terms: line ends as '\n', tabs as blanks,
// the extra blanks of every word but the first back in file form.
std::string pastedFileText(std::string_view text, int tabWidth) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // CR LF loses its CR, and a CR alone becomes a line end.
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      clean += '\n';
      continue;
    }
    clean += text[i];
  }
  std::string out;
  size_t o = 0;
  bool firstLine = true;
  while (true) {
    size_t end = clean.find('\n', o);
    const bool last = end == std::string::npos;
    if (last) end = clean.size();
    // Each line is expanded from its own start, so tabs do not depend on the column of the caret.
    std::string line = clean.substr(o, end - o);
    // Tabs as the file would show them.
    if (line.find('\t') != std::string::npos) line = ExpandTemplateLine(CollapseTemplateLine(line), tabWidth);
    if (firstLine) {
      // The copy left out the first word's extras; put them back.
      size_t p = 0;
      int marks = 0;
      while (p < line.size() && line[p] != ' ' && !IsTableByte(static_cast<unsigned char>(line[p]))) {
        if (IsZeroWidthMark(static_cast<unsigned char>(line[p]))) ++marks;
        ++p;
      }
      // Evens out the collapse below, which drops one blank for each mark: "aM b" becomes "aM  b"
      // here and comes out as "aM b" again.
      if (marks > 0 && p < line.size() && line[p] == ' ') line.insert(p + 1, static_cast<size_t>(marks), ' ');
      firstLine = false;
    }
    out += CollapseTemplateLine(line);
    if (last) break;
    out += '\n';
    o = end + 1;
  }
  return out;
}

}  // namespace

// An empty text is refused, so it does not wipe out the selection. The paste and the removal of
// the selection are one undo step.
bool CMdiRwtEdDoc::Paste(RwtPane& pane, std::string_view text) {
  if (text.empty()) return false;
  int caret = pane.caret;
  if (!ReplaceRange(pane.SelStart(), pane.SelEnd(), pastedFileText(text, m_nTabWidth), kUndoSingle, false, pane.caret,
                    &caret))
    return false;
  pane.Place(caret);
  return true;
}

// A drop strictly inside the selection is refused; one at either edge is let through. The dropped
// text ends up selected.
bool CMdiRwtEdDoc::DropText(RwtPane& pane, int at, bool copy) {
  if (!pane.HasSelection()) return false;
  const int from = pane.SelStart(), to = pane.SelEnd();
  if (at > from && at < to) return false;
  const std::string text = pastedFileText(CopyText(pane), m_nTabWidth);
  at = AdjustCaret(at, 0);
  int caret = at;
  if (copy) {
    if (!ReplaceRange(at, at, text, kUndoSingle, false, pane.caret, &caret)) return false;
    pane.anchor = at;
    pane.caret = caret;
    return true;
  }
  // Moved: the text goes first, then lands where the drop point went.
  const int before = TextLength();
  if (!ReplaceRange(from, to, "", kUndoSingle, false, pane.caret, &caret)) return false;
  // Moves the drop point by what really went: removing marks can take extra blanks along, so this
  // may be more than to - from.
  if (at >= to) at -= before - TextLength();
  at = AdjustCaret(at, 0);
  // Joined to the removal, so that one Undo takes back the whole move.
  if (!ReplaceRange(at, at, text, kUndoSingle, true, pane.caret, &caret)) {
    // The removal is taken back with a pane of its own, so the caller's selection stays as it was.
    // Dropping the redo step keeps Redo from repeating half a move.
    RwtPane scratch;
    Undo(scratch);
    m_undo.DropNewestRedo();
    return false;
  }
  pane.anchor = at;
  pane.caret = caret;
  return true;
}

// ---------------------------------------------------------------------------

bool CMdiRwtEdDoc::Undo(RwtPane& pane) {
  // The records hold display bytes, so they go back without expansion or length tests. They are
  // taken last to first, as each position fits the text as it was when that record was made.
  RwtUndoStep* step = m_undo.TopUndo();
  if (!step) return false;
  for (auto it = step->records.rbegin(); it != step->records.rend(); ++it) {
    if (it->type == 1) rawReplace(it->position, it->length, "");
    else rawReplace(it->position, 0, it->text);
  }
  pane.Place(std::min(step->caretBefore, TextLength()));
  m_undo.MoveUndoToRedo();
  const RwtUndoStep* top = m_undo.TopUndo();
  m_nLastEditKind = top ? top->kind : -1;
  m_nLastEditEnd = top ? top->caretAfter : -1;
  // Keeps the next edit from joining the step now on top, which was finished earlier.
  m_bAfterUndo = true;
  // Undoing back to the saved text still counts as modified.
  m_bModified = true;
  return true;
}

bool CMdiRwtEdDoc::Redo(RwtPane& pane) {
  // The mirror of Undo: the records run in the order they were made, and the caret goes to where
  // the step had left it.
  RwtUndoStep* step = m_undo.TopRedo();
  if (!step) return false;
  for (const RwtUndoRecord& r : step->records) {
    if (r.type == 1) rawReplace(r.position, 0, r.text);
    else rawReplace(r.position, r.length, "");
  }
  pane.Place(std::min(step->caretAfter, TextLength()));
  m_undo.MoveRedoToUndo();
  const RwtUndoStep* top = m_undo.TopUndo();
  m_nLastEditKind = top ? top->kind : -1;
  m_nLastEditEnd = top ? top->caretAfter : -1;
  m_bAfterUndo = true;
  m_bModified = true;
  return true;
}

// ---------------------------------------------------------------------------

bool CMdiRwtEdDoc::FindInText(RwtPane& pane, const std::string& word, int start, int end, int flags) const {
  // Searches the display text, extra blanks included, without regard to ASCII case. The pane
  // changes on a hit alone, with the caret on the side the search is heading for. end matters to
  // the downward search, where 0 means the end of the text.
  if (word.empty()) return false;
  const int n = static_cast<int>(word.size());
  // Does not test the range; the loops below keep p + n within the text.
  auto matchAt = [&](int p) {
    for (int k = 0; k < n; ++k)
      if (lowerByte(static_cast<unsigned char>(m_text[static_cast<size_t>(p + k)])) !=
          lowerByte(static_cast<unsigned char>(word[static_cast<size_t>(k)])))
        return false;
    return true;
  };
  if (flags & kFindDown) {
    const int limit = end > 0 ? std::min(end, TextLength()) : TextLength();
    for (int p = std::max(0, start); p + n <= limit; ++p)
      if (matchAt(p)) {
        pane.anchor = p;
        pane.caret = p + n;
        return true;
      }
  } else {
    // An upward match must end at or before start: from 10 with a word of 3 bytes, the first place
    // tried is 7.
    for (int p = std::min(start - n, TextLength() - n); p >= 0; --p)
      if (matchAt(p)) {
        pane.anchor = p + n;
        pane.caret = p;
        return true;
      }
  }
  return false;
}

bool CMdiRwtEdDoc::FindText(RwtPane& pane, const std::string& word, int start, int flags, bool* wrapped) const {
  if (wrapped) *wrapped = false;
  SearchHistory().Add(word);
  if (FindInText(pane, word, start, 0, flags)) return true;
  if (!(flags & kFindWrap)) return false;
  // The second search covers the whole text again from the other end, so a match lying across
  // start is found too.
  const bool found = (flags & kFindDown) ? FindInText(pane, word, 0, 0, flags) : FindInText(pane, word, TextLength(), 0, flags);
  if (found && wrapped) *wrapped = true;
  return found;
}

// Replaces the selection if it is findText, then looks for the next match. Returns 1 when one was
// found, 0 when there is none, and -1 when the replacement was refused, whether or not another
// match follows. A first call without a selection therefore just finds.
int CMdiRwtEdDoc::ReplaceOnce(RwtPane& pane, const std::string& findText, const std::string& replacement, int flags,
                              bool* replaced) {
  if (replaced) *replaced = false;
  ReplaceHistory().Add(replacement);
  int result = 1;
  if (pane.HasSelection() &&
      m_text.compare(static_cast<size_t>(pane.SelStart()), static_cast<size_t>(pane.SelEnd() - pane.SelStart()),
                     findText) == 0) {
    int caret = pane.caret;
    if (ReplaceRange(pane.SelStart(), pane.SelEnd(), replacement, kUndoReplace, false, pane.caret, &caret)) {
      pane.Place(caret);
      if (replaced) *replaced = true;
    } else {
      result = -1;
    }
  }
  const int from = (flags & kFindDown) ? pane.SelEnd() : pane.SelStart();
  if (!FindText(pane, findText, from, flags, nullptr)) return result == -1 ? -1 : 0;
  return result;
}

// Returns how many replacements were made. They form one undo step, and the unchanged caretBefore
// lets Undo bring the caret back to where it stood at the start.
int CMdiRwtEdDoc::ReplaceAll(RwtPane& pane, const std::string& findText, const std::string& replacement,
                             bool selectionOnly) {
  SearchHistory().Add(findText);
  ReplaceHistory().Add(replacement);
  m_strSearchWord = findText;
  int start = selectionOnly ? pane.SelStart() : 0;
  int end = selectionOnly ? pane.SelEnd() : TextLength();
  if (findText.empty() || static_cast<int>(findText.size()) > end - start) return 0;
  int count = 0;
  const int caretBefore = pane.caret;
  RwtPane probe;
  while (FindInText(probe, findText, start, end, kFindDown)) {
    const int before = TextLength();
    int caret = probe.SelEnd();
    if (!ReplaceRange(probe.SelStart(), probe.SelEnd(), replacement, kUndoReplace, count > 0, caretBefore, &caret))
      break;  // too long: this one is not made, the earlier ones stay
    ++count;
    // The end moves with the text. Replacing "ab" by "abab" in "ab ab" takes end from 5 to 7 and
    // start to 4; the second match at 5 takes both to 9, and the count is 2.
    end += TextLength() - before;
    // Go on after the inserted text, so a replacement holding the word
    // cannot be found again.
    start = caret;
    pane.Place(caret);
  }
  return count;
}

// ---------------------------------------------------------------------------

void CWordHistory::Add(const std::string& word) {
  // The newest word comes first. A word already listed moves to the front instead of appearing
  // twice, and beyond 15 words the oldest is dropped.
  if (word.empty()) return;
  m_words.erase(std::remove(m_words.begin(), m_words.end(), word), m_words.end());
  m_words.insert(m_words.begin(), word);
  if (m_words.size() > 15) m_words.pop_back();
}

CWordHistory& SearchHistory() {
  // Made on first use and shared by the documents of the program, so a word searched in one is
  // offered in the others.
  static CWordHistory history;
  return history;
}

CWordHistory& ReplaceHistory() {
  static CWordHistory history;
  return history;
}
