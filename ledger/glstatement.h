// The financial statement generator: reads a statement (GLREP header and
// its GLREPIT lines), computes up to 18 columns per line from the ledger
// through the statement keywords, keeps five accumulators and a percentage
// base, and writes a plain page layout (or comma-separated values) to the
// preview, the printer or a file.
//
// The table set stands on the statement to print and its ISFLD record holds
// the run parameters (period, dates, department, page range, lines per
// page, zero-line option, description width). One object serves one run.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

struct CQVData;
struct EXPR4;
struct StatementKeyword;

constexpr int kStatementColumns = 18;
constexpr int kMsgStatementRight = 1039;  // LIB: print right 3, output to the screen

class CGlStatement {
 public:
  // rightsLow and rightsHigh: the module's right bytes 0 to 3 and 4 to 7.
  CGlStatement(CQVData* db, const char* rightsLow, const char* rightsHigh);
  ~CGlStatement();
  CGlStatement(const CGlStatement&) = delete;
  CGlStatement& operator=(const CGlStatement&) = delete;

  void Run();

  // The steps of a run, each on the current statement.
  int SetupColumns();
  void ComputeLine();
  void Accumulate(bool prepass);
  void PrintLine();
  void PrintPageHeader();
  void SendPrinterCodes(const std::string& options);
  bool ChooseOutput();

  // What the steps leave, for the tests.
  double Value(int column) const { return values_[static_cast<size_t>(column)]; }
  double Accumulator(int row, int column) const { return acc_[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
  int TotalWidth() const { return totalWidth_; }
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  int LeftMargin() const { return left_; }
  int TopMargin() const { return top_; }
  int PageLines() const { return pageLines_; }
  // The title with its macros expanded.
  std::string ExpandTitle(const std::string& title);
  // Reads "left=", "line="/"lines=" and "top=" from the options text.
  void ReadOptions(const std::string& options);
  // Percentage of value over the base entry of column.
  double Percentage(int column, double value) const;

  // The output choice of the last run since the program started (1 screen,
  // 2 printer, 3 file).
  static int& LastOutputChoice();

 private:
  struct Column {
    int width = 0;
    std::string heading1, heading2;
    const StatementKeyword* keyword = nullptr;
    EXPR4* formula = nullptr;
    bool visible = true;
    bool percent = false;
  };

  std::string Header(int position) const;
  std::string Line(int position) const;
  void ClearLine();
  void StoreWork(int column);
  void Out(const std::string& text);
  void EndLine();
  void NewPage(bool heading);
  void PrintTitles();
  void PrintHeadingRow(bool first);
  bool AllZero() const;
  std::string FormatAmount(double v) const;
  std::string FormatPercent(double v) const;
  void Finish();

  CQVData* db_;
  std::array<char, 8> rights_{};
  std::vector<Column> columns_;
  std::vector<std::array<double, kStatementColumns>> acc_;
  std::array<double, kStatementColumns> values_{};
  std::string numberPicture_, percentPicture_;
  int decimals_ = 2;
  bool prepass_ = false;
  int totalWidth_ = 0;
  int page_ = 1;
  int lineCount_ = 0;
  int descWidth_ = 0;
  int left_ = 0;
  int pageLines_ = -1;
  int top_ = 0;
  bool sdf_ = false;
  int output_ = 1;
  bool printNow_ = false;
  bool printerOpen_ = false;
  std::string tempFile_;
  std::string outputPath_;
  std::FILE* out_ = nullptr;
  int firstPage_ = 1, lastPage_ = 9999;
};

// The run without a window: prints the statement GLREP of db stands on with
// the given rights; what report 6514 of the report window and the designer
// call.
int PrintGlStatement(CQVData* db, const char rights[8]);
