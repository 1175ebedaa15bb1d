// The stock document windows: internal issue (45415), location transfer
// (45419), quantity adjustment (45418, and 45428 on the count documents
// "TK") and cost adjustment (45414), one form on STTRN whose lines grid
// posts each STCRD line as it is added, changed or removed. The rules live
// in stock/sttrnpost.h; this shows them and routes the commands.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"
#include "stock/sttrncells.h"
#include "stock/sttrnpost.h"

constexpr int kCmdStockCostAdjust = 45414;
constexpr int kCmdStockIssue = 45415;
constexpr int kCmdStockQtyAdjust = 45418;
constexpr int kCmdStockTransfer = 45419;
constexpr int kCmdStockCountAdjust = 45428;
constexpr int kCmdStockLineEntry = 44010;
constexpr int kCmdStockLineEntryKey = 53587;
constexpr int kCmdStockRepost = 53519;
constexpr int kCmdStockOpenJournal = 53619;
constexpr int kCmdConfirmTransferReceipt = 1015;
constexpr int kCmdStockApprove = 53520;
constexpr int kCmdStockCancelApproval = 53521;
constexpr int kCmdStockRangeApprove = 53522;

constexpr int kMsgStockDocumentNotCancelled = 36;
constexpr int kMsgStockDocumentApproved = 88;
constexpr int kMsgSameLocation = 2609;
constexpr int kMsgTwoStepNoAdd = 2611;
constexpr int kMsgTwoStepConfirmed = 2612;
constexpr int kMsgReceiptNotConfirmed = 9700;  // everything put back

class CSttrnForm : public CDataForm, public StockDocumentCellHost {
  Q_OBJECT

 public:
  // command: the menu command (45428 keeps the count documents "TK").
  explicit CSttrnForm(int command, QWidget* parent = nullptr);
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  // 1 when the current document may be changed, else 0 after its message.
  int CheckStockDocumentEditable();
  int OnAdd() override;
  int OnEdit() override;
  int BeforeDelete() override;
  int OnDelete() override;
  void OnEsc() override;

  // F8: the lines of the current document; afterAdd: the document was just
  // numbered, and its first line starts at once.
  void StartLineEntry(bool afterAdd = false);
  void CancelDocument();
  void Repost();
  // Button 1015 of the two-step transfer: the receipt confirmed, or the
  // failure shown with the document as it was.
  void ConfirmReceipt();
  bool ReceiptConfirmable() const;
  void OpenJournalEntry();
  // Alt+R: the remarks of the grid's line, else of the document (read-only
  // once approved; a printed one only with the edit right).
  void Remark();
  // The document number asked for ("@@": the type in front).
  void Search();
  // Approve, or take the approval back; the range of the type.
  void ApproveStockDocument() { Approve(true); }
  void CancelStockApproval() { Approve(false); }
  void RangeApproveStockDocuments();
  // The approval level of the type (ISRUN), else the company's.
  int ApprovalLevel();
  // Print (53517), a form of the print menu (53592-53594) or an item of it
  // (44111-44144): the document on the form the item names.
  void PrintStockDocument(int command);
  // The report's callbacks: the document locked and checked (the right,
  // or -1), and after its first copy the print recorded.
  int BeforeStockDocumentPrint();
  void AfterStockDocumentPrint(int beforeResult, const char* runDate, const char* runTime);

  StockDocumentPosting& Posting() { return posting_; }
  StockDocumentPosting& CellPosting() override { return posting_; }
  int RunUnitSubScreen() override;
  char Kind() const { return posting_.kind; }
  bool TwoStep() const { return posting_.twoStep; }
  const std::string& DocType() const { return docType_; }
  const std::string& ScreenName() const { return screen_; }
  static const CallbackEntry kCallbacks[];
  // kCallbacks with the line cells.
  static const CallbackEntry* FormCallbacks();

 private:
  bool SeekSeries();
  void Approve(bool approve);
  char ReprintLevel();

  int command_;
  std::string docType_;
  std::string screen_;
  std::string departmentAtEdit_;
  RunningNumberSettings settings_{};
  StockDocumentPosting posting_;
  int printForm_ = 1;
};

class CSttrnFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CSttrnFrame(int command, QWidget* parent = nullptr);
  CSttrnForm* DocumentForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CSttrnForm* form_ = nullptr;
};

class CSttrn6Frame : public CSttrnFrame {
 public:
  CSttrn6Frame() : CSttrnFrame(kCmdStockIssue) {}
};
class CSttrn4Frame : public CSttrnFrame {
 public:
  CSttrn4Frame() : CSttrnFrame(kCmdStockTransfer) {}
};
class CSttrn8Frame : public CSttrnFrame {
 public:
  explicit CSttrn8Frame(int command = kCmdStockQtyAdjust) : CSttrnFrame(command) {}
};
class CSttrn5Frame : public CSttrnFrame {
 public:
  CSttrn5Frame() : CSttrnFrame(kCmdStockCostAdjust) {}
};

void RegisterStockTransactionFrames();
