/*
 * Runs a statement in one pass over its line set, or two when a visible column shows percentages.
 * Run opens the tables, sets up the columns, asks for the output, then takes each line through
 * ClearLine, ComputeLine, Accumulate and PrintLine. The first of two passes prints nothing and
 * stops once it has filled the percentage base. Column values live in values_ and are copied to
 * the GLREPTMP record, where column formulas read them; the keywords get their line settings
 * through the global StatementRunContext. Printed text goes through Out, which applies the page
 * range, and Finish closes and delivers the result.
 */
#include "ledger/glstatement.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "base/picture.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/dates.h"
#include "data/periods.h"
#include "data/qvdata.h"
#include "engine/date4.h"
#include "engine/expr4.h"
#include "forms/codetable.h"
#include "ledger/glkeywords.h"
#include "qvtable_glacc.h"
#include "qvtable_glbal.h"
#include "qvtable_glbud.h"
#include "qvtable_glinv.h"
#include "qvtable_gljnl.h"
#include "qvtable_gljnlit.h"
#include "qvtable_glrep.h"
#include "qvtable_glrepit.h"
#include "qvtable_glreptmp.h"
#include "qvtable_isfld.h"
#include "report/rwtdialogs.h"
#include "report/rwtreport.h"
#include "shell/rights.h"

namespace {

constexpr const char* kDefaultNumberPicture = "(999,999,999.99)";
constexpr const char* kDefaultPercentPicture = "(999.99)";
constexpr int kPrintRightByte = 5;

// GLREP positions (from 0).
constexpr int kRepLineSet = 5;
constexpr int kRepTitle = 6;
constexpr int kRepNumberPicture = 10;
constexpr int kRepPercentPicture = 11;
constexpr int kRepOptions = 12;
// GLREPIT positions.
constexpr int kItLineSet = 0;
constexpr int kItType = 2;
constexpr int kItSpec = 3;
constexpr int kItDept = 4;
constexpr int kItSign = 6;
constexpr int kItReverse = 7;
constexpr int kItDescription = 8;
constexpr int kItDescription2 = 9;
constexpr int kItPrintOption = 10;
constexpr int kItOperations = 12;
// Also operation field 5 counted from kItOperations (12 + 5 = 17), so Accumulate's sixth row is
// the percentage base.
constexpr int kItPercentBase = 17;
constexpr int kItKeyword = 18;

char First(const std::string& s) { return s.empty() ? ' ' : s[0]; }

// Columns a text takes in the output file: one per byte. The preview and
// the printers give each Thai mark its blank column at the next blank, so
// a line padded by bytes keeps its columns lined up there.
int DisplayWidth(const std::string& s) { return static_cast<int>(s.size()); }
// Cut to width bytes (never between a letter and its marks), or padded
// with blanks to them.
std::string FitLeft(const std::string& s, int width) {
  if (static_cast<int>(s.size()) <= width) return s + std::string(static_cast<size_t>(width) - s.size(), ' ');
  size_t cut = static_cast<size_t>(width);
  // While the first byte left out is a mark, the cut moves back so that its letter goes too. With
  // width 10 and a mark at byte 10, bytes 0 to 8 stay and one blank fills the place.
  auto mark = [](unsigned char c) { return c == 0xD1 || (c >= 0xD4 && c <= 0xDA) || (c >= 0xE7 && c <= 0xEE); };
  while (cut > 0 && mark(static_cast<unsigned char>(s[cut]))) --cut;
  return s.substr(0, cut) + std::string(static_cast<size_t>(width) - cut, ' ');
}
std::string AlignRight(const std::string& s, int width) {
  // Longer text is returned whole, not cut, so a value wider than its column pushes the rest of
  // the line to the right.
  const int w = DisplayWidth(s);
  return w >= width ? s : std::string(static_cast<size_t>(width - w), ' ') + s;
}

// The limit is fixed and does not follow the number picture: 0.004 counts as zero, 0.005 does not.
bool Zero(double v) { return std::fabs(v) < 0.005; }

bool English() { return SessionLanguage() == 'E'; }

// A date in the engine's picture, the year in the Buddhist era when the
// company counts so.
std::string PictureDate(CQVData* db, const std::string& date) {
  if (TrimmedFieldText(date).empty()) return std::string();
  std::string d = date.substr(0, 8);
  if (Company().buddhistEra && d.size() == 8) {
    // Only the four year digits change, so d keeps its eight-character form for date4format; the
    // remainder by 10000 keeps the year within them.
    char year[8];
    std::snprintf(year, sizeof year, "%04d", GetBuddhistYear(d.c_str()) % 10000);
    d.replace(0, 4, year);
  }
  char out[64] = {0};
  date4format(d.c_str(), out, code4dateFormat(&db->cb4));
  return out;
}
std::string LongDate(const std::string& date) {
  char out[80] = {0};
  return FormatLongDate(date.c_str(), out);
}

bool MatchesAt(const std::string& text, size_t at, const char* word) {
  // Only the text is folded to upper case, so word must be given in capitals; title macros then
  // match in either case.
  const size_t n = std::strlen(word);
  if (at + n > text.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  return true;
}

std::FILE* OpenExclusive(const std::string& path) {
  // O_NOFOLLOW refuses a path whose last part is a symbolic link. Once fdopen succeeds the stream
  // owns the descriptor, so it is closed by hand only on failure.
  const int fd = OpenFileRetry(path.c_str(), O_NOFOLLOW);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace

int& CGlStatement::LastOutputChoice() {
  static int choice = 1;
  return choice;
}

CGlStatement::CGlStatement(CQVData* db, const char* rightsLow, const char* rightsHigh) : db_(db) {
  // A null half leaves its four bytes at 0. ChooseOutput replaces all eight when it can read the
  // user's rights.
  if (rightsLow != nullptr) std::memcpy(rights_.data(), rightsLow, 4);
  if (rightsHigh != nullptr) std::memcpy(rights_.data() + 4, rightsHigh, 4);
}

CGlStatement::~CGlStatement() {
  // Column has no destructor of its own, so the parsed formulas are freed here and at the start of
  // SetupColumns. The stream and temporary file are still set only when Finish has not dealt with
  // them.
  for (Column& c : columns_)
    if (c.formula != nullptr) expr4free(c.formula);
  if (out_ != nullptr) std::fclose(out_);
  if (!tempFile_.empty()) std::remove(tempFile_.c_str());
  GlStatementContext() = StatementRunContext{};
}

// Positions count from 0 while d4fieldJ counts from 1, hence the added 1 here and in Line.
std::string CGlStatement::Header(int position) const { return FieldBytes(d4fieldJ(db_->GLREP_data, position + 1)); }
std::string CGlStatement::Line(int position) const { return FieldBytes(d4fieldJ(db_->GLREPIT_data, position + 1)); }

// Builds the column list from the header and returns its length; Run stops at 0. Descriptions,
// columns and gaps add up to totalWidth_, which centres the titles and sets the length of the
// rule.
int CGlStatement::SetupColumns() {
  for (Column& c : columns_)
    if (c.formula != nullptr) expr4free(c.formula);
  columns_.clear();
  ISFLD_FLD* f = GetFldISFLD(*db_);
  descWidth_ = std::max(0, static_cast<int>(f4double(f->num1)));
  totalWidth_ = descWidth_;
  numberPicture_ = TrimmedFieldText(Header(kRepNumberPicture));
  if (TrimmedFieldText(numberPicture_).empty()) numberPicture_ = kDefaultNumberPicture;
  percentPicture_ = TrimmedFieldText(Header(kRepPercentPicture));
  if (TrimmedFieldText(percentPicture_).empty()) percentPicture_ = kDefaultPercentPicture;
  {
    // GetPictureSize takes a writable buffer, so it works on a copy. The decimals_ it yields set
    // the rounding of amounts and accumulators.
    std::string p = numberPicture_;
    int width = 0;
    GetPictureSize(p.data(), &width, &decimals_);
  }
  const int numberWidth = static_cast<int>(numberPicture_.size());
  const int percentWidth = static_cast<int>(percentPicture_.size());
  for (int k = 1; k <= kStatementColumns; ++k) {
    // Header fields lie in runs of 18, with k from 1: headings in pairs at 13 to 48, definitions
    // at 49 to 66, departments at 67 to 84, percentage flags at 85 to 102 and visibility at 103 to
    // 120.
    const std::string text = Header(48 + k);
    Column c;
    // One arithmetic sign anywhere makes the text a formula. It is parsed against GLREPTMP, so it
    // can name only what that table offers. A formula that fails to parse still keeps its place as
    // a column.
    if (text.find_first_of("+-*/") != std::string::npos) {
      c.formula = expr4parse(db_->GLREPTMP_data, Trimmed(text).c_str());
      if (c.formula == nullptr) {
        // Counted as 0; said once for the run.
        error4set(&db_->cb4, 0);
        ShowLibMessage(kMsgError, 4002, Trimmed(text).c_str());
      }
      c.keyword = nullptr;
    } else {
      c.keyword = FindStatementKeyword(text.c_str());
      // The first text that is neither formula nor known keyword ends the list, so definitions
      // after a gap are not read.
      if (c.keyword == nullptr) break;
    }
    // A hidden column is still computed and stored, so formulas can use it; it just takes no width
    // and is not printed.
    c.visible = First(Header(102 + k)) != 'N';
    if (c.visible) {
      c.heading1 = TrimmedFieldText(Header(11 + 2 * k));
      c.heading2 = TrimmedFieldText(Header(12 + 2 * k));
      c.width = std::max({numberWidth, DisplayWidth(c.heading1), DisplayWidth(c.heading2)});
      // The 2 is the gap of blanks before each printed column. With a description width of 40, the
      // default pictures (16 and 8 bytes) and short headings, one column with a percentage gives
      // 40 + 18 + 10 = 68.
      totalWidth_ += c.width + 2;
      if (First(Header(84 + k)) == 'Y') {
        c.percent = true;
        totalWidth_ += percentWidth + 2;
      }
    }
    columns_.push_back(std::move(c));
  }
  return static_cast<int>(columns_.size());
}

void CGlStatement::ClearLine() { values_.fill(0); }

void CGlStatement::StoreWork(int column) {
  DATA4* tmp = db_->GLREPTMP_data;
  // Column i goes to field i + 1; columns beyond the table's last field are not stored, so
  // formulas cannot read them.
  if (tmp == nullptr || column >= d4numFields(tmp)) return;
  f4assignDouble(d4fieldJ(tmp, column + 1), values_[static_cast<size_t>(column)]);
}

// Fills values_ for the current line; ClearLine must have run first, since some line types set
// nothing. Columns are worked from left to right and stored at once, so a formula can rely only on
// columns to its left for this line's values.
void CGlStatement::ComputeLine() {
  const char type = First(Line(kItType));
  StatementRunContext& run = GlStatementContext();
  const int n = ColumnCount();
  auto formula = [&](int i) {
    EXPR4* e = columns_[static_cast<size_t>(i)].formula;
    double v = e != nullptr ? expr4double(e) : 0;
    // A division by zero or an evaluation error counts as 0. The error code is cleared because
    // CodeBase calls refuse to work while one is set.
    if (!std::isfinite(v) || error4code(&db_->cb4) != 0) {
      error4set(&db_->cb4, 0);
      v = 0;
    }
    return v;
  };
  switch (type) {
    case 'A':
    case 'B':
    case 'I': {
      run.inventoryMode = type == 'B' ? 1 : type == 'I' ? 2 : 0;
      run.lineDept = Line(kItDept).substr(0, 4);
      const std::string spec = Line(kItSpec);
      const char sign = First(Line(kItSign));
      const StatementKeyword* override = FindStatementKeyword(Line(kItKeyword).c_str());
      for (int i = 0; i < n; ++i) {
        const Column& c = columns_[static_cast<size_t>(i)];
        run.lineSign = sign;
        double v;
        if (c.keyword == nullptr) {
          v = formula(i);
        } else {
          // The column's department goes through the run context, not the
          // scope record, whose fields the next report takes as defaults.
          run.columnDept = Header(66 + i + 1).substr(0, 4);
          // A keyword on the line replaces that of every keyword column, while formula columns
          // keep their formula.
          const StatementKeyword* k = override != nullptr ? override : c.keyword;
          v = k->Value(db_, spec.c_str());
          if (sign == '-') v = std::fabs(v);
        }
        values_[static_cast<size_t>(i)] = v;
        StoreWork(i);
      }
      // Reversal and rounding wait until every column is known, so formulas work on unrounded
      // values with their first sign. With 100, 40 and a formula of first minus second, the result
      // 60 becomes -60 along with -100 and -40. Reversing inside the first loop would turn it back
      // to 60.
      const bool reverse = First(Line(kItReverse)) == '~';
      for (int i = 0; i < n; ++i) {
        double& v = values_[static_cast<size_t>(i)];
        if (reverse) v = -v;
        RoundToDecimals(&v, decimals_);
        StoreWork(i);
      }
      // The context is shared by the whole program, so this line's settings are cleared before the
      // next line is worked.
      run.inventoryMode = 0;
      run.lineDept.clear();
      run.columnDept.clear();
      run.lineSign = ' ';
      break;
    }
    case 'N': {
      const double v = std::atof(Trimmed(Line(kItSpec)).c_str());
      for (int i = 0; i < n; ++i) values_[static_cast<size_t>(i)] = v;
      break;
    }
    case 'V': {
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(First(Trimmed(Line(kItSpec))))));
      // Letters A to E pick accumulator rows 0 to 4; another letter gives 0 in the keyword
      // columns. Formula columns are evaluated on the accumulated values stored to their left, so
      // a ratio is taken of the totals and not summed up.
      const int row = letter >= 'A' && letter <= 'E' ? letter - 'A' : -1;
      for (int i = 0; i < n; ++i) {
        double v = 0;
        if (columns_[static_cast<size_t>(i)].keyword == nullptr)
          v = formula(i);
        else if (row >= 0 && !acc_.empty())
          v = acc_[static_cast<size_t>(row)][static_cast<size_t>(i)];
        values_[static_cast<size_t>(i)] = v;
        StoreWork(i);
      }
      break;
    }
    // Text, rule and page-break lines keep the zeros of ClearLine. Accumulate still applies their
    // operations, so '0' can reset a row there, while '*' would also bring it to 0.
    default: break;
  }
}

void CGlStatement::Accumulate(bool prepass) {
  if (acc_.empty()) acc_.assign(6, {});
  // The sixth row is the percentage base. It is changed only in the first pass, so it stays fixed
  // while the lines print.
  const int rows = prepass ? 6 : 5;
  for (int r = 0; r < rows; ++r) {
    const char op = First(Line(kItOperations + r));
    for (int i = 0; i < ColumnCount(); ++i) {
      double& e = acc_[static_cast<size_t>(r)][static_cast<size_t>(i)];
      const double v = values_[static_cast<size_t>(i)];
      switch (op) {
        case '+': e += v; break;
        case '-': e -= v; break;
        case '*':
          e *= v;
          RoundToDecimals(&e, decimals_);
          break;
        case '/':
          // Dividing by exactly 0 sets the entry to 0, so no infinity is carried into later lines.
          if (v == 0) {
            e = 0;
          } else {
            e /= v;
            RoundToDecimals(&e, decimals_);
          }
          break;
        case '0': e = 0; break;
        // Rows start at 0, so on a fresh row '<' can give only 0 or less, and '>' only 0 or more.
        case '<': e = std::min(e, v); break;
        case '>': e = std::max(e, v); break;
        default: break;
      }
    }
  }
}

double CGlStatement::Percentage(int column, double value) const {
  if (acc_.size() < 6) return 0;
  const double base = acc_[5][static_cast<size_t>(column)];
  // A column without a base shows 0 percent. Otherwise 250 over a base of 1000 gives 25.
  if (Zero(base)) return 0;
  return value * 100 / base;
}

bool CGlStatement::AllZero() const {
  // Hidden columns count too: a line whose only amount is in a hidden column is not treated as
  // zero.
  for (int i = 0; i < ColumnCount(); ++i)
    if (!Zero(values_[static_cast<size_t>(i)])) return false;
  return true;
}

namespace {

// A value that shows as zero at its decimals is zero: a reversed or
// subtracted nothing never prints "-0.00".
double NoNegativeZero(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", std::max(0, std::min(decimals, 15)), v);
  // The text decides: at two decimals -0.004 prints as "-0.00" and becomes 0, while 0.006 prints
  // as "0.01" and is kept.
  return std::strspn(text, "-0.") == std::strlen(text) ? 0.0 : v;
}

// The places after the point of a picture.
int PictureDecimals(const std::string& picture) {
  const size_t dot = picture.find('.');
  if (dot == std::string::npos) return 0;
  int n = 0;
  // Stops at the first character that is not a 9, so "(999.99)" gives 2.
  for (size_t i = dot + 1; i < picture.size() && picture[i] == '9'; ++i) ++n;
  return n;
}

}  // namespace

std::string CGlStatement::FormatAmount(double v) const {
  std::string out(numberPicture_.size() + 8, '\0');
  FormatNumber(out.data(), v, numberPicture_.c_str(), 0, 0);
  return std::string(out.c_str());
}
std::string CGlStatement::FormatPercent(double v) const {
  std::string out(percentPicture_.size() + 8, '\0');
  FormatNumber(out.data(), v, percentPicture_.c_str(), 0, 0);
  return std::string(out.c_str());
}

void CGlStatement::Out(const std::string& text) {
  // Pages outside the range are still composed and counted, only not written, so page numbers and
  // breaks match those of a full run.
  if (page_ < firstPage_ || page_ > lastPage_ || text.empty()) return;
  if (output_ == 2 && !printNow_) {
    const ReportPrinterHooks& printer = ReportPrinter();
    if (printer.write) printer.write(text.data(), text.size());
    return;
  }
  if (out_ != nullptr) std::fwrite(text.data(), 1, text.size(), out_);
}

void CGlStatement::EndLine() {
  Out("\n");
  ++lineCount_;
}

void CGlStatement::NewPage(bool heading) {
  // The feed is sent before page_ goes up, so it belongs to the page it ends. With a range from
  // page 2, the feed of page 1 is dropped and no blank sheet leads the output.
  Out(output_ == 1 ? "\f\n" : "\f");
  ++page_;
  lineCount_ = 0;
  if (heading) PrintPageHeader();
}

std::string CGlStatement::ExpandTitle(const std::string& title) {
  ISFLD_FLD* f = GetFldISFLD(*db_);
  std::string out;
  for (size_t i = 0; i < title.size(); ++i) {
    if (title[i] != '\\') {
      out += title[i];
      continue;
    }
    const size_t at = i + 1;
    if (MatchesAt(title, at, "NAME")) {
      out += English() ? Company().englishName : Company().thaiName;
      // i stands on the backslash, so adding the word's length puts it on the last letter and the
      // loop steps past it. The other macros do the same.
      i += 4;
    } else if (MatchesAt(title, at, "END_PRD")) {
      out += LongDate(FieldBytes(f->date2));
      i += 7;
    } else if (MatchesAt(title, at, "END_QTR")) {
      const int p = static_cast<int>(f4double(f->asperiod));
      char end[9] = {0};
      // Rounds the period up to the last one of its quarter: period 5 gives (7 / 3) * 3 = 6. If
      // the dates cannot be found, the macro expands to nothing.
      if (GetPeriodDates(((p + 2) / 3) * 3, nullptr, end) == 0) out += LongDate(std::string(end, 8));
      i += 7;
    } else if (MatchesAt(title, at, "DATE")) {
      out += PictureDate(db_, WorkingDate() != nullptr ? WorkingDate() : "");
      i += 4;
    } else if (MatchesAt(title, at, "TIME")) {
      char now[9] = {0};
      date4timeNow(now);
      out += std::string(now, 8);
      i += 4;
    } else if (MatchesAt(title, at, "D1")) {
      out += PictureDate(db_, FieldBytes(f->date1));
      i += 2;
    } else if (MatchesAt(title, at, "D2")) {
      out += PictureDate(db_, FieldBytes(f->date2));
      i += 2;
    } else if (MatchesAt(title, at, "DEPT") || MatchesAt(title, at, "DEP")) {
      // DEPT also matches DEP, so the longer word decides: \DEPT gives the department's name, \DEP
      // its second name. An unknown code is printed as it is.
      const bool second = !MatchesAt(title, at, "DEPT");
      const std::string code = (FieldBytes(f->dep1) + "    ").substr(0, 4);
      if (SeekDepartmentCode(db_, code.c_str()) == 0)
        out += TrimmedFieldText(second ? GetDepartmentName2(db_, code.c_str()) : GetDepartmentName(db_, code.c_str()));
      else
        out += code;
      i += second ? 3 : 4;
    } else {
      out += '\\';
    }
  }
  return out;
}

void CGlStatement::PrintTitles() {
  // Prints up to the last title in use, so a blank title between two others keeps its row.
  int last = -1;
  for (int t = 0; t < 4; ++t)
    if (!TrimmedFieldText(Header(kRepTitle + t)).empty()) last = t;
  for (int t = 0; t <= last; ++t) {
    const std::string text = ExpandTitle(TrimmedFieldText(Header(kRepTitle + t)));
    std::string line = sdf_ ? "\"" : std::string(static_cast<size_t>(left_), ' ');
    // Centres on the whole width: with 80 and a title of 20 bytes, lead is 40 - 10 = 30. The page
    // label then gets the remaining 80 - 30 - 20 = 30 places and ends at the right edge.
    const int lead = std::max(0, totalWidth_ / 2 - DisplayWidth(text) / 2);
    line += std::string(static_cast<size_t>(lead), ' ') + text;
    if (t == 0) {
      char label[64];
      std::snprintf(label, sizeof label, "%s : %2d", English() ? "Page" : "\xcb\xb9\xe9\xd2", page_);
      const int field = totalWidth_ - lead - static_cast<int>(text.size());
      char padded[512];
      std::snprintf(padded, sizeof padded, "%*s", std::max(0, std::min(field, 400)), label);
      line += padded;
    }
    if (sdf_) line += "\"";
    Out(line);
    EndLine();
  }
}

void CGlStatement::PrintHeadingRow(bool first) {
  bool any = false;
  for (const Column& c : columns_)
    if (c.visible && !TrimmedFieldText(first ? c.heading1 : c.heading2).empty()) any = true;
  // A heading row with no text in a visible column is left out altogether and takes no line of the
  // page.
  if (!any) return;
  std::string line = sdf_ ? "\"\"" : std::string(static_cast<size_t>(left_ + descWidth_), ' ');
  const int pw = static_cast<int>(percentPicture_.size());
  for (const Column& c : columns_) {
    if (!c.visible) continue;
    const std::string& h = first ? c.heading1 : c.heading2;
    line += sdf_ ? ",\"" + h + "\"" : "  " + AlignRight(h, c.width);
    if (c.percent) {
      const std::string p = first ? "% " : "";
      line += sdf_ ? ",\"" + p + "\"" : "  " + AlignRight(p, pw);
    }
  }
  Out(line);
  EndLine();
}

void CGlStatement::PrintPageHeader() {
  // Margin, titles, rule and headings all pass through EndLine, so they count towards the lines of
  // the page.
  for (int i = 0; i < top_; ++i) EndLine();
  PrintTitles();
  std::string rule = sdf_ ? "\"" : std::string(static_cast<size_t>(left_), ' ');
  rule += std::string(static_cast<size_t>(totalWidth_), '-');
  if (sdf_) rule += "\"";
  Out(rule);
  EndLine();
  PrintHeadingRow(true);
  PrintHeadingRow(false);
}

void CGlStatement::PrintLine() {
  const char type = First(Line(kItType));
  std::string desc = Line(English() ? kItDescription2 : kItDescription);
  const char option = First(Line(kItPrintOption));
  if (option == 'C') {
    const std::string text = TrimmedFieldText(desc);
    // Centres the text on column 30 of a 60-byte field: 20 bytes get 20 blanks before them. The
    // description width may cut the result again below.
    const int start = std::max(0, 30 - DisplayWidth(text) / 2);
    desc = std::string(static_cast<size_t>(start), ' ') + text;
    desc = FitLeft(desc, 60);
  }
  bool print = true;
  if (option == 'N') print = false;
  if (option == 'Z' && AllZero()) print = false;
  // The run's zero-line option is applied last and replaces the line's own choice: 'Y' prints
  // every line, '0' drops amount lines that are all zero and prints the rest.
  const char zeroOption = First(std::string(f4ptr(GetFldISFLD(*db_)->prnall), 1));
  if (zeroOption == 'Y') {
    print = true;
  } else if (zeroOption == '0') {
    // strchr also finds the closing null of its list, so a type of 0 has to be ruled out
    // separately.
    print = !(std::strchr("AVBI", type) != nullptr && type != 0 && AllZero());
  }
  if (!print) return;
  // Page breaks come after the print test, so a suppressed line breaks no page. 'P' starts the new
  // page with its header, 'F' without.
  if (type == 'F' || type == 'P') {
    NewPage(type == 'P');
    return;
  }
  // Tested before a line is written, so a statement that ends exactly at the foot of a page opens
  // no further one. With pageLines_ at 0 the text runs on without breaks.
  if (pageLines_ >= 1 && lineCount_ == pageLines_) NewPage(true);
  std::string line;
  if (sdf_)
    line = "\"" + TrimmedFieldText(desc) + "\"";
  else
    line = std::string(static_cast<size_t>(left_), ' ') + FitLeft(desc, descWidth_);
  const int pw = static_cast<int>(percentPicture_.size());
  if (type == '-' || type == '=') {
    for (const Column& c : columns_) {
      if (!c.visible) continue;
      const std::string rule(static_cast<size_t>(c.width), type);
      line += sdf_ ? ",\"" + rule + "\"" : "  " + rule;
      if (c.percent) {
        const std::string p(static_cast<size_t>(pw), type);
        line += sdf_ ? ",\"" + p + "\"" : "  " + p;
      }
    }
  } else if (type != 'T') {
    for (int i = 0; i < ColumnCount(); ++i) {
      const Column& c = columns_[static_cast<size_t>(i)];
      if (!c.visible) continue;
      const double v = NoNegativeZero(values_[static_cast<size_t>(i)], decimals_);
      char text[64];
      if (sdf_) {
        std::snprintf(text, sizeof text, ",%.*f", decimals_, v);
        line += text;
      } else {
        line += "  " + AlignRight(FormatAmount(v), c.width);
      }
      if (c.percent) {
        // Rounded to the decimals that will be shown, which for separated values are always 2 and
        // otherwise those of the percentage picture.
        const double p = NoNegativeZero(Percentage(i, v), sdf_ ? 2 : PictureDecimals(percentPicture_));
        if (sdf_) {
          std::snprintf(text, sizeof text, ",%.2f", p);
          line += text;
        } else {
          line += "  " + AlignRight(FormatPercent(p), pw);
        }
      }
    }
  }
  Out(line);
  EndLine();
}

void CGlStatement::ReadOptions(const std::string& options) {
  std::string lower = options;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto number = [&](const char* key, int* target) {
    const size_t at = lower.find(key);
    if (at == std::string::npos) return false;
    *target = std::atoi(lower.c_str() + at + std::strlen(key));
    return true;
  };
  number("left=", &left_);
  // A key that is absent leaves its target alone. Run sets pageLines_ to -1 beforehand, so
  // "lines=0" turns page breaks off while no entry falls back to the run parameter.
  if (!number("lines=", &pageLines_)) number("line=", &pageLines_);
  number("top=", &top_);
  left_ = std::max(0, left_);
  top_ = std::max(0, top_);
}

// Sends each backslash number as one byte, together with the letters directly after it: "\27E"
// gives byte 27 and then E. Other text is skipped, so a setting such as "left=5" needs a blank
// before it, or its letters would go along.
void CGlStatement::SendPrinterCodes(const std::string& options) {
  std::string bytes;
  for (size_t i = 0; i < options.size(); ++i) {
    if (options[i] != '\\') continue;
    size_t j = i + 1;
    if (j >= options.size() || !std::isdigit(static_cast<unsigned char>(options[j]))) continue;
    int value = 0;
    while (j < options.size() && std::isdigit(static_cast<unsigned char>(options[j]))) value = value * 10 + (options[j++] - '0');
    bytes += static_cast<char>(value & 0xFF);
    while (j < options.size() && std::isalpha(static_cast<unsigned char>(options[j]))) bytes += options[j++];
    i = j - 1;
  }
  const ReportPrinterHooks& printer = ReportPrinter();
  if (!bytes.empty() && printer.write) printer.write(bytes.data(), bytes.size());
}

bool CGlStatement::ChooseOutput() {
  int choice = LastOutputChoice();
  RwtDialogs& dialogs = ReportDialogs();
  if (!dialogs.AskOutput(&choice)) return false;
  if (choice < 1 || choice > 3) choice = 1;
  // Kept before rights or the print mode change it, so the next run offers what the user picked.
  LastOutputChoice() = choice;
  char rights[8] = {0};
  const char* module = db_->moduleCode != nullptr ? db_->moduleCode : "";
  if (GetModuleRights(module, SessionUserId(), rights, nullptr) == 0) std::memcpy(rights_.data(), rights, 8);
  if (rights_[kPrintRightByte] == 3 && choice != 1) {
    ShowLibMessage(0, kMsgStatementRight, SessionUserId(), module);
    choice = 1;
  }
  const ReportPrinterHooks& printer = ReportPrinter();
  // In this mode the statement is written to the temporary file as for the screen, and Finish
  // passes printNow to the previewer.
  if (choice == 2 && printer.printMode && printer.printMode() > 0) {
    choice = 1;
    printNow_ = true;
  }
  output_ = choice;
  if (choice == 1) {
    std::string name = std::string(is_path) + "/GLXXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    tempFile_ = name;
    out_ = fdopen(fd, "wb");
    if (out_ == nullptr) ::close(fd);
    return out_ != nullptr;
  }
  if (choice == 2) {
    if (!printer.open) {
      ShowLibMessage(kMsgError, 9104);
      return false;
    }
    if (!printer.open("Financial Report")) return false;
    printerOpen_ = true;
    return true;
  }
  int sdf = 0;
  if (!dialogs.AskFileType(&sdf)) return false;
  sdf_ = sdf != 0;
  const std::string proposed = MakeOutputPath("GLSTM", "");
  std::string path = proposed;
  // Looks for a dot only after the last slash, so one in a folder name does not count. Without a
  // slash, npos + 1 wraps to 0 and the whole name is searched.
  if (path.find('.', path.find_last_of('/') + 1) == std::string::npos) path += ".txt";
  if (!dialogs.AskSaveFile(&path) || TrimmedFieldText(path).empty()) return false;
  if (path != proposed) SetOutputFileOverride(path.c_str());
  out_ = OpenExclusive(path);
  outputPath_ = path;
  return out_ != nullptr;
}

// Closes the stream first, so buffered text is in the file before the previewer opens it. The
// temporary file is removed as soon as the previewer returns, so the hook must be done with it by
// then.
void CGlStatement::Finish() {
  if (out_ != nullptr) {
    std::fclose(out_);
    out_ = nullptr;
  }
  const ReportPrinterHooks& printer = ReportPrinter();
  if (output_ == 1 && !tempFile_.empty()) {
    const ReportPreviewHook& preview = ReportPreviewer();
    if (preview) {
      RwtPreviewRequest request;
      request.path = tempFile_;
      request.name = TrimmedFieldText(Header(0));
      request.mayPrint = printNow_ || rights_[kPrintRightByte] != 3 ? 1 : 0;
      request.lineWidth = 0;
      request.printNow = printNow_ ? 1 : 0;
      request.printMode = 0;
      request.landscape = 0;
      preview(request);
    }
    std::remove(tempFile_.c_str());
    tempFile_.clear();
  } else if (output_ == 2 && printerOpen_) {
    if (printer.close) printer.close();
    printerOpen_ = false;
  }
}

void CGlStatement::Run() {
  CQVData& db = *db_;
  if (UseISFLD(db) == nullptr || UseGLREPTMP(db) == nullptr || SelectGLACC1(db) == nullptr ||
      SelectGLBAL1(db) == nullptr || SelectGLBUD1(db) == nullptr || UseGLJNL(db) == nullptr ||
      UseGLJNLIT(db) == nullptr || UseGLINV(db) == nullptr || SelectGLREPIT1(db) == nullptr ||
      UseGLREP(db) == nullptr || error4code(&db.cb4) != 0)
    return;
  // A statement without usable columns ends here, before the user is asked anything.
  if (SetupColumns() == 0) return;
  if (!ChooseOutput()) {
    Finish();
    return;
  }
  acc_.assign(6, {});
  left_ = 0;
  pageLines_ = -1;
  top_ = 0;
  const std::string options = Header(kRepOptions);
  if (!TrimmedFieldText(options).empty()) {
    ReadOptions(options);
    // Needs ChooseOutput to have run: the codes go only to a printer that is open, not into a file
    // or the preview.
    if (output_ == 2 && !printNow_) SendPrinterCodes(options);
  }
  ISFLD_FLD* f = GetFldISFLD(db);
  if (pageLines_ < 0) pageLines_ = static_cast<int>(f4double(f->line));
  if (pageLines_ < 0) pageLines_ = 0;
  firstPage_ = static_cast<int>(f4double(f->page1));
  lastPage_ = static_cast<int>(f4double(f->page2));
  if (firstPage_ < 1) firstPage_ = 1;
  // Page limits below 1 mean no limit: printing starts at page 1 and ends at 9999.
  if (lastPage_ < 1) lastPage_ = 9999;
  GlStatementContext() = StatementRunContext{};
  GlStatementContext().running = true;
  bool percent = false;
  for (const Column& c : columns_) percent = percent || c.percent;
  // Padded to the full eight bytes, both for the seek and for the comparison that ends the loop.
  const std::string lineSet = (Header(kRepLineSet) + "        ").substr(0, 8);
  DATA4* lines = db.GLREPIT_data;
  for (int pass = percent ? 0 : 1; pass < 2; ++pass) {
    prepass_ = pass == 0;
    page_ = 1;
    lineCount_ = 0;
    // Rows A to E start again at 0 in each pass; row 5 is left alone because it carries the base
    // from the first pass to the second.
    for (int r = 0; r < 5; ++r) acc_[static_cast<size_t>(r)].fill(0);
    if (!prepass_) PrintPageHeader();
    SelectGLREPIT1(db);
    d4seekN(lines, lineSet.c_str(), 8);
    for (; !d4eof(lines); d4skip(lines, 1)) {
      // Ends the loop at the next line set, and at once when the seek found no line and stopped on
      // a later key.
      if (Line(kItLineSet) != lineSet) break;
      ClearLine();
      ComputeLine();
      Accumulate(prepass_);
      if (prepass_) {
        // The first line with a base operation settles the base, after Accumulate has applied it.
        // The lines before it had to be worked too, because that line may show an accumulator.
        if (!TrimmedFieldText(Line(kItPercentBase).substr(0, 1)).empty()) break;
        continue;
      }
      PrintLine();
    }
  }
  GlStatementContext() = StatementRunContext{};
  Out("\f");
  Finish();
}

// Returns 0 in every case, also when the user cancels or a table cannot be opened.
int PrintGlStatement(CQVData* db, const char rights[8]) {
  CGlStatement statement(db, rights, rights != nullptr ? rights + 4 : nullptr);
  statement.Run();
  return 0;
}
