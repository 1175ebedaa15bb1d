// The purchase document form shared by the seven payables documents
// (deposit payments, cash purchases, credit purchases, other expenses,
// payments, returns, credit notes): the frame's command picks the kind, the
// kind the screen, the record type and the documents the form browses.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"
#include "payables/apchequecells_qt.h"
#include "payables/apdockind.h"
#include "payables/aplines.h"
#include "payables/apsnapshot.h"
#include "stock/tradedocprint_qt.h"

constexpr int kApEditAmountsButton = 1504;
constexpr int kCmdApApprove = 53520;
constexpr int kCmdApWithdrawApproval = 53521;
constexpr int kCmdApRangeApprove = 53522;
constexpr int kCmdApRepost = 53519;
constexpr int kCmdApSearchInvoice = 53613;
constexpr int kCmdApOpenJournal = 53619;
constexpr int kCmdApRemark = 53518;
constexpr int kCmdApOrderRemark = 1503;
constexpr int kCmdApOrderRemarkKey = 53607;
constexpr int kCmdApReturnGridKey = 53627;
constexpr int kCmdApLines = 41500;
constexpr int kCmdApLinesKey = 53587;  // F8
constexpr int kCmdApPickOrderLines = 41501;
constexpr int kCmdApPickKey = 53585;
constexpr int kCmdApPickReceivedLines = 41508;
// The withholding-tax certificate: the button (form 1) with its menu of
// forms 1 to 3, and the print keys Ctrl+P (form 1) and Ctrl+2 (form 2).
constexpr int kCmdApWhtCertificate = 53546;
constexpr int kMenuApWhtCertificate = 28427;
constexpr int kCmdApWhtCertificateKey = 53602;
constexpr int kCmdApWhtCertificate2Key = 53603;

class CApDocForm : public CDataForm, public TradeDocForm {
  Q_OBJECT

 public:
  explicit CApDocForm(ApDocKind kind, QWidget* parent = nullptr);
  ~CApDocForm() override;
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int BeforeDelete() override;
  int OnDelete() override;
  void OnEsc() override;
  bool NewRecordIsEmpty() override;
  bool DropNewRecord() override;
  // The print menu's commands, the Print button and Alt+P, Alt+2 .. Alt+9:
  // the document on show printed on the kind's form (4239 for one not
  // complete), or its forms maintained.
  void OnPrintCommand(int command) override;

  ApDocKind Kind() const { return kind_; }
  const RunningNumberSettings& Settings() const override { return settings_; }
  CDataForm& DocDataForm() override { return *this; }
  TradeSide DocSide() const override { return TradeSide::Payables; }
  const std::string& ScreenName() const { return screen_; }
  ApDocSnapshot& Snapshot() { return snapshot_; }
  const char* DepositNumberAtStart() override { return snapshot_.depositNumber; }
  double DepositAtStart() override { return snapshot_.deposit; }
  // The line being edited in the lines grid.
  ApLineEdit& LineEdit() { return lineEdit_; }
  // The cheque line being added in the cheque grid.
  ApChequeEntry& ChequeEntry() { return chequeEntry_; }
  // The index of the grid of document lines (payment items on a payment),
  // -1 when the screen has none.
  int LinesGrid() const;
  // A reference line was added or removed since the grid was entered.
  bool referencesChanged = false;
  // The supplier whose record the form holds locked ("" none).
  const std::string& LockedSupplier() const { return lockedSupplier_; }
  void SetLockedSupplier(const std::string& code) { lockedSupplier_ = code; }
  // Lets go of the supplier, the journal and the referenced documents the
  // document held.
  void ReleaseDocumentLocks();
  // A purchase with VAT but without the supplier's tax invoice number asks
  // for it (question 4741): true when the clerk goes to type it, false when
  // it is there or the clerk passes.
  bool AskSupplierTaxInvoice();
  // The header's supplier invoice number field, null when the screen has none.
  FieldDesc* SupplierInvoiceField();
  // The header fields editable (1) or read-only (0); the edit-amounts
  // button follows.
  void SetHeaderEditable(int flag);
  // Opens the document's lines: mode 0 asks BeforeEdit first, 1 comes from
  // a new header; 0 when refused.
  int StartLineEdit(int mode);
  // F8 and the lines button on a saved document, from browsing: its lines
  // grid by kind (the stock lines, or the second grid of deposits and
  // payments) entered as an edit of the document.
  void BeginLineEdit();
  // Button 1504: the amount page alone editable, from browsing only.
  void EditAmounts();
  bool EditAmountsMode() const { return editAmounts_; }
  // The amounts worked out again and shown.
  void Recalculate() override;
  // The outstanding-document picker of a payment (rcpit_BeforeAdd, 41505):
  // the supplier's open documents listed, each marked one paid in full,
  // the marked ones paid on confirming. 1 when documents were taken.
  int PickPaymentDocuments();
  // The order picker of cash and credit purchases (41501, 53585): the open
  // lines of the order in the document's order field marked, each with its
  // quantity, price and location, or every open line at once (F6); the
  // confirmation receives them and posts the document in one save. 1 when
  // lines were received.
  int PickOrderLines();
  // The supplier's orders listed on the order field ("..." typed there):
  // the one chosen written into the document. 1 chosen and written.
  int ChooseListedOrder();
  // The receipt picker of returns and credit notes (41508, 53585): the old
  // invoice amount confirmed (APRCVAMT), the lines of the receiving
  // document in the order field marked, each with its quantity, prices and
  // location on "APRETMK"; the confirmation writes them and posts the
  // document in one save. 1 when lines were taken.
  int PickReceivedLines();
  // The lines question answered Yes: the lines grid left for browsing, then
  // the order or receipt picker of the kind.
  void PickReferencedLines();
  // 53515: asked (617), checked against the cancel right, cancelled in one
  // save by kind and logged (562). 1 when cancelled.
  int CancelDocument();
  // 53520 approves the document (again: 650/651 toggles it), 53521 takes
  // the approval back; the series' level or a supervisor's authorisation.
  // 1 written.
  int Approve(bool approve);
  // 53519: the document's posting written again, once confirmed. 1 posted.
  int Repost();
  // 53601 by document number, 53613 by the supplier's invoice number.
  void Search(bool byInvoice);
  // 53619: the document's voucher in the journal window (series that post).
  void OpenJournalEntry();
  // 53522: the documents of a number and date range approved.
  void RangeApprove();
  // 53518: with the lines grid active and its row at rest, the remarks of
  // the line ("00"); otherwise, outside adding, the document's under the
  // kind's code, read-only once approved. Not for a printed document
  // without the edit right.
  void Remark();
  // The withholding-tax certificate (53547-53549; 53546 and Ctrl+P stand
  // for form 1, Ctrl+2 for form 2) of the tax grid's focused slip, else of
  // the document's first slip.
  void PrintWithholdingCertificate(int command);
  // The remarks of the line on the lines grid (F7 there too).
  void LineRemark();
  // 1503 / 53607 (cash and credit purchases): with the lines grid active,
  // the remarks of the order line the line received; otherwise the
  // purchase order's ("82"; 4073 when it has none), read-only once the
  // order is approved.
  void PurchaseOrderRemark();
  // The series' approval level (the company's when it has none) and whether
  // an unprinted document asks before it is approved.
  int ApprovalLevel();
  bool ApprovesAfterPrinting();
  // The VAT period sub-screen (GPVATPRD.G) and the purchase VAT prorating
  // sub-screen (GPVATPRO.G, only when the document's VAT is prorated): 1
  // confirmed or not needed, 0 cancelled. Each is asked once per edit.
  int PromptVatPeriod();
  int PromptProrating();
  bool VatPeriodAsked() const { return vatPeriodAsked_; }
  bool ProratingAsked() const { return proratingAsked_; }

  // The callback table: the header's checks, the cells and events of the
  // lines, cheques, payment items, VAT, reference and tax grids.
  static const CallbackEntry kCallbacks[];

 private:
  ApDocKind kind_;
  RunningNumberSettings settings_{};
  std::string keyPrefix_;
  std::string keyEnd_;
  std::string screen_;
  std::string outputKey_;
  std::string lockedSupplier_;
  // The payment this window picked documents into: its entry goes on here,
  // it was not left by a program that stopped.
  long ownPick_ = 0;
  // The new document this window added: its entry goes on here.
  long ownAdd_ = 0;
  ApDocSnapshot snapshot_;
  ApLineEdit lineEdit_;
  ApChequeEntry chequeEntry_;
  bool vatPeriodAsked_ = false;
  bool proratingAsked_ = false;
  bool editAmounts_ = false;
  int printForm_ = 1;
  DATA4* heldReference_ = nullptr;  // a deposit or receiving document locked for the edit
  long heldReferenceRecord_ = 0;
};

class CApDocFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CApDocFrame(ApDocKind kind, QWidget* parent = nullptr);
  CApDocForm* DocForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CApDocForm* form_ = nullptr;
};

// The seven frames, one class each as the launch table names them.
class CApcshFrame : public CApDocFrame {
  Q_OBJECT
 public:
  CApcshFrame() : CApDocFrame(kApCashPurchase) {}
};
class CAprcvFrame : public CApDocFrame {
  Q_OBJECT
 public:
  CAprcvFrame() : CApDocFrame(kApCreditPurchase) {}
};
class CApothFrame : public CApDocFrame {
  Q_OBJECT
 public:
  CApothFrame() : CApDocFrame(kApOtherExpense) {}
};
class CApadvFrame : public CApDocFrame {
  Q_OBJECT
 public:
  CApadvFrame() : CApDocFrame(kApDeposit) {}
};
class CAprcpFrame : public CApDocFrame {
  Q_OBJECT
 public:
  CAprcpFrame() : CApDocFrame(kApPayment) {}
};
class CApretFrame : public CApDocFrame {
  Q_OBJECT
 public:
  CApretFrame() : CApDocFrame(kApReturn) {}
};
class CApcnFrame : public CApDocFrame {
  Q_OBJECT
 public:
  CApcnFrame() : CApDocFrame(kApCreditNote) {}
};

// The seven frames on their menu commands.
void RegisterPurchaseDocumentFrames();

// The order picker's sub-screen cells: the quantity to receive (at most the
// outstanding quantity, 4057; not zero) and the free flag (4644 clears the
// price).
int vrcvmk_remqty(CallbackCall& call);
int vrcvmk_free(CallbackCall& call);
