// The statement designer, Financial Statement (45055): statement headers
// (titles, pictures, options, 18 columns) with their lines, printing a
// statement through the generator, printing its definition, copying a
// statement under a new code and renumbering its lines. The saves of more
// than one record are ledger/glrepdesign.h.
#pragma once

#include <string>

#include "forms/moduleframe_qt.h"

constexpr int kCmdFinancialStatement = 45055;
constexpr int kCmdStatementPrint = 35015;
constexpr int kCmdStatementPrintScript = 35130;
constexpr int kCmdStatementCopy = 35009;
constexpr int kCmdStatementLines = 35132;
constexpr int kCmdStatementLinesKey = 53587;  // F8
constexpr int kCmdStatementRenumber = 1034;
constexpr int kCmdStatementRemark = 53518;
constexpr int kCmdStatementFind = 53513;
constexpr int kGlRepDialog = 5006;
constexpr int kGlRepCopyDialog = 5012;
constexpr int kGlRepRenumberDialog = 5013;
constexpr int kGlRepScopeDialog = 5123;
constexpr int kMsgBadAccumulatorOperation = 8230;
constexpr const char* kGlRepScreen = "GLREP.SCN";

class CGLRepForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CGLRepForm(QWidget* parent = nullptr);
  bool InitialUpdate();
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;

  bool OnCommand(int command);
  void PrintStatement();
  void PrintScript();
  void CopyStatement();
  void RenumberLines();
  void EnterLines();
  void FindStatement();

  // The line-set code when editing began.
  const std::string& RememberedLineSet() const { return rememberedLineSet_; }
  int LinesGrid() const;
  void SetRenumberEnabled(bool on);
  bool RenumberEnabled() const { return renumberEnabled_; }
  void LockPages(bool locked);

  static const CallbackEntry kCallbacks[];
  // The renumber's begin number and step, kept for the program run.
  static int& RenumberBegin();
  static int& RenumberStep();

 private:
  void PrepareScope();
  std::string rememberedLineSet_;
  bool scopePrepared_ = false;
  bool renumberEnabled_ = true;
  int printForm_ = 1;
};

class CGLRepFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CGLRepFrame(QWidget* parent = nullptr);
  CGLRepForm* StatementForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CGLRepForm* form_ = nullptr;
};

void RegisterStatementDesignerWindow();
