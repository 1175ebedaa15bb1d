// The reader of the table schema files (see schema.h).
#include "data/schema.h"
#include "engine/file4.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t kMaxNameLength = 10;  // DBF field names and CDX tag names
constexpr size_t kMaxFields = 255;     // a DBF header's limit
// Becomes part of a tag's filter expression unless the schema line says "keep deleted".
constexpr const char* kNotDeleted = ".NOT.DELETED()";

// The result is a view into the caller's text and lives no longer than it. Carriage returns count
// as blanks because ParseSchema splits at the line feed alone.
std::string_view Trim(std::string_view s) {
  size_t begin = s.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

// The words are views into s, not copies; TableLine relies on this to work out where the folder
// begins.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (true) {
    pos = s.find_first_not_of(" \t\r", pos);
    if (pos == std::string_view::npos) break;
    size_t end = s.find_first_of(" \t\r", pos);
    if (end == std::string_view::npos) end = s.size();
    words.push_back(s.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

// Digits only: no sign, no blanks.
bool ParseCount(std::string_view s, int* out) {
  // Six digits at most keep the value within 999999, so the conversion cannot overflow an int. On
  // failure out is left as it was.
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  std::from_chars(s.data(), s.data() + s.size(), *out);
  return true;
}

// ASCII only: a capital letter first, then capitals, digits and underscores.
bool IsUpperName(std::string_view s) {
  if (s.empty() || s[0] < 'A' || s[0] > 'Z') return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

// Empty when the width and decimals suit the type.
std::string CheckWidth(char type, int len, int dec, bool dec_given) {
  std::ostringstream why;
  // Written decimals of 0 pass for every type, so "C 10 0" is accepted while "C 10 2" is not.
  if (dec_given && dec != 0 && type != 'N' && type != 'B') {
    why << "decimals are given only for N (and B) fields";
    return why.str();
  }
  auto exact = [&](int width) {
    if (len != width) why << type << " field width " << len << ", must be " << width;
  };
  switch (type) {
    case 'C':
      if (len < 1 || len > 254) why << "C field width " << len << " out of range 1..254";
      break;
    case 'N':
      // Decimals need room for the point and a digit before it: width 5 takes 3 decimals, but 4
      // are refused. Width 1 with no decimals is fine.
      if (len < 1 || len > 20)
        why << "N field width " << len << " out of range 1..20";
      else if (dec > 0 && dec >= len - 1)
        why << "N field " << len << " " << dec << ": decimals must be less than width - 1";
      break;
    case 'B':
      exact(8);
      // The decimals of a binary double only say how many digits to show.
      if (why.str().empty() && dec > 18) why << "B field decimals " << dec << " out of range 0..18";
      break;
    case 'D':
      exact(8);
      break;
    case 'L':
      exact(1);
      break;
    case 'M':
      exact(4);
      break;
    case 'I':
      exact(4);
      break;
  }
  return why.str();
}

// Adds table to schema unless its name is taken; the error names both places.
void AddTable(SchemaTable table, Schema* schema, std::vector<std::string>* errors) {
  // Names are compared without regard to case. The first table stays and the later one is dropped,
  // both within a file and between files.
  if (const SchemaTable* other = schema->FindTable(table.name)) {
    errors->push_back(table.file + ":" + std::to_string(table.line) + ": duplicate table " + table.name +
                      " (first at " + other->file + ":" + std::to_string(other->line) + ")");
    return;
  }
  schema->tables.push_back(std::move(table));
}

// Takes the lines of one file in order and gathers the open table until "end" delivers it to the
// result. Errors are collected and reading goes on, so one run reports as many as it can. Finish
// must follow the last line.
class Parser {
 public:
  Parser(const std::string& file, SchemaResult* result) : file_(file), result_(result) {}

  void Line(int line, std::string_view text) {
    // Blank lines and lines starting with '#' are skipped. The check also makes sure that there is
    // a first word to look at below.
    std::string_view trimmed = Trim(text);
    if (trimmed.empty() || trimmed[0] == '#') return;
    std::vector<std::string_view> words = Words(trimmed);
    std::string_view first = words[0];
    if (first == "table") {
      TableLine(line, trimmed);
    } else if (first == "end") {
      EndLine(line, words);
    } else if (first.substr(0, 3) == "tag" &&
               (first.size() == 3 || first[3] == ':' || (first[3] >= '0' && first[3] <= '9'))) {
      // "tag", "tag:" and "tag2:" all come here, so a malformed tag line gets its own message;
      // "tags" is an unknown keyword.
      TagLine(line, trimmed);
    } else if (first[0] >= '0' && first[0] <= '9') {
      FieldLine(line, trimmed);
    } else {
      Error(line, "unknown keyword " + Quote(first));
    }
  }

  // Called after the last line. A table still open is reported at the line where it began, but
  // delivered all the same.
  void Finish() {
    if (!open_) return;
    Error(table_.line, "table " + table_.name + ": 'end' missing");
    Close();
  }

 private:
  void Error(int line, const std::string& what) {
    result_->errors.push_back(file_ + ":" + std::to_string(line) + ": " + what);
  }

  // Moves the table out and puts a fresh one in its place, so no fields or tags carry over to the
  // next.
  void Close() {
    AddTable(std::move(table_), &result_->schema, &result_->errors);
    table_ = SchemaTable{};
    open_ = false;
  }

  void TableLine(int line, std::string_view text) {
    if (open_) {
      // A new table line also ends the one before it. The error names the line of the unfinished
      // table, where the "end" is wanted.
      Error(table_.line, "table " + table_.name + ": 'end' missing");
      Close();
    }
    std::vector<std::string_view> words = Words(text);
    SchemaTable table;
    table.file = file_;
    table.line = line;
    open_ = true;
    // Positions and tag numbers start again at 1 for each table.
    next_position_ = 1;
    next_tag_ = 1;
    // Opened even when the line is bad, so its fields are not each an error.
    if (words.size() < 3) {
      Error(line, "table line needs: table NAME FOLDER");
      // The name is kept, where there is one, so that later messages can still tell which table
      // they mean.
      if (words.size() > 1) table.name = std::string(words[1]);
      table_ = std::move(table);
      return;
    }
    table.name = std::string(words[1]);
    // A bad name is reported but does not stop the line; the table is delivered under it.
    if (table.name.size() > kMaxNameLength)
      Error(line, "table name " + table.name + " longer than 10 characters");
    else if (!IsUpperName(table.name))
      Error(line, "bad table name " + Quote(table.name));
    // The folder is the rest of the line, so that a fixed path may hold blanks.
    std::string_view folder = Trim(text.substr(words[2].data() - text.data()));
    // "fixed:" needs a path after it. With "fixed:C:\My Data" the whole remainder, blank included,
    // becomes the path; "fixed:" alone is a bad folder.
    constexpr std::string_view kFixed = "fixed:";
    if (folder == "data") {
      table.folder = SchemaFolder::kData;
    } else if (folder == "security") {
      table.folder = SchemaFolder::kSecurity;
    } else if (folder == "program") {
      table.folder = SchemaFolder::kProgram;
    } else if (folder.substr(0, kFixed.size()) == kFixed && !Trim(folder.substr(kFixed.size())).empty()) {
      table.folder = SchemaFolder::kFixed;
      table.fixed_path = std::string(Trim(folder.substr(kFixed.size())));
    } else {
      Error(line, "bad folder " + Quote(folder) + " (data, security, program or fixed:PATH)");
    }
    table_ = std::move(table);
  }

  void EndLine(int line, const std::vector<std::string_view>& words) {
    if (!open_) {
      Error(line, "'end' without 'table'");
      return;
    }
    // Extra text is an error, yet the table is closed, so the lines that follow are not blamed on
    // it.
    if (words.size() > 1) Error(line, "text after 'end'");
    Close();
  }

  void FieldLine(int line, std::string_view text) {
    if (!open_) {
      Error(line, "field line outside a table");
      return;
    }
    // What follows the first semicolon is the note. Without one, npos makes the part before it the
    // whole line: "3 NAME C 30 ; full name" gives four words and the note "full name".
    size_t semicolon = text.find(';');
    std::string_view note = semicolon == std::string_view::npos ? "" : Trim(text.substr(semicolon + 1));
    std::vector<std::string_view> words = Words(text.substr(0, semicolon));
    if (words.size() < 4 || words.size() > 5) {
      Error(line, "field line needs: position name type width [decimals]");
      return;
    }
    int position = 0;
    if (!ParseCount(words[0], &position)) {
      Error(line, "bad position " + Quote(words[0]));
      return;
    }
    // Follows the written number, so one slip gives one error, not one per field.
    if (position != next_position_)
      Error(line, "position " + std::to_string(position) + ", expected " + std::to_string(next_position_));
    // With positions 1, 2, 4, 5 the error comes at 4 alone, since 5 is then expected. The position
    // counts even if the field is refused further on.
    next_position_ = position + 1;

    SchemaField field;
    field.name = std::string(words[1]);
    field.note = std::string(note);
    field.line = line;
    // Name, type, width and decimals are checked independently, so one line can report several
    // mistakes before it is refused.
    bool good = true;
    if (field.name.size() > kMaxNameLength) {
      Error(line, "field name " + field.name + " longer than 10 characters");
      good = false;
    } else if (!IsUpperName(field.name)) {
      Error(line, "bad field name " + Quote(field.name));
      good = false;
    } else if (const SchemaField* other = table_.FindField(field.name)) {
      // The name is looked up among the fields accepted so far; a field refused earlier does not
      // make a later one a duplicate.
      Error(line, "duplicate field " + field.name + " (first at line " + std::to_string(other->line) + ")");
      good = false;
    }
    std::string_view type = words[2];
    if (type.size() != 1 || std::string_view("CNDLMBI").find(type[0]) == std::string_view::npos) {
      Error(line, "bad type " + Quote(type) + " (C, N, D, L, M, B or I)");
      good = false;
    } else {
      field.type = type[0];
    }
    if (!ParseCount(words[3], &field.len)) {
      Error(line, "bad width " + Quote(words[3]));
      good = false;
    }
    bool dec_given = words.size() == 5;
    if (dec_given && !ParseCount(words[4], &field.dec)) {
      Error(line, "bad decimals " + Quote(words[4]));
      good = false;
    }
    // The width rules depend on the type and the numbers, so they are applied only when those
    // could be read.
    if (good) {
      std::string why = CheckWidth(field.type, field.len, field.dec, dec_given);
      if (!why.empty()) {
        Error(line, why);
        good = false;
      }
    }
    if (!good) return;
    // Tested before adding: the 255th field is stored and the 256th refused.
    if (table_.fields.size() == kMaxFields) {
      Error(line, "table " + table_.name + " has more than 255 fields");
      return;
    }
    table_.fields.push_back(std::move(field));
  }

  void TagLine(int line, std::string_view text) {
    if (!open_) {
      Error(line, "tag line outside a table");
      return;
    }
    // "tag N: KEY | option | option"
    std::string_view rest = Trim(text.substr(3));
    // Counts the digits after "tag", with or without a blank between, so "tag 2:" and "tag2:" read
    // alike.
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    std::string_view after = Trim(rest.substr(digits));
    SchemaTag tag;
    tag.line = line;
    // A number of more than six digits fails here as well, through ParseCount. Such a line adds no
    // tag and leaves the expected number unchanged.
    if (digits == 0 || after.empty() || after[0] != ':' || !ParseCount(rest.substr(0, digits), &tag.number)) {
      Error(line, "tag line needs: tag N: KEY");
      return;
    }
    if (tag.number != next_tag_)
      Error(line, "tag " + std::to_string(tag.number) + ", expected " + std::to_string(next_tag_));
    // As with field positions, the written number is followed, so a gap is reported once.
    next_tag_ = tag.number + 1;
    // The name is the table's followed by the number: table ISRUN and tag 3 give ISRUN3. A table
    // name of ten characters therefore leaves no room for a tag.
    tag.name = table_.name + std::to_string(tag.number);
    if (tag.name.size() > kMaxNameLength) Error(line, "tag name " + tag.name + " longer than 10 characters");

    std::vector<std::string_view> parts;
    std::string_view body = after.substr(1);
    // Blanks are required on both sides, so a bar written without them stays inside the key or
    // option.
    constexpr std::string_view kSeparator = " | ";
    for (size_t bar; (bar = body.find(kSeparator)) != std::string_view::npos;) {
      parts.push_back(Trim(body.substr(0, bar)));
      body = body.substr(bar + kSeparator.size());
    }
    // The rest after the last separator. It is added even when empty, so parts[0] exists for the
    // key.
    parts.push_back(Trim(body));

    tag.key = std::string(parts[0]);
    if (tag.key.empty()) Error(line, "tag " + std::to_string(tag.number) + " has no key");
    bool keep_deleted = false;
    bool has_for = false;
    // The filter is put together after the options, whose order is therefore free. "for: A=1 .OR.
    // B=2" gives ".NOT.DELETED().AND.(A=1 .OR. B=2)"; with "keep deleted" it is the expression
    // alone, or empty when there is none.
    std::string for_expr;
    for (size_t i = 1; i < parts.size(); ++i) {
      std::string_view option = parts[i];
      // Takes the option's old state before it is set, so the first use passes and the second is
      // reported.
      bool repeated = false;
      if (option == "unique") {
        repeated = tag.unique;
        tag.unique = true;
      } else if (option == "descending") {
        repeated = tag.descending;
        tag.descending = true;
      } else if (option == "keep deleted") {
        repeated = keep_deleted;
        keep_deleted = true;
      } else if (option.substr(0, 4) == "for:") {
        repeated = has_for;
        has_for = true;
        // A repeated "for:" is an error, and the later expression replaces the earlier.
        for_expr = std::string(Trim(option.substr(4)));
        if (for_expr.empty()) Error(line, "'for:' without an expression");
      } else {
        Error(line, "unknown tag option " + Quote(option));
        continue;
      }
      if (repeated) Error(line, "tag option " + Quote(option) + " given twice");
    }
    // The parentheses keep a for: expression holding .OR. whole under the .AND.
    if (keep_deleted)
      tag.filter = for_expr;
    else if (for_expr.empty())
      tag.filter = kNotDeleted;
    else
      tag.filter = std::string(kNotDeleted) + ".AND.(" + for_expr + ")";
    // Reached even after errors in the key, name or options, so a tag being present does not mean
    // its line was good.
    table_.tags.push_back(std::move(tag));
  }

  std::string file_;
  // Not owned; the result must outlive the parser.
  SchemaResult* result_;
  SchemaTable table_;
  // True between a table line and its end. Field, tag and end lines are refused while it is false.
  bool open_ = false;
  int next_position_ = 1;
  int next_tag_ = 1;
};

}  // namespace

// The first three are the words a table line uses. For kFixed the path is not included; it is in
// the table's fixed_path.
const char* SchemaFolderName(SchemaFolder folder) {
  switch (folder) {
    case SchemaFolder::kData:
      return "data";
    case SchemaFolder::kSecurity:
      return "security";
    case SchemaFolder::kProgram:
      return "program";
    case SchemaFolder::kFixed:
      return "fixed";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

// Ignores case and returns null when there is no such field. The pointer leads into the vector, so
// adding fields can make it invalid.
const SchemaField* SchemaTable::FindField(std::string_view field_name) const {
  for (const SchemaField& field : fields)
    if (xb::equalsNoCase(field.name, field_name)) return &field;
  return nullptr;
}

// The pointer is good until the list of tables changes, as with FindField.
const SchemaTable* Schema::FindTable(std::string_view table_name) const {
  for (const SchemaTable& table : tables)
    if (xb::equalsNoCase(table.name, table_name)) return &table;
  return nullptr;
}

// Tables and errors are returned together: a table may be present although its lines had mistakes,
// so the caller must look at errors before using the schema. An empty text gives neither.
SchemaResult ParseSchema(std::string_view text, const std::string& file_name) {
  SchemaResult result;
  Parser parser(file_name, &result);
  int line = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a line feed is still read; pos then passes the end and stops the loop.
    if (end == std::string_view::npos) end = text.size();
    parser.Line(++line, text.substr(pos, end - pos));
    pos = end + 1;
  }
  parser.Finish();
  return result;
}

SchemaResult LoadSchema(const std::string& folder) {
  namespace fs = std::filesystem;
  SchemaResult result;
  std::vector<fs::path> files;
  // With an error code the directory calls report failure here instead of throwing.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), last; !ec && it != last; it.increment(ec))
    if (it->path().extension() == ".schema" && it->is_regular_file(ec)) files.push_back(it->path());
  // A failure while listing ends the load, since the list of files could be incomplete. A single
  // file that cannot be read is only reported and passed over below.
  if (ec) {
    result.errors.push_back(folder + ": cannot read the folder: " + ec.message());
    return result;
  }
  if (files.empty()) {
    result.errors.push_back(folder + ": no .schema files");
    return result;
  }
  // The order in which a folder is listed is not fixed. Sorting makes the tables' order, and which
  // of two duplicates counts as the first, the same on each run.
  std::sort(files.begin(), files.end());
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An empty file sets the failure state on text, not on in, so it passes the test below and
    // simply yields no tables.
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
      result.errors.push_back(path.string() + ": cannot read the file");
      continue;
    }
    SchemaResult one = ParseSchema(text.str(), path.string());
    result.errors.insert(result.errors.end(), one.errors.begin(), one.errors.end());
    // Duplicates within the file have been dealt with by the parser; this finds those between
    // files. Each table carries its file and line, so the message can name both places.
    for (SchemaTable& table : one.schema.tables) AddTable(std::move(table), &result.schema, &result.errors);
  }
  return result;
}

// The names point into the table's own strings, so the table must stay alive and unchanged for as
// long as the list is used.
std::vector<FIELD4INFO> SchemaFieldInfo(const SchemaTable& table) {
  std::vector<FIELD4INFO> info;
  info.reserve(table.fields.size() + 1);
  for (const SchemaField& field : table.fields)
    info.push_back({field.name.c_str(), field.type, static_cast<unsigned short>(field.len),
                    static_cast<unsigned short>(field.dec), 0});
  // The entry with a null name marks the end of the list, which carries no count of its own.
  info.push_back({nullptr, 0, 0, 0, 0});
  return info;
}

// As in SchemaFieldInfo, name, key and filter point into the table's strings. An empty filter is
// passed as null, which means that no record is left out.
std::vector<TAG4INFO> SchemaTagInfo(const SchemaTable& table) {
  std::vector<TAG4INFO> info;
  info.reserve(table.tags.size() + 1);
  for (const SchemaTag& tag : table.tags)
    info.push_back({tag.name.c_str(), tag.key.c_str(), tag.filter.empty() ? nullptr : tag.filter.c_str(),
                    static_cast<short>(tag.unique ? r4uniqueContinue : 0),
                    static_cast<unsigned short>(tag.descending ? r4descending : 0)});
  // Ends the list for the engine; a table without tags gives this entry alone.
  info.push_back({nullptr, nullptr, nullptr, 0, 0});
  return info;
}
