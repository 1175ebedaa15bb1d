// Reading and checking seed files, and appending their records.
#include "tools/qvinstall/seed.h"
#include "engine/file4.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace qvinstall {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  size_t begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(' ') - begin + 1);
}

// Leading blanks stay, unlike in TrimBlanks, because in a text or memo field they are content.
std::string_view TrimTrailingBlanks(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// An empty string is refused, which is how SplitNumber turns down "-", ".5" and "5.".
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "-123.45": an optional minus, digits, and a point with digits. Gives the
// integer digits without leading zeros, the decimals and whether any digit
// is not zero.
bool SplitNumber(std::string_view s, bool* negative, std::string_view* integer, std::string_view* decimals,
                 bool* nonzero) {
  *negative = !s.empty() && s[0] == '-';
  if (*negative) s.remove_prefix(1);
  size_t point = s.find('.');
  *integer = s.substr(0, point);
  *decimals = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  if (!AllDigits(*integer)) return false;
  if (point != std::string_view::npos && !AllDigits(*decimals)) return false;
  *nonzero = integer->find_first_not_of('0') != std::string_view::npos ||
             decimals->find_first_not_of('0') != std::string_view::npos;
  // "007" becomes "7" and "000" becomes empty, so a caller that counts digits has to allow one for
  // a bare zero.
  size_t first = integer->find_first_not_of('0');
  *integer = first == std::string_view::npos ? std::string_view() : integer->substr(first);
  return true;
}

// Names the field's type and size in messages, as "N 8 2" or "C 10"; decimals appear for type N
// alone.
std::string FieldShape(const SchemaField& field) {
  std::string shape = std::string(1, field.type) + " " + std::to_string(field.len);
  if (field.type == 'N') shape += " " + std::to_string(field.dec);
  return shape;
}

// Splits at every tab and keeps empty cells: "a", tab, tab, "b" gives "a", "", "b", and a tab at
// the end gives an empty last cell. There is no escape, so a value cannot hold a tab or line
// break. The cells are views into line and are valid only as long as its text.
std::vector<std::string_view> Cells(std::string_view line) {
  std::vector<std::string_view> cells;
  size_t pos = 0;
  while (true) {
    size_t tab = line.find('\t', pos);
    if (tab == std::string_view::npos) {
      cells.push_back(line.substr(pos));
      return cells;
    }
    cells.push_back(line.substr(pos, tab - pos));
    pos = tab + 1;
  }
}

}  // namespace

Cp874Converter::Cp874Converter() : cd_(iconv_open("CP874", "UTF-8")) {}

Cp874Converter::~Cp874Converter() {
  // iconv_open reports failure as -1 cast to iconv_t, which is no descriptor to close.
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
}

bool Cp874Converter::Convert(std::string_view utf8, std::string* out) {
  bool ascii = true;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    out->assign(utf8);
    return true;
  }
  // Without a descriptor, ASCII text has already been converted above and only other text fails.
  if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
  // The descriptor is reused for each cell, so this returns it to its initial state, which a
  // conversion that stopped halfway may have left.
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  // Code page 874 takes one byte per character, never more than UTF-8 does.
  out->assign(utf8.size(), '\0');
  // iconv takes a pointer to non-const input but does not write through it.
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* to = out->data();
  size_t to_left = out->size();
  // The second call, with no input, writes out whatever the conversion still holds back; it has to
  // come before the length is taken from to_left.
  if (iconv(cd_, &in, &in_left, &to, &to_left) == static_cast<size_t>(-1) ||
      iconv(cd_, nullptr, nullptr, &to, &to_left) == static_cast<size_t>(-1)) {
    out->clear();
    return false;
  }
  // Cuts the buffer to the bytes written: two Thai letters are 6 bytes in UTF-8 and 2 here, so
  // to_left is 4 and the size becomes 2.
  out->resize(out->size() - to_left);
  return true;
}

int SeedFile::Column(std::string_view field_name) const {
  for (size_t i = 0; i < columns.size(); ++i)
    if (xb::equalsNoCase(columns[i]->name, field_name)) return static_cast<int>(i);
  return -1;
}

int SeedFile::AddColumn(const SchemaField* field) {
  columns.push_back(field);
  // Every record must have exactly one value per column, since AppendSeedRecords indexes both with
  // the same number. The empty value added here leaves the field blank until a caller fills it.
  for (SeedRecord& record : records) record.values.emplace_back();
  return static_cast<int>(columns.size()) - 1;
}

std::string CheckSeedValue(const SchemaField& field, std::string_view value, std::string* checked) {
  checked->clear();
  if (field.type == 'C' || field.type == 'M') {
    // Blanks at the end are the field's padding anyway.
    std::string_view text = TrimTrailingBlanks(value);
    // One byte is one character in the code page, so the byte count can be compared with the field
    // length.
    if (field.type == 'C' && text.size() > static_cast<size_t>(field.len))
      return std::to_string(text.size()) + " characters do not fit " + FieldShape(field);
    checked->assign(text);
    return {};
  }
  std::string_view text = TrimBlanks(value);
  // A blank cell is good for any type that reaches this point and leaves checked empty, which the
  // writer takes as a blank field.
  if (text.empty()) return {};
  switch (field.type) {
    case 'N': {
      bool negative = false, nonzero = false;
      std::string_view integer, decimals;
      if (!SplitNumber(text, &negative, &integer, &decimals, &nonzero))
        return "'" + std::string(text) + "' is not a number";
      if (decimals.size() > static_cast<size_t>(field.dec))
        return "'" + std::string(text) + "' has more decimals than " + FieldShape(field);
      // The stored text: sign, integer digits (at least one), point and decimals.
      size_t width = (negative && nonzero ? 1 : 0) + std::max<size_t>(integer.size(), 1) +
                     (field.dec > 0 ? static_cast<size_t>(field.dec) + 1 : 0);
      // The width is that of the stored form, not of the text typed. For N 6 2, "-123.4" is stored
      // as "-123.40", 1 + 3 + 3 = 7, and is refused although it has six characters. "-0.00" counts
      // no sign, as nothing in it is nonzero, and takes 4.
      if (width > static_cast<size_t>(field.len))
        return "'" + std::string(text) + "' does not fit " + FieldShape(field);
      break;
    }
    case 'B': {
      bool negative = false, nonzero = false;
      std::string_view integer, decimals;
      if (!SplitNumber(text, &negative, &integer, &decimals, &nonzero))
        return "'" + std::string(text) + "' is not a number";
      break;
    }
    case 'I': {
      long v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      // The end test refuses trailing text such as "12x", and the range test is needed where long
      // is wider than 32 bits.
      if (ec != std::errc() || end != text.data() + text.size() || v < INT32_MIN || v > INT32_MAX)
        return "'" + std::string(text) + "' is not a 32-bit integer";
      break;
    }
    case 'D': {
      std::string date(text);
      if (date.size() != 8 || !AllDigits(date) || date4long(date.c_str()) <= 0)
        return "'" + std::string(text) + "' is not a date CCYYMMDD";
      break;
    }
    case 'L':
      if (text != "T" && text != "F") return "'" + std::string(text) + "' is not T or F";
      break;
    default:
      return std::string("fields of type ") + field.type + " cannot be seeded";
  }
  checked->assign(text);
  return {};
}

bool ParseSeed(std::string_view text, const std::string& path, const SchemaTable& table, SeedFile* out,
               std::vector<std::string>* errors) {
  // The list may already hold errors from elsewhere, so success is judged by whether it grew
  // during this call.
  const size_t errors_before = errors->size();
  auto error = [&](int line, const std::string& what) {
    errors->push_back(path + ":" + std::to_string(line) + ": " + what);
  };
  *out = SeedFile{};
  out->path = path;
  // Only pointers to the table and its fields are kept, so table must outlive out.
  out->table = &table;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  Cp874Converter converter;
  bool have_header = false;
  int line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a newline this goes one past the end of the text, which ends the
    // loop.
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Skipped lines have been counted already, so reported numbers match the file. Only a '#' in
    // the first position makes a comment, and a line of tabs alone is still a record of empty
    // cells.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> cells = Cells(line);

    if (!have_header) {
      have_header = true;
      for (std::string_view cell : cells) {
        std::string_view name = TrimBlanks(cell);
        const SchemaField* field = table.FindField(name);
        if (field == nullptr) {
          error(line_number, "table " + table.name + " has no field '" + std::string(name) + "'");
        } else if (out->Column(field->name) >= 0) {
          error(line_number, "field " + field->name + " named twice");
        } else {
          out->columns.push_back(field);
        }
      }
      // Without a good header the cells cannot be matched to fields, so reading stops here, after
      // all its names were checked. Errors in later lines do not stop it, so one run reports them
      // all.
      if (errors->size() != errors_before) return false;
      continue;
    }

    if (cells.size() != out->columns.size()) {
      error(line_number, std::to_string(cells.size()) + " cells, the header names " +
                             std::to_string(out->columns.size()) + " fields");
      continue;
    }
    SeedRecord record;
    record.line = line_number;
    record.values.resize(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      const SchemaField& field = *out->columns[i];
      std::string converted;
      if (!converter.Convert(cells[i], &converted)) {
        error(line_number, "field " + field.name + ": a character has no code in code page 874");
        continue;
      }
      std::string why = CheckSeedValue(field, converted, &record.values[i]);
      if (!why.empty()) error(line_number, "field " + field.name + ": " + why);
    }
    // A record with bad cells is stored too, with those values empty, so out may be used only when
    // the result is true.
    out->records.push_back(std::move(record));
  }
  if (!have_header) error(line_number > 0 ? line_number : 1, "no header line naming the fields");
  return errors->size() == errors_before;
}

bool AppendSeedRecords(DATA4* d, const SeedFile& seed, std::vector<std::string>* errors) {
  std::vector<FIELD4*> fields;
  for (const SchemaField* column : seed.columns) {
    // All fields are looked up before the first append, so a missing one leaves the table
    // untouched.
    FIELD4* f = d4field(d, column->name.c_str());
    if (f == nullptr) {
      errors->push_back(seed.path + ": table " + std::string(d4alias(d)) + " has no field " + column->name);
      return false;
    }
    fields.push_back(f);
  }
  for (const SeedRecord& record : seed.records) {
    auto error = [&](const std::string& what) {
      errors->push_back(seed.path + ":" + std::to_string(record.line) + ": " + what);
    };
    if (d4blank(d) < 0) {
      error("cannot prepare the record");
      return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& value = record.values[i];
      if (value.empty()) continue;  // the blank record has it already
      FIELD4* f = fields[i];
      switch (seed.columns[i]->type) {
        case 'N':
        case 'B': {
          double v = 0;
          // The result is not tested, because values must have passed CheckSeedValue before.
          // from_chars always reads a point as the decimal sign, whatever the locale.
          std::from_chars(value.data(), value.data() + value.size(), v);
          f4assignDouble(f, v);
          if (f4ptr(f)[0] == '*') {
            error("field " + seed.columns[i]->name + ": '" + value + "' does not fit");
            return false;
          }
          break;
        }
        case 'I': {
          long v = 0;
          std::from_chars(value.data(), value.data() + value.size(), v);
          f4assignLong(f, v);
          break;
        }
        case 'M':
          if (f4memoAssignN(f, value.data(), value.size()) < 0) {
            error("field " + seed.columns[i]->name + ": cannot write the memo");
            return false;
          }
          break;
        // C, D and L values are stored as the text they are; CheckSeedValue refuses a value for
        // any other type.
        default:
          f4assignN(f, value.data(), value.size());
      }
    }
    // The first failure ends the run, and records appended before it are not taken back here.
    if (d4append(d) < 0) {
      error("cannot append the record to " + std::string(d4fileName(d)));
      return false;
    }
  }
  return true;
}

}  // namespace qvinstall
