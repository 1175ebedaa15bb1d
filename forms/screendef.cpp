// Reading screen definitions into field and grid-column descriptors (see
// screendef.h).
#include "forms/screendef.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/messages.h"
#include "base/textutil.h"
#include "engine/file4.h"

namespace {

constexpr int kMsgCannotOpenScreen = 313;

// The cast matters: as a signed char, a byte above 127 would be negative and pass for a blank.
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// Returns a view into the caller's text, which must outlive the result.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && IsBlankByte(s.back())) s.pop_back();
  return s;
}

// Changes a to z only, so bytes above 127 stay as they are under any locale.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// An empty text gives 0, which equals neither 'Y' nor 'N', so an empty value falls to the default
// of the key that asks.
char UpperFirst(std::string_view s) {
  if (s.empty()) return 0;
  char c = s.front();
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "NONE" by its first four characters, any case.
bool IsNone(std::string_view s) { return s.size() >= 4 && xb::equalsNoCase(s.substr(0, 4), "NONE"); }

// A text without leading digits gives 0 and anything after the digits is ignored. The copy
// supplies the terminating null that a view lacks.
int ToInt(std::string_view s) {
  std::string text(s);
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// A dot counts only after the last separator: "DIR.1/MAIN" has no extension.
bool HasExtension(std::string_view name) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// "%d.%d" at the start of a picture into width and decimals, each only when
// it was read.
void ScanWidthDecimals(const std::string& picture, int* width, int* decimals) {
  int w = 0;
  int d = 0;
  // sscanf returns how many numbers it read: "12" sets the width and leaves the decimals as they
  // were.
  int n = std::sscanf(picture.c_str(), "%d.%d", &w, &d);
  if (n >= 1) *width = w;
  if (n >= 2) *decimals = d;
}

// "999.99" gives 3 integer places and 2 decimals; "12.2" is read as numbers.
void ReadNumericPicture(const std::string& picture, int* width, int* decimals) {
  // Only nines and points make a picture of places: "999" gives 3 and 0, while "12.2" contains
  // other digits and goes to the number scan.
  if (picture.find_first_not_of("9.") == std::string::npos) {
    size_t dot = picture.find('.');
    *width = static_cast<int>(dot == std::string::npos ? picture.size() : dot);
    *decimals = dot == std::string::npos ? 0 : static_cast<int>(picture.size() - dot - 1);
  } else {
    ScanWidthDecimals(picture, width, decimals);
  }
}

// Tokens of a comma-separated line, read by the shared field scanner.
class TokenReader {
 public:
  // Keeps a pointer into text, not a copy: the string must live, unchanged, as long as the reader.
  explicit TokenReader(const std::string& text) : cursor_(text.c_str()) {}
  // false (and an empty token) at the end of the text.
  bool Next(std::string* token) {
    char buffer[kTokenMax + 1];
    int got = ReadToken(buffer, &cursor_);
    *token = buffer;
    return got != 0;
  }
  // The end of the line looks like an empty token here. Trailing items may therefore be left out
  // of a line and come out as empty text or 0.
  std::string Next() {
    std::string token;
    Next(&token);
    return token;
  }

 private:
  const char* cursor_;
};

// A line starting with ':' ends the whole definition, whereas '[' ends just the section before it.
bool EndsDefinition(const std::string& text) { return !text.empty() && text.front() == ':'; }
bool EndsSection(const std::string& text) { return !text.empty() && (text.front() == '[' || text.front() == ':'); }

}  // namespace

// The whole word must match, in any case. An empty or unknown word makes a plain edit field,
// without a warning.
int GetControlType(std::string_view word) {
  static constexpr std::pair<std::string_view, int> kKinds[] = {
      {"EditBt", kFieldEditButton}, {"EditBt2", kFieldEditButton2}, {"ComboBox", kFieldComboBox},
      {"CheckBox", kFieldCheckBox}, {"Radio", kFieldRadio},         {"Static", kFieldStatic},
      {"Grid", kFieldGrid},
  };
  for (const auto& [name, kind] : kKinds)
    if (xb::equalsNoCase(word, name)) return kind;
  return kFieldEdit;
}

// "[Field] text" gives "Field"; without a closing bracket the rest of the line is the name. A line
// that is no heading gives an empty view.
std::string_view SectionName(std::string_view line) {
  if (line.empty() || line.front() != '[') return {};
  line.remove_prefix(1);
  return line.substr(0, line.find(']'));
}

// Compares the names itself by walking the table's tags, so an unknown name simply ends the loop
// with null.
TAG4* FindTableTag(DATA4* table, std::string_view name) {
  if (table == nullptr || name.empty()) return nullptr;
  for (TAG4* tag = d4tagNext(table, nullptr); tag != nullptr; tag = d4tagNext(table, tag))
    if (xb::equalsNoCase(t4alias(tag), name)) return tag;
  return nullptr;
}

FIELD4* LookUpTableField(DATA4* table, std::string_view name) {
  if (table == nullptr || name.empty()) return nullptr;
  CODE4* cb = table->codeBase;
  // The state before the search is kept so that only an error raised by this search is taken back;
  // one already pending stays.
  int before = error4code(cb);
  std::string text(name);
  FIELD4* f = GetAliasField(table, text.c_str());
  // The engine keeps an unknown name as a pending error, which would stop
  // every later call on the form's tables.
  if (f == nullptr && before >= 0 && error4code(cb) < 0) error4set(cb, before);
  return f;
}

// ---------------------------------------------------------------------------
// ScreenFile

bool ScreenFile::Read(const std::string& path, std::vector<std::string>* warnings) {
  // Opened in binary, so a carriage return at the line end arrives here and is removed by hand.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  size_t slash = path.find_last_of("/\\");
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  lines_.clear();
  // The positions belong to the lines just cleared; -1 stands for a section not found yet.
  tabLine = textLine = comboLine = -1;
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Skipped lines are counted too, so a warning gives the line number an editor shows.
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.size() > static_cast<size_t>(kScreenLineMax)) {
      // Read in 512-character slices, such a line would turn into lines
      // nobody wrote.
      if (warnings) warnings->push_back(name_ + ":" + std::to_string(number) + ": line longer than " +
                                        std::to_string(kScreenLineMax) + " characters skipped");
      continue;
    }
    std::string_view text = Trim(raw);
    // Kept lines are trimmed and not empty, which lets the section reader look at their first
    // character without a test.
    if (text.empty() || text.front() == '*') continue;
    lines_.push_back({number, std::string(text)});
  }
  return true;
}

// Gives the index of the line after the heading, ready as a loop start. For a heading on the last
// line that equals the number of lines, so callers must test the bound before reading.
int ScreenFile::FindSection(std::string_view section) const {
  if (section.empty()) return -1;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view name = SectionName(lines_[i].text);
    if (!name.empty() && xb::equalsNoCase(name, section)) return static_cast<int>(i + 1);
  }
  return -1;
}

// Takes an index into the kept lines, not a line number; an index past them gives "end".
std::string ScreenFile::Where(size_t index) const {
  return name_ + ":" + (index < lines_.size() ? std::to_string(lines_[index].number) : std::string("end"));
}

// ---------------------------------------------------------------------------
// Loading

FormScreen::~FormScreen() = default;

void FormScreen::Warn(const ScreenFile& file, size_t index, const std::string& what) {
  warnings.push_back(file.Where(index) + ": " + what);
}

// Null means the user has already seen the error box, so callers just return. Warnings about long
// lines join those of the screen.
std::unique_ptr<ScreenFile> FormScreen::OpenScreenFile(const std::string& name) {
  std::string path = MakeLanguagePath(name.c_str());
  auto file = std::make_unique<ScreenFile>();
  if (!file->Read(path, &warnings)) {
    ShowErrorBox(kMsgCannotOpenScreen, path.c_str());
    return nullptr;
  }
  return file;
}

void FormScreen::PushScreenFile(std::unique_ptr<ScreenFile> file) {
  if (file) files_.push_back(std::move(file));
}

// The stack owns its files: popping one destroys it, with any reference to its lines.
void FormScreen::PopScreenFile() {
  if (!files_.empty()) files_.pop_back();
}

// Returns the number of fields, or -1 when the file cannot be opened. The earlier fields, columns
// and files are gone even then, but screenName and callbacks still hold their former values.
int FormScreen::LoadScreenFile(const std::string& name, const CallbackEntry* table) {
  listHolder.reset();
  fields.clear();
  columns.clear();
  files_.clear();
  // "ISREMARK" becomes "ISREMARK.SCN"; a name with any extension is taken as it is.
  std::string fileName = HasExtension(name) ? name : name + ".SCN";
  auto file = OpenScreenFile(fileName);
  if (!file) return -1;
  // The screen is known by its name alone, however the caller wrote it.
  screenName = name;
  if (screenName.size() > 4 && xb::equalsNoCase(std::string_view(screenName).substr(screenName.size() - 4), ".SCN"))
    screenName.resize(screenName.size() - 4);
  callbacks = table;
  // Set before the sections are read, because a ConfirmToSave key in [General] may switch it off.
  confirmToSave = 1;
  PushScreenFile(std::move(file));
  return ReadScreenSections(*CurrentScreenFile());
}

// Goes through the file once: [General] and [Field] lines take effect at once, while tab, text,
// combo and grid sections are left for their own readers. The result counts all fields of the
// form, including those of files read before.
int FormScreen::ReadScreenSections(ScreenFile& file) {
  enum class Section { kNone, kGeneral, kField, kNoted, kOther };
  Section section = Section::kNone;
  // Fields from here on come from this file; a grid section is matched against these alone.
  size_t first_field = fields.size();
  // Judged after the loop, since the Grid field that names a section may stand below it.
  std::vector<size_t> other_sections;
  const auto& lines = file.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    if (EndsDefinition(text)) break;
    if (text.front() == '[') {
      std::string_view name = SectionName(text);
      if (xb::equalsNoCase(name, "General")) {
        section = Section::kGeneral;
      } else if (xb::equalsNoCase(name, "Field")) {
        section = Section::kField;
      } else if (xb::equalsNoCase(name, "Tab")) {
        section = Section::kNoted;
        // Holds the index of the first line after the heading. A second section of the same name
        // does not replace it.
        if (file.tabLine < 0) file.tabLine = static_cast<int>(i + 1);
      } else if (xb::equalsNoCase(name, "Text")) {
        section = Section::kNoted;
        if (file.textLine < 0) file.textLine = static_cast<int>(i + 1);
      } else if (xb::equalsNoCase(name, "ComboBox")) {
        section = Section::kNoted;  // found when the first combo box needs it
      } else {
        section = Section::kOther;
        other_sections.push_back(i);
      }
      continue;
    }
    switch (section) {
      case Section::kGeneral:
        ReadGeneralKey(file, i);
        break;
      case Section::kField:
        ParseFieldLine(file, i, false);
        break;
      case Section::kNone:
        Warn(file, i, "line outside a section skipped");
        break;
      default:
        break;  // read later by their own readers
    }
  }
  // Sections other than the known ones are grids' when a Grid field of this
  // file names them.
  for (size_t i : other_sections) {
    std::string_view name = SectionName(lines[i].text);
    bool grid = std::any_of(fields.begin() + static_cast<std::ptrdiff_t>(first_field), fields.end(),
                            [&](const auto& f) { return f->kind == kFieldGrid && xb::equalsNoCase(f->gridSection, name); });
    if (!grid) Warn(file, i, "unknown section [" + std::string(name) + "] skipped");
  }
  return static_cast<int>(fields.size());
}

// Keys act in the order of the lines. File must stand above Tag, because the tag is searched in
// the current table, and above the [Field] lines that rely on that table.
void FormScreen::ReadGeneralKey(ScreenFile& file, size_t index) {
  const std::string& line = file.lines()[index].text;
  size_t eq = line.find('=');
  // Without '=' eq is npos, and the whole line becomes the key named in the warning below.
  std::string_view key = Trim(std::string_view(line).substr(0, eq));
  std::string value;
  if (eq != std::string::npos) {
    // The value may stand in double quotes: it runs to the next one.
    std::string_view rest = Trim(std::string_view(line).substr(eq + 1));
    if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
    // For "Stock" in quotes the opening quote is gone already and the text ends before the next
    // one; without quotes it runs to the end of the line.
    value = std::string(Trim(rest.substr(0, rest.find('"'))));
  }
  if (eq == std::string::npos) {
    Warn(file, index, "unknown key " + std::string(key) + " skipped");
  } else if (xb::equalsNoCase(key, "Title")) {
    title = value;
  } else if (xb::equalsNoCase(key, "File")) {
    // The table must already be open under this alias. If it is not, the former table stays
    // current and later keys and fields use it.
    DATA4* table = db != nullptr ? code4data(&db->cb4, value.c_str()) : nullptr;
    if (table != nullptr)
      currentTable = table;
    else
      Warn(file, index, "no open table " + value);
  } else if (xb::equalsNoCase(key, "Tag")) {
    TAG4* tag = FindTableTag(currentTable, value);
    if (tag != nullptr) {
      currentTag = tag;
      // The tag is selected in the engine as well, so the table's order follows currentTag.
      d4tagSelect(currentTable, tag);
    } else {
      Warn(file, index, "no tag " + value);
    }
  } else if (xb::equalsNoCase(key, "List")) {
    TokenReader tokens(value);
    listLookup = TrimRight(tokens.Next());
    listField = TrimRight(tokens.Next());
  } else if (xb::equalsNoCase(key, "TabResize")) {
    TokenReader tokens(value);
    // Numbers missing from the line are set to 0; no earlier value survives.
    for (int& v : tabResize) v = ToInt(tokens.Next());
  } else if (xb::equalsNoCase(key, "Add")) {
    // The key can only take the permission away: any value other than NONE leaves addAllowed as it
    // was, so a page's file cannot give back what the main screen refused.
    if (IsNone(value)) addAllowed = 0;
  } else if (xb::equalsNoCase(key, "Edit")) {
    if (IsNone(value)) editAllowed = 0;
  } else if (xb::equalsNoCase(key, "Delete")) {
    if (IsNone(value)) deleteAllowed = 0;
  } else if (xb::equalsNoCase(key, "ContinueAddRecord")) {
    continueAdding = UpperFirst(value) == 'Y' ? 1 : 0;
  } else if (xb::equalsNoCase(key, "HelpFile")) {
    SetHelpFile(value);
  } else if (xb::equalsNoCase(key, "ConfirmToSave")) {
    confirmToSave = UpperFirst(value) == 'Y' ? 1 : 0;
  } else {
    Warn(file, index, "unknown key " + std::string(key) + " skipped");
  }
}

// An unknown callback costs a warning, not the line: the field is kept without that function.
ScreenCallback FormScreen::ResolveNamed(ScreenFile& file, size_t index, const std::string& text) {
  ScreenCallback f = ResolveCallback(text);
  if (f == nullptr) Warn(file, index, "no callback " + std::string(CallbackName(text)));
  return f;
}

// Reads a picture by its form: empty, a callback with '(', a number, the link mark "0-0", or plain
// text. ok becomes false only for an unknown callback, and the caller then drops the line.
void FormScreen::ApplyPicture(ScreenFile& file, size_t index, FieldDesc& desc, const std::string& picture, bool* ok) {
  *ok = true;
  if (picture.empty()) return;  // the table field's width and decimals
  const bool numeric = desc.type == 'N' || desc.type == 'B';
  if (picture.find('(') != std::string::npos) {
    ScreenCallback f = ResolveCallback(picture);
    if (f == nullptr) {
      // Without its picture the field would show and take the wrong digits.
      Warn(file, index, "no picture callback " + std::string(CallbackName(picture)) + ", line skipped");
      *ok = false;
      return;
    }
    // The callback writes its answer through call.text. For a numeric field the answer is the
    // decimals, so "2" sets two places; for other types it is the picture itself.
    std::string result;
    CallbackCall call;
    call.text = &result;
    call.field = desc.field;
    call.form = this;
    call.desc = &desc;
    f(call);
    if (numeric)
      desc.decimals = ToInt(result);
    else
      desc.picture = result;
    return;
  }
  if (desc.type == 'N') {
    desc.picture = picture;
    ReadNumericPicture(picture, &desc.width, &desc.decimals);
    return;
  }
  // The link mark is not stored as a picture, so a display length left at 0 comes from the field's
  // width.
  if (picture.compare(0, 3, "0-0") == 0) {
    desc.link = 1;
    return;
  }
  desc.picture = picture;
  // A double takes its places from its picture as a stored number does: a
  // run of nines read as a number would overflow and show "****".
  if (desc.type == 'B') ReadNumericPicture(picture, &desc.width, &desc.decimals);
}

// With a current table, the name is looked up from there. Without one, the alias before "->" picks
// the table, and a name without an alias finds nothing.
FIELD4* FormScreen::LookUpField(std::string_view name) const {
  DATA4* base = currentTable;
  size_t arrow = name.find("->");
  if (base == nullptr && arrow != std::string_view::npos && db != nullptr)
    base = code4data(&db->cb4, std::string(name.substr(0, arrow)).c_str());
  return LookUpTableField(base, name);
}

// Gives a descriptor filled from the table field but not yet in a list and without a control id.
// The caller completes it, and a line refused later simply lets it go.
std::unique_ptr<FieldDesc> FormScreen::NewDescriptor(ScreenFile& file, size_t index, const std::string& name) {
  FIELD4* field = LookUpField(name);
  if (field == nullptr) {
    Warn(file, index, "no field " + name + ", line skipped");
    return nullptr;
  }
  auto desc = std::make_unique<FieldDesc>();
  desc->page = currentPage;
  desc->field = field;
  desc->type = static_cast<char>(f4type(field));
  // These are the stored sizes; a picture read later may replace them.
  desc->width = f4len(field);
  desc->decimals = f4decimals(field);
  // A double shows the decimals its field keeps, or the satang of an
  // amount when it keeps none (the report work columns); a picture, read
  // later, gives its own.
  if (desc->type == 'B' && desc->decimals <= 0) desc->decimals = 2;
  return desc;
}

// Reads the items strictly by position, so an unused one must still keep its comma. Null means
// that the field or its picture callback is unknown and nothing was added. With column set, the
// last items are two captions instead of link and anchors, and the result goes to columns.
FieldDesc* FormScreen::ParseFieldLine(ScreenFile& file, size_t index, bool column, CGridCtrl* grid) {
  TokenReader tokens(file.lines()[index].text);
  // Stored in upper case. FindField compares exactly, so callers must search in upper case too.
  std::string name = Upper(TrimRight(tokens.Next()));
  std::unique_ptr<FieldDesc> desc = NewDescriptor(file, index, name);
  if (!desc) return nullptr;
  desc->name = name;

  desc->kind = GetControlType(Trim(tokens.Next()));
  std::string extra = TrimRight(tokens.Next());
  // Both states start with the value from the screen line.
  desc->editState = desc->screenEditState = ToInt(tokens.Next());
  desc->displayLength = ToInt(tokens.Next());
  // The third item means something else for each kind: the characters of a check box, the callback
  // of an edit button, or the section name of a grid.
  switch (desc->kind) {
    case kFieldCheckBox:
      desc->checkChars = extra;
      break;
    case kFieldEditButton:
    case kFieldEditButton2:
      desc->selectListText = extra;
      if (!extra.empty()) desc->selectList = ResolveNamed(file, index, extra);
      break;
    case kFieldGrid:
      desc->gridSection = extra;
      break;
    default:
      break;
  }
  // A '!' at the end of the third item turns the automatic advance off; an empty item leaves it
  // on.
  desc->autoAdvance = extra.empty() || extra.back() != '!' ? 1 : 0;

  struct Named {
    std::string* args;
    ScreenCallback* function;
  };
  // The order of these three pairs is the order of the items in the line: display, validation,
  // entry check.
  for (Named named : {Named{&desc->displayArgs, &desc->display}, Named{&desc->validArgs, &desc->validate},
                      Named{&desc->entryArgs, &desc->entryCheck}}) {
    std::string text = TrimRight(tokens.Next());
    // An empty item has still been read, so the next callback is taken from its own place.
    if (text.empty()) continue;
    *named.args = ExtractCallbackArgs(text);
    *named.function = ResolveNamed(file, index, text);
  }

  std::string picture = tokens.Next();
  desc->prompt = tokens.Next();
  desc->help = tokens.Next();
  bool ok = true;
  // Comes after the callbacks, prompt and help are set, so a picture callback finds them in the
  // descriptor; the control id is still to come.
  ApplyPicture(file, index, *desc, picture, &ok);
  if (!ok) return nullptr;

  if (!column) {
    std::string link = tokens.Next();
    int preset = 0;
    int size = 0;
    // One item holds both numbers: "5,20" gives preset 5 and size 20, while "5" leaves the size at
    // its default.
    int n = std::sscanf(link.c_str(), "%d,%d", &preset, &size);
    if (n >= 1) desc->linkPreset = preset;
    if (n >= 2) desc->linkSize = size;
    desc->anchor = ToInt(tokens.Next());
    for (int& v : desc->anchors) v = ToInt(tokens.Next());
  } else {
    desc->grid = grid;
    desc->caption1 = tokens.Next();
    desc->caption2 = tokens.Next();
  }
  // Lists are read with their line, so a control finds them in the
  // descriptor and never reads the file again.
  if (desc->kind == kFieldComboBox) ReadComboValues(file, *desc);
  // A length of 0 asks for a default. Picture "999.99" gives 6, the characters shown, although its
  // width was read as 3; without a picture the width is used.
  if (desc->displayLength == 0)
    desc->displayLength = desc->picture.empty() ? desc->width : static_cast<int>(desc->picture.size());

  // Numbered only now, so a refused line uses up no id. Fields and columns share the counter and
  // cannot get the same one.
  desc->controlId = nextControlId++;
  auto& list = column ? columns : fields;
  list.push_back(std::move(desc));
  // The list holds pointers, so this address stays valid when the list grows, until the descriptor
  // is removed.
  return list.back().get();
}

// Packs the stored values into one string, each padded to the field's width, with the shown texts
// beside it. With width 2, "A" and "B" take four characters, and entry n starts at n times 2.
// Returns the number of entries, 0 when no line names the field.
int FormScreen::ReadComboValues(ScreenFile& file, FieldDesc& desc) {
  desc.comboValues.clear();
  desc.comboTexts.clear();
  // Searched when the first combo box needs it, then remembered for the others of this file.
  if (file.comboLine < 0) file.comboLine = file.FindSection("ComboBox");
  if (file.comboLine < 0) return 0;
  const auto& lines = file.lines();
  for (size_t i = static_cast<size_t>(file.comboLine); i < lines.size(); ++i) {
    if (EndsSection(lines[i].text)) break;
    TokenReader tokens(lines[i].text);
    if (!xb::equalsNoCase(TrimRight(tokens.Next()), desc.name)) continue;
    // An upper limit: a line that ends early gives fewer entries.
    int count = ToInt(tokens.Next());
    int items = 0;
    size_t at = i;
    while (items < count) {
      std::string value;
      if (!tokens.Next(&value)) break;
      // A ';' in place of a value continues the list. The next line starts directly with a value,
      // without the field name and count.
      if (TrimRight(value) == ";") {
        // The list goes on in the next line.
        if (++at >= lines.size() || EndsSection(lines[at].text)) break;
        tokens = TokenReader(lines[at].text);
        if (!tokens.Next(&value)) break;
      }
      // A numeric picture such as "-5" reads as a negative width: no characters.
      desc.comboValues += PadText(value, static_cast<size_t>(std::max(desc.width, 0)));
      // Value and text are added together, so the n-th text belongs to the n-th value. A missing
      // text is stored empty.
      desc.comboTexts.push_back(tokens.Next());
      ++items;
    }
    return items;
  }
  return 0;
}

// Reads from the file on top of the stack. While a page's file is pushed, the tabs are that
// file's, not the main screen's.
std::vector<TabLine> FormScreen::ReadTabSection() const {
  std::vector<TabLine> tabs;
  const ScreenFile* file = CurrentScreenFile();
  if (file == nullptr || file->tabLine < 0) return tabs;
  const auto& lines = file->lines();
  for (size_t i = static_cast<size_t>(file->tabLine); i < lines.size() && !EndsSection(lines[i].text); ++i) {
    TokenReader tokens(lines[i].text);
    TabLine tab;
    tab.templateName = TrimRight(tokens.Next());
    tab.caption = tokens.Next();
    tab.screenFile = TrimRight(tokens.Next());
    tabs.push_back(std::move(tab));
  }
  return tabs;
}

// Finds the line whose first number is labelId. On false, line is left untouched and the caller's
// values stay.
bool FormScreen::ReadTextSection(int labelId, TextLine* line) const {
  const ScreenFile* file = CurrentScreenFile();
  if (file == nullptr || file->textLine < 0) return false;
  const auto& lines = file->lines();
  for (size_t i = static_cast<size_t>(file->textLine); i < lines.size() && !EndsSection(lines[i].text); ++i) {
    TokenReader tokens(lines[i].text);
    if (ToInt(tokens.Next()) != labelId) continue;
    line->id = labelId;
    for (int& v : line->anchors) v = ToInt(tokens.Next());
    line->linkPreset = ToInt(tokens.Next());
    line->linkSize = ToInt(tokens.Next());
    return true;
  }
  return false;
}

// Reads a page's fields on top of those already loaded, under the next page number. Each call
// needs its EndPageScreen before the next, since there is one place to keep table and tag. On -1
// the page number has still moved on.
int FormScreen::BeginPageScreen(const std::string& fileName) {
  pageTable_ = currentTable;
  pageTag_ = currentTag;
  ++currentPage;
  auto file = OpenScreenFile(fileName);
  // Remembered so that EndPageScreen, called after a failed open, does not remove the file below.
  pagePushed_ = file != nullptr;
  if (!file) return -1;
  PushScreenFile(std::move(file));
  return ReadScreenSections(*CurrentScreenFile());
}

void FormScreen::EndPageScreen() {
  if (pagePushed_) PopScreenFile();
  pagePushed_ = false;
  // The page's File and Tag keys may have changed both. Setting them back lets the next page start
  // from the main screen's table and order.
  if (currentTable != pageTable_ || currentTag != pageTag_) {
    currentTable = pageTable_;
    currentTag = pageTag_;
    if (currentTable != nullptr) d4tagSelect(currentTable, currentTag);
  }
}

// Reads the section named by a Grid field into the first entry of its lookup. Null means no screen
// file or no such section; in the second case a warning is added.
LookupDesc* FormScreen::ReadGridSection(FieldDesc& gridField, int gridHeight, const char* lowKey, CGridCtrl* grid) {
  ScreenFile* file = CurrentScreenFile();
  if (file == nullptr) return nullptr;
  int start = file->FindSection(gridField.gridSection);
  if (start < 0) {
    warnings.push_back(file->name() + ": no grid section [" + gridField.gridSection + "] for " + gridField.name);
    return nullptr;
  }
  // Reading a section moves the current table and page. Both are put back afterwards, or fields
  // read later would be searched in the grid's table.
  DATA4* kept_table = currentTable;
  int kept_page = currentPage;
  int kept_combo = file->comboLine;
  // A holder from an earlier reading is used again; its first entry is filled anew.
  if (!gridField.lookup) gridField.lookup = std::make_unique<LookupHolder>();
  LookupSlot& slot = gridField.lookup->entries[0];
  ReadLookupSection(*file, start, slot, gridField, gridHeight, false, grid);
  currentPage = kept_page;
  file->comboLine = kept_combo;
  if (gridMode) {
    // A low key given by the caller replaces the prefixes of all keys, including those worked out
    // from the Tag line.
    if (lowKey != nullptr && *lowKey != '\0')
      for (LookupKey& key : slot.keys->keys) key.prefix = lowKey;
    // The key set points at the form's own activeKey, so a change on either side is seen by the
    // other, and the form must outlive the key set.
    slot.keys->activeKey = &activeKey;
    activeKey = 1;
  }
  currentTable = kept_table;
  return slot.desc.get();
}

// Fills one lookup from its section: settings first, then, from the Field line to the end of the
// section, one column per line. Control must stand above Tag and Field, as it sets the table in
// which tags and fields are searched.
void FormScreen::ReadLookupSection(ScreenFile& file, int index, LookupSlot& slot, FieldDesc& owner, int gridHeight,
                                   bool lookupColumns, CGridCtrl* grid) {
  // New objects replace the old ones, so pointers to the entry's former descriptor or keys are no
  // longer valid.
  slot.desc = std::make_unique<LookupDesc>();
  slot.keys = std::make_unique<KeySet>();
  slot.table = nullptr;
  slot.tags = {};
  for (ExprPtr& e : slot.prefixExpr) e.reset();
  LookupDesc& desc = *slot.desc;
  // Columns of all grids share one list; the size before and after reading gives the range of this
  // one.
  const size_t first_column = columns.size();
  const auto& lines = file.lines();
  bool in_columns = false;
  for (size_t i = static_cast<size_t>(index); i < lines.size(); ++i) {
    const std::string& text = lines[i].text;
    if (EndsSection(text)) break;
    if (in_columns) {
      if (lookupColumns)
        ParseLookupColumn(file, i);
      else
        ParseFieldLine(file, i, true, grid);
      continue;
    }
    size_t eq = text.find('=');
    std::string_view key = Trim(std::string_view(text).substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : std::string(Trim(std::string_view(text).substr(eq + 1)));
    ScreenCallback* event = nullptr;
    if (xb::equalsNoCase(key, "Field")) {
      in_columns = true;
      // Columns get a page number derived from their owner's control id, which keeps them apart by
      // grid. The owner must therefore have its id already.
      currentPage = kColumnPageBase + owner.controlId;
    } else if (xb::equalsNoCase(key, "Control")) {
      TokenReader tokens(value);
      std::string alias = TrimRight(tokens.Next());
      DATA4* table = db != nullptr ? code4data(&db->cb4, alias.c_str()) : nullptr;
      if (table != nullptr) {
        slot.table = table;
        currentTable = table;
      } else {
        Warn(file, i, "no open table " + alias);
      }
      int rows = ToInt(tokens.Next());
      // Fewer than three rows counts as not given: a height of 250 gives 10 rows at 25 each, and
      // without a height 10 is taken.
      if (rows < 3) rows = gridHeight > 0 ? gridHeight / 25 : 10;
      desc.rows = desc.rowsAgain = rows;
      for (int& v : desc.control) v = ToInt(tokens.Next());
      // Control sets this to 1, so a ClickToSave line with N has its effect only below it.
      desc.clickToSave = 1;
    } else if (xb::equalsNoCase(key, "Tag")) {
      ReadLookupTag(file, i, value, slot);
    } else if (xb::equalsNoCase(key, "SetDataBuf")) {
      // The event keys just note which member is meant; the value is resolved once, after the
      // chain.
      event = &desc.setDataBuf;
    } else if (xb::equalsNoCase(key, "BeforeAdd")) {
      event = &desc.beforeAdd;
    } else if (xb::equalsNoCase(key, "Add")) {
      event = &desc.add;
    } else if (xb::equalsNoCase(key, "BeforeEdit")) {
      event = &desc.beforeEdit;
    } else if (xb::equalsNoCase(key, "Edit")) {
      event = &desc.edit;
    } else if (xb::equalsNoCase(key, "Delete")) {
      event = &desc.remove;
    } else if (xb::equalsNoCase(key, "HotKey")) {
      event = &desc.hotKey;
    } else if (xb::equalsNoCase(key, "BeforeEsc")) {
      event = &desc.beforeEsc;
    } else if (xb::equalsNoCase(key, "Esc")) {
      event = &desc.esc;
    } else if (xb::equalsNoCase(key, "ConfirmToSave")) {
      desc.confirmToSave = UpperFirst(value) == 'Y' ? 1 : 0;
    } else if (xb::equalsNoCase(key, "ClickToSave")) {
      // Unlike ConfirmToSave, which needs a Y, this stays on unless the value begins with N.
      desc.clickToSave = UpperFirst(value) == 'N' ? 0 : 1;
    } else if (xb::equalsNoCase(key, "Head")) {
      // The key's presence is enough; its value is not read.
      desc.headerRows = 2;
    } else if (xb::equalsNoCase(key, "Title")) {
      desc.title = value;
    } else if (xb::equalsNoCase(key, "AddEditOneRecord")) {
      desc.oneRecord = UpperFirst(value) == 'Y' ? 1 : 0;
    } else if (xb::equalsNoCase(key, "AddEditModule")) {
      desc.addEditModule = value;
    } else {
      Warn(file, i, "unknown key " + std::string(key) + " skipped");
    }
    if (event != nullptr) {
      // "NONE" in upper case only: the grid then refuses the operation.
      if (value.compare(0, 4, "NONE") == 0)
        *event = &NoActionCallback;
      else if (lookupColumns && (event == &desc.add || event == &desc.edit))
        // A library list offers Add and Edit on the forms that bind them;
        // elsewhere it goes without the buttons.
        *event = value.empty() ? nullptr : ResolveCallback(value);
      else
        *event = value.empty() ? nullptr : ResolveNamed(file, i, value);
    }
  }
  desc.firstColumn = static_cast<int>(first_column);
  // Refused column lines were never added, so they leave no gap in the range.
  desc.columnCount = static_cast<int>(columns.size() - first_column);
  desc.form = this;
  desc.rect = {};
  // Comes last, when table, tags, keys and columns are in place.
  LinkLookupSlot(slot);
}

// Turns the expression's present value into key text. No expression, or no value, gives an empty
// string.
std::string ExpressionKeyText(EXPR4* e) {
  if (e == nullptr) return {};
  if (expr4type(e) == 'C') {
    char* value = nullptr;
    // The engine returns a character value by pointer and length, without a promised null, so it
    // is copied by length.
    int len = expr4vary(e, &value);
    return len > 0 && value != nullptr ? std::string(value, static_cast<size_t>(len)) : std::string();
  }
  const char* text = expr4str(e);
  return text != nullptr ? std::string(text) : std::string();
}

// Reads up to three keys of five items each: tag, prefix expression, column, flag and length. Key
// 1 is kept even without a tag; keys 2 and 3 end the reading when their tag is missing.
void FormScreen::ReadLookupTag(ScreenFile& file, size_t index, const std::string& value, LookupSlot& slot) {
  static constexpr const char* kPrefixText[kLookupKeys] = {"Prefix = '%s'", "Prefix2 = '%s'", "Prefix3 = '%s'"};
  KeySet& keys = *slot.keys;
  // Without a Control line the tags are searched in the form's current table.
  DATA4* table = slot.table != nullptr ? slot.table : currentTable;
  TokenReader tokens(value);
  keys.count = 0;
  for (int k = 0; k < kLookupKeys; ++k) {
    std::string tag_name = TrimRight(tokens.Next());
    std::string prefix = TrimRight(tokens.Next());
    std::string column = tokens.Next();
    std::string flag = TrimRight(tokens.Next());
    std::string length = TrimRight(tokens.Next());
    if (k > 0 && tag_name.empty()) break;
    const bool follows_form = xb::equalsNoCase(tag_name, "CurrentTag");
    // "CurrentTag" takes the tag the form has at this moment. It may be null, and for key 1 that
    // passes without a warning.
    TAG4* tag = follows_form ? currentTag : FindTableTag(table, tag_name);
    if (tag == nullptr && k > 0) break;  // keys 2 and 3 only with a tag
    if (tag == nullptr && !follows_form) Warn(file, index, "no tag " + tag_name);
    slot.tags[static_cast<size_t>(k)] = tag;
    LookupKey& key = keys.keys[static_cast<size_t>(k)];
    key.column = ToInt(column);
    key.flag = flag.empty() ? 0 : flag.front();
    // -1 marks a length not given, which stays distinct from a written 0.
    key.length = length.empty() ? -1 : ToInt(length);
    key.prefix.clear();
    if (!prefix.empty()) {
      ExprPtr e(expr4parse(table, prefix.c_str()));
      // Only the error of a bad expression is taken back; any other pending error stays.
      if (!e && table != nullptr && error4code(table->codeBase) == e4expr) error4set(table->codeBase, 0);
      // The prefix is the expression's value at reading time. The expression itself is kept in the
      // slot as well.
      key.prefix = ExpressionKeyText(e.get());
      // Covers both a text that could not be parsed and an expression whose value is empty.
      if (key.prefix.empty()) {
        // The prefix is one token of at most kTokenMax characters; the 20 more hold the longest
        // wording around it, 12 characters, and the null.
        char text[kTokenMax + 20];
        std::snprintf(text, sizeof text, kPrefixText[k], prefix.c_str());
        ShowLibErrorBox(kMsgBadExpression, text);
      }
      slot.prefixExpr[static_cast<size_t>(k)] = std::move(e);
    }
    keys.count = k + 1;
  }
}

// A library list has its own order of items: heading, field, length, display callback, picture.
// Kind, edit state and the other callbacks are not read.
FieldDesc* FormScreen::ParseLookupColumn(ScreenFile& file, size_t index) {
  TokenReader tokens(file.lines()[index].text);
  std::string heading = tokens.Next();
  std::string name = Upper(TrimRight(tokens.Next()));
  std::unique_ptr<FieldDesc> desc = NewDescriptor(file, index, name);
  if (!desc) return nullptr;
  // Named by its heading, not by the table field, unlike a column read by ParseFieldLine.
  desc->name = heading;
  desc->caption1 = heading;
  desc->displayLength = ToInt(tokens.Next());
  std::string display = TrimRight(tokens.Next());
  if (!display.empty()) {
    desc->displayArgs = ExtractCallbackArgs(display);
    desc->display = ResolveNamed(file, index, display);
  }
  std::string picture = tokens.Next();
  if (picture.find('(') != std::string::npos) {
    bool ok = true;
    ApplyPicture(file, index, *desc, picture, &ok);
    if (!ok) return nullptr;
  } else if (!picture.empty()) {
    desc->picture = picture;
    // "12.2" gives width 12 and 2 decimals. A plain picture does not pass through ApplyPicture, so
    // "0-0" is no link mark here.
    if (desc->type == 'N' || desc->type == 'B') ScanWidthDecimals(picture, &desc->width, &desc->decimals);
  }
  if (desc->displayLength == 0)
    desc->displayLength = desc->picture.empty() ? desc->width : static_cast<int>(desc->picture.size());
  desc->controlId = nextControlId++;
  columns.push_back(std::move(desc));
  return columns.back().get();
}

// ---------------------------------------------------------------------------
// Fields

FieldDesc* FormScreen::AppendFieldCopy(const FieldDesc& from) {
  auto desc = std::make_unique<FieldDesc>();
  FieldDesc& d = *desc;
  d.page = from.page;
  d.name = from.name;
  d.kind = from.kind;
  d.field = from.field;
  d.type = from.type;
  d.width = from.width;
  d.decimals = from.decimals;
  d.panelColour = from.panelColour;
  d.displayLength = from.displayLength;
  d.radioValue = from.radioValue;
  d.editState = from.editState;
  d.screenEditState = from.screenEditState;
  d.checkChars = from.checkChars;
  d.link = from.link;
  d.selectListText = from.selectListText;
  d.displayArgs = from.displayArgs;
  d.validArgs = from.validArgs;
  d.entryArgs = from.entryArgs;
  d.prompt = from.prompt;
  d.help = from.help;
  d.display = from.display;
  d.validate = from.validate;
  d.entryCheck = from.entryCheck;
  d.selectList = from.selectList;
  d.autoAdvance = from.autoAdvance;
  d.picture = from.picture;
  d.anchor = from.anchor;
  d.anchors = from.anchors;
  d.linkPreset = from.linkPreset;
  d.linkSize = from.linkSize;
  d.controlId = nextControlId++;
  fields.push_back(std::move(desc));
  return fields.back().get();
}

// Destroys the descriptors from count on, so pointers to them must be dropped first. A larger
// count changes nothing, and the ids set free are not given out again.
void FormScreen::TruncateFields(size_t count) {
  if (count < fields.size()) fields.resize(count);
}

void FormScreen::TruncateColumns(size_t count) {
  // A grid's firstColumn and columnCount are not adjusted; cutting below their end leaves them
  // pointing past the list.
  if (count < columns.size()) columns.resize(count);
}

// Exact comparison, first match over all pages; columns are not searched.
FieldDesc* FormScreen::FindField(std::string_view name) const {
  for (const auto& f : fields)
    if (f->name == name) return f.get();
  return nullptr;
}

FieldDesc* FormScreen::FindPageField(std::string_view name, bool wide) const {
  for (const auto& f : fields) {
    // Wide takes in every page below currentPage + 20, earlier ones included: on page 2 that is
    // all up to page 21.
    bool on_page = wide ? f->page < currentPage + 20 : f->page == currentPage;
    if (on_page && f->name == name) return f.get();
  }
  return nullptr;
}

// Searches fields only. Column ids come from the same counter but give null here.
FieldDesc* FormScreen::FindFieldById(int id) const {
  for (const auto& f : fields)
    if (f->controlId == id) return f.get();
  return nullptr;
}

// The leading :: calls the free function with this form's table; without it the name would mean
// this method.
ScreenCallback FormScreen::ResolveCallback(std::string_view text) const { return ::ResolveCallback(callbacks, text); }

namespace {
// Integer places of a stored number field; -1 for any other field.
int StoredIntegerDigits(FIELD4* field) {
  if (field == nullptr) return -1;
  const int type = f4type(field);
  if (type != 'N' && type != 'F') return -1;
  const int decimals = f4decimals(field);
  // The stored length includes the decimals and the point: length 10 with 2 decimals leaves 7
  // places, length 8 without decimals all 8.
  return std::max(1, static_cast<int>(f4len(field)) - (decimals > 0 ? decimals + 1 : 0));
}
}  // namespace

// Takes the smaller of what the screen asks for and what the field stores: a picture of 9 places
// on a field with 7 allows 7.
int NumericEditDigits(const FieldDesc& desc) {
  // A double's width is its eight bytes, not digits.
  const int asked = desc.type == 'B' && desc.picture.empty() ? kBinaryIntegerDigits : desc.width;
  const int stored = StoredIntegerDigits(desc.field);
  return stored < 0 ? asked : std::min(asked, stored);
}

bool FieldHoldsNumber(FIELD4* field, double value) {
  if (StoredIntegerDigits(field) < 0) return true;
  char text[400];
  // snprintf returns the full length even when the buffer is too small, so the comparison holds
  // for huge values.
  const int n = std::snprintf(text, sizeof text, "%.*f", static_cast<int>(f4decimals(field)), value);
  return n > 0 && n <= static_cast<int>(f4len(field));
}

// Length 10 with 2 decimals gives "9999999.99"; a field of another type gives an empty text.
std::string LargestFieldNumber(FIELD4* field) {
  const int digits = StoredIntegerDigits(field);
  if (digits < 0) return std::string();
  const int decimals = static_cast<int>(f4decimals(field));
  std::string text(static_cast<size_t>(digits), '9');
  if (decimals > 0) text += "." + std::string(static_cast<size_t>(decimals), '9');
  return text;
}

std::string LargestEnterableNumber(const FieldDesc& desc) {
  std::string stored = LargestFieldNumber(desc.field);
  // A stored limit goes first. Without one, a number or double gets its limit from the digits and
  // decimals of the screen; other types end here with the empty text.
  if (!stored.empty() || (desc.type != 'B' && desc.type != 'N')) return stored;
  std::string text(static_cast<size_t>(std::max(1, NumericEditDigits(desc))), '9');
  if (desc.decimals > 0) text += "." + std::string(static_cast<size_t>(desc.decimals), '9');
  return text;
}

// Takes the first that is not blank: prompt, first caption, field name. A caption ">Amount" gives
// "Amount".
std::string FieldDisplayName(const FieldDesc& desc) {
  std::string name = Trimmed(desc.prompt);
  if (name.empty()) {
    name = Trimmed(desc.caption1);
    // A caption may begin with its alignment mark.
    if (!name.empty() && (name[0] == '>' || name[0] == '<' || name[0] == '^')) name = Trimmed(name.substr(1));
  }
  return name.empty() ? desc.name : name;
}

// The help item of the screen line goes first. Otherwise the field name is used without its alias
// and in lower case: "TABLE->CODE" gives "code".
std::string FieldHelpAnchor(const FieldDesc& desc) {
  if (!desc.help.empty()) return desc.help;
  std::string name = desc.name;
  const size_t arrow = name.rfind("->");
  if (arrow != std::string::npos) name.erase(0, arrow + 2);
  // tolower is undefined for negative values, so the byte is made unsigned first.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}
