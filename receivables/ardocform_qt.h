// The sales document form shared by the seven receivables documents
// (deposit receipts, cash sales, debit notes, credit sales, other income,
// receipts, credit notes): the frame's command picks the kind, the kind the
// screen, the record type and the documents the form browses.
#pragma once

#include <string>

#include "data/runno.h"
#include "forms/moduleframe_qt.h"
#include "receivables/ardockind.h"
#include "receivables/arpayentry.h"
#include "receivables/arpost.h"
#include "stock/tradedocprint_qt.h"

// "v_duedat" and "v_paytrm" of any form on a sales document: the due date
// is the date plus the credit days (a cash sale's is its date); an edit asks
// before a typed due date is replaced.
int ArDueDateCheck(CallbackCall& call);
int ArCreditDaysCheck(CallbackCall& call);

constexpr int kCmdArApprove = 53520;
constexpr int kCmdArCancelApproval = 53521;
constexpr int kCmdArRangeApprove = 53522;
constexpr int kCmdArChange = 42511;
constexpr int kCmdArChangeKey = 53641;  // Shift+F11
constexpr int kCmdArRepost = 53519;
constexpr int kCmdArOpenJournal = 53619;
constexpr int kCmdArPageButton = 2504;
constexpr int kCmdArPageKey = 53606;
constexpr int kCmdArRemark = 53518;
constexpr int kCmdArWhtVoucher = 53546;
constexpr int kCmdArWhtForm2Key = 53603;
constexpr int kCmdArOrderRemark = 2503;
constexpr int kCmdArOrderRemarkKey = 53607;
constexpr int kCmdArLineEntry = 42500;     // "Entrance to Stock Items  <F8>"
constexpr int kCmdArLineEntryKey = 53587;  // F8
// The page keys of a saved document: each edits one grid of the kind.
constexpr int kCmdArPageCtrlF8 = 53590;
constexpr int kCmdArPageF7 = 53586;
constexpr int kCmdArPageCtrlF7 = 53589;
constexpr int kCmdArPageShiftF7 = 53627;  // credit notes; elsewhere the report/sample-form switch
constexpr int kCmdArPageCtrlF10 = 53591;

class CArDocForm : public CDataForm, public TradeDocForm {
  Q_OBJECT

 public:
  explicit CArDocForm(ArDocKind kind, QWidget* parent = nullptr);
  ~CArDocForm() override;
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
  // The previews this form printed are closed first (the user may refuse
  // one); then the record cycle's own check.
  int CanClose() override;
  // A line cell changed other cells of its row: the row shown again.
  // The print menus, keys and buttons of the kind (the receipt / tax
  // invoice too); the document on show is printed through its form.
  void OnPrintCommand(int command) override;

  ArDocKind Kind() const { return kind_; }
  const RunningNumberSettings& Settings() const override { return settings_; }
  CDataForm& DocDataForm() override { return *this; }
  TradeSide DocSide() const override { return TradeSide::Receivables; }
  const std::string& KeyPrefix() const { return keyPrefix_; }
  const std::string& ScreenName() const { return screen_; }
  ArDocSnapshot& Snapshot() { return snapshot_; }
  const char* DepositNumberAtStart() override { return snapshot_.depositNumber; }
  double DepositAtStart() override { return snapshot_.deposit; }
  // The customer whose record the form holds locked ("" none).
  const std::string& LockedCustomer() const { return lockedCustomer_; }
  // The receipt on show had documents picked into it by this window: its
  // entry goes on here, it was not left by a program that stopped.
  void NoteOwnPick() { ownPick_ = currentTable != nullptr ? d4recNo(currentTable) : 0; }
  void SetLockedCustomer(const std::string& code) { lockedCustomer_ = code; }
  // Lets go of the customer and the journal locks the document held.
  void ReleaseDocumentLocks();
  // The customer file back on the document's own customer, which the
  // header names, after a routine (a bill-to, a picker, a print) moved it.
  void ShowOwnCustomer();
  // The invoice a note refers to (its record, -1 none).
  long ReferencedInvoice() const { return referencedInvoice_; }
  void SetReferencedInvoice(long record) { referencedInvoice_ = record; }
  // The amounts worked out again and shown.
  void Recalculate() override;
  // What the posting routines and line events work on for this form's
  // document (kept across the events of one edit).
  ArPosting& Posting();
  // "Cancel document" (53515): the rights, the
  // lock and the question, then the cancellation all or nothing. 1 done.
  int CancelDocument();
  // "Re-post Account <Alt+J>" (53519): the record read again and its
  // voucher and stock voucher written again after the posting question.
  // Receipts keep their own re-post. 1 done.
  int RepostVoucher();
  // "Approve this" (53520; on an approved document it takes the approval
  // back), "Cancel Approve this" (53521, approve false) and "Range
  // Approve" (53522).
  void Approve(bool approve);
  void RangeApprove();
  // "Search document/data" (53601): a document of the form's series by its
  // number.
  void Search();
  // F8 (42500, 53587) in browse mode: the saved document is edited and its
  // lines grid entered (a receipt's payment lines); leaving the grid posts
  // the document as line entry always does.
  void BeginLineEdit();
  // The page button (2504) and Ctrl+E (53606, which shows the button's page
  // first): a saved document's side page, and those header fields that post
  // nothing, edited without posting again; the fields that would move an
  // amount, the balance, the voucher or the VAT entry stay read-only.
  // Browse mode only.
  void BeginPageEdit(bool selectPage);
  bool PageEdit() const { return pageEdit_; }
  // A page key (Ctrl+F8, F7, Ctrl+F7, Shift+F7, Ctrl+F10) in browse mode:
  // the saved document edited through the grid the kind gives the key, as a
  // page edit where the kind says so. A key whose grid the screen lacks
  // does nothing.
  void PageCommand(int command);
  // F6 on a receipt's payment grid: the stock-card lines list of the row.
  void ShowReceiptRowCards();
  // "Open Journal Entry" (53619): the document's voucher in the journal
  // window, through its type's journal book.
  void OpenJournalEntry();
  // "Add/Edit Remark" (53518): the remarks of the line on the lines grid,
  // else of the document under its kind's key, read-only once approved.
  void Remark();
  // F7 on a row of the lines grid: that line's remarks, unless the row is
  // being edited. The row's record is the table's current one.
  void LineRemark();
  // "Remark of S/O" (2503, Ctrl+R): cash and credit sales show the remark of
  // the sales order line a line came from, or of the document's order.
  void SalesOrderRemark();
  // The withholding-tax certificate of a credit note's slip, forms 1 to 3
  // (53547-53549; 53546 and Ctrl+2 stand for forms 1 and 2); other kinds
  // print none.
  void PrintWithholdingCertificate(int command);
  // The change calculator of a cash sale ("ARHOTCHG", 42511): the cash
  // received typed, the change shown. 1 when closed with OK.
  int CalculateChange();
  int ApprovalLevel();
  // The document type asks before approving an unprinted document.
  bool ApprovesAfterPrinting();
  bool referenceAsked = false;
  // A new header handed over to its picker by save-and-resume: the pick
  // takes the header as saved, without asking its values again.
  bool pickerPending = false;
  // Commands posted by the form (the hand-over) go to the frame.
  bool OnOtherCommand(int command) override;
  // The payment line being typed.
  ArPayEntry payEntry;
  // The index of the document's lines grid, -1 when its screen has none.
  int LinesGrid() const;

  // The callback table: the header's own checks, the lines', payments',
  // tax grids' and pickers' events, and the names the document screens
  // share with other screens (withholding slips, VAT lines, a customer or
  // an item added on the way), bound to those screens' own checks.
  static const CallbackEntry kCallbacks[];

 private:
  ArDocKind kind_;
  RunningNumberSettings settings_{};
  std::string keyPrefix_;
  std::string keyEnd_;
  std::string screen_;
  std::string lockedCustomer_;
  long ownPick_ = 0;
  ArDocSnapshot snapshot_;
  long referencedInvoice_ = -1;
  bool altForm_ = false;
  bool pageEdit_ = false;
  // Set by the page commands for the edit they start; BeforeEdit takes it.
  bool pageEditAsked_ = false;
  bool headerReEdit_ = false;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The header fields whose change must be posted held read-only (a page
  // edit) or given back their screen state.
  void HoldPostingFields(bool hold);
  // Names the print output of the form's documents (screen and prefix).
  std::string outputKey_;
  int printForm_ = 1;
  int receiptVatForm_ = 1;
  ArPosting posting_;
};

class CArDocFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CArDocFrame(ArDocKind kind, QWidget* parent = nullptr);
  CArDocForm* DocForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CArDocForm* form_ = nullptr;
};

// The seven frames, one class each as the launch table names them.
class CAradvFrame : public CArDocFrame {
  Q_OBJECT
 public:
  CAradvFrame() : CArDocFrame(kArDeposit) {}
};
class CArcshFrame : public CArDocFrame {
  Q_OBJECT
 public:
  CArcshFrame() : CArDocFrame(kArCashSale) {}
};
class CArdnFrame : public CArDocFrame {
  Q_OBJECT
 public:
  CArdnFrame() : CArDocFrame(kArDebitNote) {}
};
class CArivcFrame : public CArDocFrame {
  Q_OBJECT
 public:
  CArivcFrame() : CArDocFrame(kArCreditSale) {}
};
class CArothFrame : public CArDocFrame {
  Q_OBJECT
 public:
  CArothFrame() : CArDocFrame(kArOtherIncome) {}
};
class CArrcpFrame : public CArDocFrame {
  Q_OBJECT
 public:
  CArrcpFrame() : CArDocFrame(kArReceipt) {}
};
class CArretFrame : public CArDocFrame {
  Q_OBJECT
 public:
  CArretFrame() : CArDocFrame(kArCreditNote) {}
};

// The seven frames on their menu commands.
void RegisterSalesDocumentFrames();
