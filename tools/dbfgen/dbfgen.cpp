// The data-access source generator. The texts it writes are the program's
// accessor format: the program's code is compiled from them, so every
// string below is kept byte for byte.
#include "tools/dbfgen/dbfgen.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

namespace {

// The one table without an index whose use accessor gives it a tag record.
const char* const kEmptyTagRecordTable = "STLOT";

// Key expressions and filters are shown up to this many characters.
constexpr size_t kShownExprLength = 127;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

__attribute__((format(printf, 2, 3))) void Put(std::ostream& stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list sizing;
  va_copy(sizing, args);
  int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length > 0) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    stream.write(text.data(), length);
  }
  va_end(args);
}

// Case changes touch ASCII letters only: code page 874 bytes stay as they are.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool IsFolderSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Drops the last extension of a file's name; a dot in a folder part is no extension.
std::string WithoutExtension(const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) return path;
  for (size_t i = dot + 1; i < path.size(); ++i)
    if (IsFolderSeparator(path[i])) return path;
  return path.substr(0, dot);
}

// A tag's expression as the header shows it: cut to its shown length, then
// the blanks at its end removed. It stands in a line comment of generated
// code, so a control character (a line break would end the comment and make
// the rest code) is written as a \xHH escape, and a comment end is broken.
std::string ShownExpr(const char* text) {
  std::string shown = text ? text : "";
  if (shown.size() > kShownExprLength) shown.resize(kShownExprLength);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  std::string safe;
  for (size_t i = 0; i < shown.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(shown[i]);
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      safe += escaped;
    } else if (c == '*' && i + 1 < shown.size() && shown[i + 1] == '/') {
      safe += "* ";
    } else {
      safe += static_cast<char>(c);
    }
  }
  return safe;
}

// Names written into generated code as code: a C identifier, nothing else.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Why a table cannot be turned into code safely ("" when it can): its name
// and its field names become identifiers of the generated code.
std::string UnsafeNames(DATA4* data, const std::string& table) {
  if (!IsIdentifier(table)) return "its name is not a name the compiler accepts";
  for (int j = 1; j <= d4numFields(data); ++j) {
    FIELD4* field = d4fieldJ(data, j);
    if (f4type(field) == 0) continue;  // a system field is not written
    if (!IsIdentifier(f4name(field))) return "a field name is not a name the compiler accepts";
  }
  return {};
}

// Tag 1, tag 2 ... up to the first number without a tag.
std::vector<TAG4*> NumberedTags(DATA4* data) {
  std::vector<TAG4*> tags;
  while (TAG4* tag = FindTagByNumber(data, static_cast<int>(tags.size()) + 1)) tags.push_back(tag);
  return tags;
}

// The names in folder that match the name pattern, case-insensitively, in
// name order so that a build gives the same output wherever it runs.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& namePattern) {
  std::string listed = folder.empty() ? std::string(".") : folder;
  std::replace(listed.begin(), listed.end(), '\\', '/');
  std::vector<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(listed, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// An output file made under a temporary name beside its final one and
// renamed over it by commit(); dropped when not committed.
class TempOutput {
 public:
  explicit TempOutput(std::string path) : path_(std::move(path)) {
    size_t slash = path_.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temp_ = folder + "dbfgen$" + std::to_string(getpid()) + "_" + std::to_string(attempt) + ".TMP";
      fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
  }
  ~TempOutput() {
    if (fd_ >= 0) {
      close(fd_);
      unlink(temp_.c_str());
    }
  }
  TempOutput(const TempOutput&) = delete;
  TempOutput& operator=(const TempOutput&) = delete;

  bool ready() const { return fd_ >= 0; }
  std::ostream& stream() { return text_; }
  bool commit() {
    const std::string bytes = text_.str();
    bool ok = fd_ >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && close(fd_) == 0;
    fd_ = -1;
    if (ok) ok = rename(temp_.c_str(), path_.c_str()) == 0;
    if (!ok) unlink(temp_.c_str());
    return ok;
  }

 private:
  std::string path_, temp_;
  std::ostringstream text_;
  int fd_ = -1;
};

// One engine for the whole run, set up as the generator needs it.
class Engine {
 public:
  Engine() {
    ready_ = code4init(&cb_, nullptr, kEngineVersion, kCode4Size) == 0;
    if (!ready_) return;
    c4setAccessMode(&cb_, OPEN4DENY_NONE);
    c4setReadOnly(&cb_, 0);
    c4setAutoOpen(&cb_, 1);
    c4setSafety(&cb_, 0);
    // Failed opens and missing tags are expected here and checked by the caller.
    c4setErrOpen(&cb_, 0);
    c4setErrTagName(&cb_, 0);
    c4setLockAttempts(&cb_, 1);
    cb_.errDefaultUnique = r4unique;
  }
  ~Engine() {
    if (!ready_) return;
    code4close(&cb_);
    code4initUndo(&cb_);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool ready() const { return ready_; }
  CODE4* cb() { return &cb_; }

 private:
  CODE4 cb_{};
  bool ready_ = false;
};

// One found table: its two files written into outputFolder.
void GenerateTable(CODE4* cb, const std::string& path, const std::string& foundName, bool withBanner,
                   const std::string& outputFolder, std::ostream& out) {
  DATA4* data = d4open(cb, path.c_str());
  if (data == nullptr) {
    error4set(cb, 0);  // a pending error would stop every later table
    Put(out, "Cannot open file %s.\n", path.c_str());
    return;
  }
  bool hasIndex = d4index(data, d4alias(data)) != nullptr;
  if (!hasIndex) {
    hasIndex = i4open(data, WithoutExtension(path).c_str()) != nullptr;
    if (!hasIndex) error4set(cb, 0);
  }

  std::string stem = WithoutExtension(foundName);
  if (std::string why = UnsafeNames(data, Upper(stem)); !why.empty()) {
    Put(out, "Cannot generate %s: %s.\n", path.c_str(), why.c_str());
    d4close(data);
    return;
  }
  std::string sourceName = Lower(stem) + ".cpp";
  std::string headerName = Lower(stem) + ".h";
  auto inOutput = [&](const std::string& name) {
    return outputFolder.empty() ? name : outputFolder + "/" + name;
  };
  // Each file is written under a temporary name (never through a link,
  // never over another file) and renamed into place, so a link named like
  // an output is replaced and the file it points to stays as it was.
  TempOutput source(inOutput(sourceName)), header(inOutput(headerName));
  if (!source.ready() || !header.ready()) {
    Put(out, "Cannot open %s or %s \n", sourceName.c_str(), headerName.c_str());
    d4close(data);
    return;
  }
  WriteTableSource(data, Upper(stem), sourceName, headerName, hasIndex, withBanner, source.stream(),
                   header.stream());
  d4close(data);
  // A file that could not be written whole is not reported as made.
  bool sourceOk = source.commit();
  bool headerOk = sourceOk && header.commit();
  if (!sourceOk || !headerOk) {
    Put(out, "Cannot open %s or %s \n", sourceName.c_str(), headerName.c_str());
    return;
  }
  Put(out, "File \"%s\" has been create.\n", sourceName.c_str());
  Put(out, "File \"%s\" has been create.\n", headerName.c_str());
}

}  // namespace

TAG4* FindTagByNumber(DATA4* data, int n) {
  std::string name = std::string(d4alias(data)) + std::to_string(n);
  TAG4* tag = d4tag(data, name.c_str());
  // A missing tag is the normal end of the list, not a failure.
  if (tag == nullptr && error4code(data->codeBase) == e4tagName) error4set(data->codeBase, 0);
  return tag;
}

void WriteSourceBanner(std::ostream& source, const std::string& sourceName, const char* system,
                       const std::tm& today) {
  int month = today.tm_mon >= 0 && today.tm_mon < 12 ? today.tm_mon : 0;
  source << "/*===========================================================\n";
  source << "\n";
  source << "\t\t\t\tQV\n";
  source << "\n";
  Put(source, "\tApplication :\t%s\n", system ? system : "");
  Put(source, "\tProgram Name:\t%s\n", Lower(sourceName).c_str());
  source << "\tRelease     :\t1.0\n";
  source << "\tAuthor      :\tQV\n";
  Put(source, "\tDate Written:\t%s %02d, %04d\n", kMonths[month], today.tm_mday, today.tm_year + 1900);
  source << "\tDescription :\tData Structure\n";
  source << "\n";
  source << "\n";
  source << "\tHistory Modification :\n";
  source << "\n";
  source << "===========================================================*/\n";
  source << "\n";
}

namespace {
std::vector<std::string> g_tagsAddedLater = {"APTRN16"};
}  // namespace

const std::vector<std::string>& TagsAddedLater() { return g_tagsAddedLater; }
void SetTagsAddedLater(std::vector<std::string> tags) { g_tagsAddedLater = std::move(tags); }

void WriteTableSource(DATA4* data, const std::string& tableName, const std::string& sourceName,
                      const std::string& headerName, bool hasIndex, bool withBanner, std::ostream& src,
                      std::ostream& hdr) {
  const char* t = tableName.c_str();
  std::vector<TAG4*> tags;
  if (hasIndex) tags = NumberedTags(data);

  // The source, part 1: the use accessor.
  if (withBanner) {
    std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    WriteSourceBanner(src, sourceName, std::getenv("SYSTEM"), today);
  }
  Put(src, "/* %s */\n\n", sourceName.c_str());
  Put(src, "#include \"stdafx.h\"\n#include \"qvdef.h\"\n#include \"%s\"\n\n", headerName.c_str());
  Put(src, "extern char is_path[];\n\nstatic char data_name[]=\"%s\";\n\n", t);
  Put(src, "DATA4 * Use%s( CQVData& qv )\n", t);
  src << "{\n";
  src << "\tDATA4 * data4;\n\n";
  src << "\tdata4 = code4data( &(qv.cb4), data_name );\n";
  src << "\tif ( !data4 )\n";
  src << "\t{\n";
  if (hasIndex)
    src << "\t\tdata4 = OpenDbf( &(qv.cb4), is_path, data_name, data_name );\n";
  else
    src << "\t\tdata4 = OpenDbf( &(qv.cb4), is_path, data_name, 0 );\n";
  src << "\t\tif ( error4code(&(qv.cb4)) != 0 )\treturn  0;\n\n";
  Put(src, "\t\tqv.%s_data = data4;\n\n", t);
  Put(src, "\t\t%s_FLD * ptr1 = (%s_FLD *)u4alloc( sizeof(%s_FLD) );\n", t, t, t);
  src << "\t\tInitFld( data4, (FIELD4**)ptr1 );\n";
  src << "\t\tdata4->pFld = ptr1;\n";
  if (hasIndex) {
    Put(src, "\n\t\t%s_TAG * ptr2 = (%s_TAG *)u4alloc( sizeof(%s_TAG) );\n", t, t, t);
    for (size_t i = 0; i < tags.size(); ++i) {
      const std::vector<std::string>& later = TagsAddedLater();
      if (std::find(later.begin(), later.end(), t4alias(tags[i])) == later.end()) {
        Put(src, "\t\tptr2->tag%d = d4tag( data4, \"%s\" );\n", static_cast<int>(i + 1), t4alias(tags[i]));
        continue;
      }
      // An index built before the tag existed opens with it null.
      src << "\t\t{\n\t\t\tint report = c4getErrTagName( &(qv.cb4) );\n";
      src << "\t\t\tc4setErrTagName( &(qv.cb4), 0 );\n";
      Put(src, "\t\t\tptr2->tag%d = d4tag( data4, \"%s\" );\n", static_cast<int>(i + 1), t4alias(tags[i]));
      src << "\t\t\tc4setErrTagName( &(qv.cb4), report );\n\t\t}\n";
    }
    src << "\t\td4tagSelect( data4, ptr2->tag1 );\n";
    src << "\t\tdata4->pTag = ptr2;\n";
  } else if (tableName == kEmptyTagRecordTable) {
    // The lot table of the older data is read as an indexed one would be:
    // it gets a tag record of one empty member, never a null one.
    src << "\n\t\tTAG4 ** ptr2 = (TAG4 **)u4alloc( sizeof(TAG4 *) );\n";
    src << "\t\tdata4->pTag = ptr2;\n";
  }
  src << "\t}\n";
  src << "\treturn  data4;\n";
  src << "}\n\n";

  // The header, part 1: the field and tag records.
  Put(hdr, "#ifndef __%s_H__\n\n", t);
  Put(hdr, "struct %s_FLD\n", t);
  hdr << "{\n";
  hdr << "\tFIELD4\n";
  int fieldCount = d4numFields(data);
  if (fieldCount > 0 && f4type(d4fieldJ(data, fieldCount)) == 0) --fieldCount;  // a system field
  for (int j = 1; j <= fieldCount; ++j) {
    FIELD4* field = d4fieldJ(data, j);
    std::string member = "*" + Lower(f4name(field)) + (j < fieldCount ? "," : ";");
    Put(hdr, "\t\t%-9s", member.c_str());
    Put(hdr, "\t\t//\t%c\t%2d", f4type(field), f4len(field));
    if (f4decimals(field) != 0) Put(hdr, "\t%2d", f4decimals(field));
    hdr << "\n";
  }
  hdr << "};\n\n";
  Put(hdr, "struct %s_TAG\n{", t);
  if (hasIndex) {
    hdr << "\t\t\t\t\t\t// Tag Alias  - Exp; Filt; Uniq; Desc;\n";
    for (size_t i = 0; i < tags.size(); ++i)
      Put(hdr, "\tTAG4 * tag%d;\t\t// %s\t- %s; %s; %d; %d\n", static_cast<int>(i + 1), t4alias(tags[i]),
          ShownExpr(t4exprSource(tags[i])).c_str(), ShownExpr(t4filterSource(tags[i])).c_str(),
          t4unique(tags[i]), t4descending(tags[i]));
  }
  hdr << "};\n\n";
  Put(hdr, "DATA4* Use%s( CQVData& );\n", t);
  Put(hdr, "void Close%s( CQVData& );\n", t);

  // The source, part 2: the close accessor. It forgets the handle as well,
  // so that GetFld/GetTag cannot reach the freed one.
  Put(src, "void Close%s( CQVData& qv )\n", t);
  src << "{\n";
  src << "\tDATA4* data4 = code4data( &(qv.cb4), data_name );\n\n";
  src << "\tif ( data4 )\n";
  src << "\t{\n";
  src << "\t\td4close( data4 );\n";
  Put(src, "\t\tqv.%s_data = 0;\n", t);
  src << "\t}\n";
  src << "}\n";

  // Both files: one select accessor per tag.
  for (size_t i = 0; i < tags.size(); ++i) {
    const char* tagName = t4alias(tags[i]);
    Put(hdr, "DATA4* Select%s( CQVData& );\n", tagName);
    Put(src, "\nDATA4* Select%s( CQVData& qv )\n", tagName);
    src << "{\n";
    Put(src, "\tDATA4* data4 = Use%s( qv );\n", t);
    src << "\tif ( data4 )\n";
    Put(src, "\t\td4tagSelect( data4, GetTag%s( qv )->tag%d );\n", t, static_cast<int>(i + 1));
    src << "\treturn  data4;\n";
    src << "}\n";
  }

  // The header, part 2: the record accessors, inline in a release build.
  // They give null for a table that is not open.
  Put(hdr, "\n%s_FLD * GetFld%s( CQVData& );\n", t, t);
  if (hasIndex) Put(hdr, "%s_TAG * GetTag%s( CQVData& );\n", t, t);
  hdr << "\n#ifndef _DEBUG\n";
  Put(hdr, "\tinline %s_FLD * GetFld%s(CQVData& qv)\n", t, t);
  Put(hdr, "\t{\treturn qv.%s_data ? (%s_FLD *)(qv.%s_data->pFld) : 0;\t}\n\n", t, t, t);
  if (hasIndex) {
    Put(hdr, "\tinline %s_TAG * GetTag%s(CQVData& qv)\n", t, t);
    Put(hdr, "\t{\treturn qv.%s_data ? (%s_TAG *)(qv.%s_data->pTag) : 0;\t}\n", t, t, t);
  }
  hdr << "#endif\n";

  // The source, part 3: the checking build's record accessors.
  Put(src, "\n#ifdef _DEBUG\n#include <crtdbg.h>\n#pragma warning(disable: 4127)\n\n%s_FLD * GetFld%s( CQVData& qv )\n",
      t, t);
  src << "{\n\t_ASSERT( code4data(&(qv.cb4), data_name) );\n";
  Put(src, "\treturn (%s_FLD *)(qv.%s_data->pFld);\n", t, t);
  src << "}\n";
  if (hasIndex) {
    Put(src, "%s_TAG * GetTag%s( CQVData& qv )\n", t, t);
    src << "{\n\t_ASSERT( code4data(&(qv.cb4), data_name) );\n";
    Put(src, "\treturn (%s_TAG *)(qv.%s_data->pTag);\n", t, t);
    src << "}\n";
  }
  src << "#endif\n";

  // The header, part 3: the guard is defined at the end.
  Put(hdr, "\n#define __%s_H__\n", t);
  hdr << "#endif\n";
}

int RunDbfGen(int argc, char** argv, std::ostream& out, const std::string& outputFolder) {
  Engine engine;
  if (!engine.ready()) return 1;
  if (argc < 2) {
    out << "dbfgen *.dbf <-h>\n";
    return 1;
  }
  bool withBanner = argc == 3 && strcasecmp(argv[2], "-h") == 0;

  std::string pattern = argv[1];
  size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string::npos) cut = pattern.rfind(':');
  std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  if (pattern.find('.') == std::string::npos) pattern += ".DBF";

  Put(out, "Search : %s\n\n", pattern.c_str());
  std::vector<std::string> found = FindFiles(folder, pattern.substr(folder.size()));
  if (found.empty()) {
    Put(out, "File %s not found.\n", pattern.c_str());
    return 1;
  }
  for (const std::string& name : found)
    GenerateTable(engine.cb(), folder + name, name, withBanner, outputFolder, out);
  out.flush();
  return 0;
}
