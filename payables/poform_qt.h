// The purchase-order form: the frame on its menu command, the order's
// tables, the header and line callbacks, the record cycle, the commands and
// printing. The rules live in payables/podoc.h; this shows them and routes
// the commands.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"
#include "payables/podoc.h"
#include "stock/orderform_qt.h"

struct RwtCallback;

constexpr int kCmdPurchaseOrders = 45011;
// The order window's own keys (F7: the third table, or a line's remarks).
constexpr int kPoAccelerators = 45011;
constexpr int kCmdPoCancelGoods = 1001;
constexpr int kCmdPoLineEntry = 1002;
constexpr int kCmdPoAutoAdjust = 1011;
constexpr int kCmdPoLineEntryKey = 53587;
constexpr int kCmdPoSecondGrid = 53590;
constexpr int kCmdPoThirdGrid = 53586;
constexpr int kCmdPoRemark = 53518;
constexpr int kCmdPoApprove = 53520;
constexpr int kCmdPoCancelApproval = 53521;
constexpr int kCmdPoRangeApprove = 53522;
constexpr int kCmdPoPrintForm1 = 41300;
constexpr int kCmdPoPrintLast = 41316;
constexpr int kMenuPoPrint = 1001;
constexpr int kPoDialog = 1001;
constexpr int kPoAltDialog = 1010;

class CPoprForm : public CDataForm, public OrderForm {
  Q_OBJECT

 public:
  explicit CPoprForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int BeforeDelete() override;
  int OnDelete() override;
  void OnEsc() override;
  void OnPrintCommand(int command) override;
  int OwnCommandState(int command) const override;

  // Line entry: flag 0 a user command, 1 after an add; grid -1 the order
  // lines, else that grid of the screen (nothing when the screen has none).
  // Always 0.
  int BeginPoLineEdit(int flag, int grid = -1);

  void ApproveCommand(bool approve);
  void RangeApproveCommand();
  void CancelDocumentCommand();
  void CancelGoodsCommand();
  void AutoAdjustCommand() override;
  void RemarkCommand() override;

  PoDoc& Doc() { return doc_; }
  const RunningNumberSettings& Settings() const { return settings_; }
  CDataForm& OrderDataForm() override { return *this; }
  OrderDoc& OrderDocument() override { return doc_; }
  OrderSide OrderTables() override { return PoOrderSide(db); }
  const OrderFormNames& OrderNames() const override;
  const RunningNumberSettings& OrderSettings() const override { return settings_; }
  void TakeOrderSnapshot() override { TakePoSnapshot(doc_); }
  int StartOrderLine() override { return StartPoLine(doc_); }
  void EndOrderLines() override { EndPoLines(doc_); }
  bool AltLayout() const { return alt_; }

  static const CallbackEntry* const kCallbacks;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  RunningNumberSettings settings_{};
  std::string keyPrefix_;
  std::string keyEnd_;
  std::string outputKey_;
  int printForm_ = 1;
  bool alt_ = false;
  PoDoc doc_;
};

class CPoprFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CPoprFrame(QWidget* parent = nullptr);
  CPoprForm* PoForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CPoprForm* form_ = nullptr;
};

// The frame on its menu command.
void RegisterPurchaseOrderFrame();

// The print command of an order or a billing slip on the record shown at
// rest: Alt+P and Alt+2 on (one key a print form after the first) or the
// print menu's commands firstForm to lastForm; a document not complete
// ('I') refused (4239); the report with the side's callbacks, series filter
// and print stamps; an order or slip over its limits ('O'), or one under
// the series' print control, never prints from the preview. The record
// shown again afterwards.
struct OrderOrSlipPrint {
  int firstForm = 0, lastForm = 0;
  int forms = 0;  // the print forms of a series
  const RwtCallback* callbacks = nullptr;
  int (*filter)(void* owner) = nullptr;
  int (*beforePrint)(CRwtReport* report, void* owner) = nullptr;
  void (*afterPrint)(CRwtReport* report, void* owner) = nullptr;
};
void PrintOrderOrSlip(CDataForm& form, int command, const OrderOrSlipPrint& how, const char* docType,
                      const char* outputKey, int* printForm);
// The remark command of an order or a billing slip: at rest on a record,
// for a user with the add or the edit right, and once it was printed only
// with the edit right.
int DocumentRemarkState(const CDataForm& form);
