// The quotation and sales-order form: one form on OESO for both kinds, the
// frame's menu command picking the kind, the screen and the documents it
// browses (kind + prefix on OESO3). The rules live in receivables/oedoc.h
// and receivables/oecommands.h; this shows them and routes the commands.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"
#include "receivables/oedoc.h"
#include "stock/orderform_qt.h"

constexpr int kCmdSalesOrders = 45027;
constexpr int kCmdQuotations = 45022;
constexpr int kCmdAutoAdjustBackOrder = 2001;
constexpr int kCmdCancelBackOrder = 42250;
constexpr int kCmdOeLineEntry = 42251;
constexpr int kCmdOeLineEntryKey = 53587;
constexpr int kCmdOeSecondGrid = 53590;  // Ctrl+F8
constexpr int kCmdConvertToOrder = 42252;
constexpr int kCmdOeRemark = 53518;
constexpr int kCmdOeApprove = 53520;
constexpr int kCmdOeCancelApproval = 53521;
constexpr int kCmdOeRangeApprove = 53522;
constexpr int kCmdOePrintOrderForm1 = 42300;
constexpr int kCmdOePrintQuoteForm1 = 42317;
constexpr int kMenuSearchList = 28430;
constexpr int kMenuOePrintOrder = 2001;
constexpr int kMenuOePrintQuote = 2002;

class COeDocForm : public CDataForm, public OrderForm {
  Q_OBJECT

 public:
  explicit COeDocForm(OeDocKind kind, QWidget* parent = nullptr);
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int BeforeDelete() override;
  int OnDelete() override;
  void OnEsc() override;
  void OnPrintCommand(int command) override;

  // Line entry: flag 0 a user command, 1 after an add, 2 after a header
  // save. Always 0.
  int BeginOeLineEdit(int flag);
  // Ctrl+F8 and F7 in browse mode: the saved document edited through its
  // second or third grid, the header read-only; a grid the screen lacks
  // leaves the document as it is.
  void BeginOePageEdit(int grid);

  void ApproveCommand(bool approve);
  void RangeApproveCommand();
  void CancelDocumentCommand();
  void CancelBackOrderCommand();
  void AutoAdjustCommand() override;
  void ConvertCommand();
  void RemarkCommand() override;

  OeDocKind Kind() const { return doc_.kind; }
  OeDoc& Doc() { return doc_; }
  const RunningNumberSettings& Settings() const { return settings_; }
  const std::string& ScreenName() const { return screen_; }

  CDataForm& OrderDataForm() override { return *this; }
  OrderDoc& OrderDocument() override { return doc_; }
  OrderSide OrderTables() override { return OeOrderSide(doc_); }
  const OrderFormNames& OrderNames() const override;
  const RunningNumberSettings& OrderSettings() const override { return settings_; }
  void TakeOrderSnapshot() override { TakeOeSnapshot(doc_); }
  int StartOrderLine() override { return StartOeLine(doc_); }
  void EndOrderLines() override { EndOeLines(doc_); }

  static const CallbackEntry* const kCallbacks;

 protected:
  // The adjust button stays at three quarters of the width, at the top.
  void resizeEvent(QResizeEvent* event) override;
  // F7 in browse mode edits the third grid; while editing, the remarks.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  RunningNumberSettings settings_{};
  std::string keyPrefix_;
  std::string keyEnd_;
  std::string screen_;
  std::string outputKey_;
  int printForm_ = 1;
  OeDoc doc_;
};

class COeDocFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit COeDocFrame(OeDocKind kind, QWidget* parent = nullptr);
  COeDocForm* DocForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  COeDocForm* form_ = nullptr;
};

class COesoFrame : public COeDocFrame {
  Q_OBJECT
 public:
  COesoFrame() : COeDocFrame(kOeSalesOrder) {}
};
class COeqtFrame : public COeDocFrame {
  Q_OBJECT
 public:
  COeqtFrame() : COeDocFrame(kOeQuotation) {}
};

// The two frames on their menu commands.
void RegisterSalesOrderFrames();
