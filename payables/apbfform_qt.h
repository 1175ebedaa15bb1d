// The form of the supplier invoices brought forward: the frame on its menu
// command, the documents of its series that carry no lines (next line
// " -1"), their entry and change with the balance postings of
// payables/apbfdoc.h, the paid-amount edit under authorisation, remarks and
// approval.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"
#include "payables/apbfdoc.h"

constexpr int kCmdBroughtForward = 45001;
constexpr int kCmdBfEditAmounts = 1504;
constexpr int kCmdBfEditAmountsKey = 53606;
constexpr int kCmdBfRemark = 53518;
constexpr int kCmdBfReferences = 53586;
constexpr int kCmdBfSearchInvoice = 53613;
constexpr int kCmdBfApprove = 53520;
constexpr int kCmdBfCancelApproval = 53521;
constexpr int kCmdBfRangeApprove = 53522;
constexpr int kBfDialog = 1502;
constexpr int kStrBfTitle = 1501;

class CAptrnForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CAptrnForm(QWidget* parent = nullptr);
  bool InitialUpdate();

  int CanClose() override;
  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;
  void OnEsc() override;

  void EditAmountsCommand();
  // 53586: the payments that name the document, edited in the grid.
  void ReferencesCommand();
  // rcvrc_Esc: the document written, a change of its references logged.
  void EndReferences();
  void MarkReferencesChanged() { referencesChanged_ = true; }
  void RemarkCommand();
  void ApproveCommand(bool approve);
  void RangeApproveCommand();

  const RunningNumberSettings& Settings() const { return settings_; }
  BfSnapshot& Snapshot() { return saved_; }
  bool EditingAmounts() const { return editAmounts_; }
  void Recalculate();

  static const CallbackEntry kCallbacks[];

 private:
  RunningNumberSettings settings_{};
  std::string keyPrefix_, keyEnd_;
  BfSnapshot saved_;
  bool editAmounts_ = false;
  bool editAmountsRequest_ = false;
  bool referencesChanged_ = false;
};

class CAptrnFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CAptrnFrame(QWidget* parent = nullptr);
  CAptrnForm* BfForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CAptrnForm* form_ = nullptr;
};

void RegisterBroughtForwardFrame();
