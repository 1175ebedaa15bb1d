// The journal entry windows: Journal Entries (45057), the batch window
// (45058) and the posted vouchers (45059), one form on screen "GLENTRY" or
// "GLBATCH" that types a book's vouchers and keeps their lines in memory
// until they balance. The rules live in ledger/glentry.h; this only shows
// them and hands the typed values over.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/moduleframe_qt.h"
#include "ledger/glentry.h"

constexpr int kCmdJournalEntries = 45057;
constexpr int kCmdJournalBatchEntry = 45058;
constexpr int kCmdJournalPostedVouchers = 45059;
constexpr int kCmdJournalVoucherView = 45570;
constexpr int kGLEntryDialog = 5120;

// Commands of the form besides the record cycle.
constexpr int kCmdVoucherShowNames = 35007;
constexpr int kCmdVoucherShowNamesKey = 53552;
constexpr int kCmdVoucherReference = 35010;
constexpr int kCmdVoucherChangeToPost = 35011;
constexpr int kCmdVoucherPostCurrent = 35012;
constexpr int kCmdVoucherPostMany = 35013;
constexpr int kCmdVoucherAdjustPosted = 35014;
constexpr int kCmdVoucherRemark = 53518;
constexpr int kCmdVoucherApprove = 53520;
constexpr int kCmdVoucherCancelApproval = 53521;
constexpr int kCmdVoucherRangeApprove = 53522;
constexpr int kCmdVoucherLinesGrid = 53587;  // F8, "Debit/Credit Entry"
// F7, Ctrl+F7, Ctrl+F8, Ctrl+F10: the purchase VAT, sales VAT, paid and
// received cheque pages' grids.
constexpr int kCmdVoucherGridF7 = 53586;
constexpr int kCmdVoucherGridCtrlF7 = 53589;
constexpr int kCmdVoucherGridCtrlF8 = 53590;
constexpr int kCmdVoucherGridCtrlF10 = 53591;
constexpr int kCmdVoucherReferenceKey = 53607;
// The withholding-tax certificate button and its list.
constexpr int kCmdVoucherWhtCertificate = 53546;
constexpr int kVoucherWhtCertificateMenu = 28427;
constexpr int kGLReferenceDialog = 5124;
// The grids of the form: the lines, then one per attachment page.
enum VoucherGrid { kLinesGrid = 0, kPurchaseVatGrid, kSalesVatGrid, kPaidChequeGrid, kReceivedChequeGrid, kWhtGrid };
constexpr int kCmdVoucherFindDate = 53613;
// The print menu: forms 1 to 3, then the test-form commands.
constexpr int kCmdVoucherPrintFirst = 35117;
constexpr int kCmdVoucherPrintLast = 35129;
constexpr int kVoucherPrintMenu = 5007;
constexpr int kVoucherSearchMenu = 5008;
// Approving a voucher not yet printed when the book approves after print.
constexpr int kMsgApproveBeforePrint = 8601;

class CGLEntForm : public CDataForm {
  Q_OBJECT

 public:
  // command: 45057, 45058 or 45059.
  explicit CGLEntForm(int command, QWidget* parent = nullptr);
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int BeforeDelete() override;
  int OnDelete() override;
  void OnEsc() override;

  // Shows the voucher of that number within the form's book.
  void GoToVoucher(const std::string& number);
  // The form's own commands; false for one it does not know.
  bool OnCommand(int command);
  int OwnCommandState(int command) const override;

  VoucherEdit& Voucher() { return voucher_; }
  bool EntryMode() const { return voucher_.entryMode; }
  bool LinesBeingEdited() const { return editingLines_; }
  bool ShowDescriptions() const { return showDescriptions_; }
  const std::string& ScreenName() const { return screen_; }

  // The lines grid's events and columns (the form's callback table).
  int LinesSetDataBuf(long line);
  int LinesBeforeAdd();
  int LinesAdd();
  int LinesBeforeEdit(long line);
  int LinesEdit(long line);
  int LinesDelete(long line);
  int LinesBeforeEsc();
  int LinesEsc();
  int CheckAccount(std::string& text, CallbackCall* call = nullptr);
  int DepartmentEnterable();
  int CheckDepartment(std::string& text, CallbackCall* call = nullptr);
  int TakeDescription(const std::string& text);
  // The name-or-description column of the lines grid from the row at hand.
  int NameOrDescriptionShown();
  int DebitEnterable();
  int CreditEnterable();
  int TakeAmount(char column, std::string& text);
  int CheckNumber(std::string& text);
  // The cheque sub-screens' fields: "vgl_bkchq" (a new cheque number),
  // "vgl_supcod" / "vgl_cuscod" (the payee from the supplier or customer).
  int CheckChequeNumber(std::string& text);
  int CheckChequePartner(CallbackCall& call, bool supplier);
  // The attachment pages' grids: each row through its sub-screen.
  int VatBeforeAdd(char side);
  int VatBeforeEdit(char side, CallbackCall& call);
  int ChequeBeforeAdd(const char* kind);
  int ChequeBeforeEdit(const char* kind, CallbackCall& call);
  int ChequeDelete();
  // "pchqsl" / "rchqsl": a cheque account gives the number's prefix (and a
  // paid cheque's bank account).
  int ChequeAccountList(CallbackCall& call, bool received);
  int WhtBeforeAdd();
  int WhtBeforeEdit(CallbackCall& call);
  // "nonejnlit_Esc": an attachment grid left.
  int AttachmentGridEsc();
  // Reference marking (35010, 53607): marks chosen in the book's voucher
  // list, each with its reference, written on F5 (or OK).
  void MarkVoucherReferences();
  int ReferenceNotify(int code, int index, int count);
  const std::vector<ReferenceMark>& ReferenceMarks() const { return marks_; }
  // "glxxxsl": F6 picks a template, Ctrl+F6 a voucher to copy; always 0.
  int PickVoucherOrTemplate(FieldDesc& desc, std::string& text);
  int CheckDate(const std::string& text);

  static const CallbackEntry kCallbacks[];

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 public:

  // The print's steps for each voucher: its header locked and its print
  // checked (-1 skips it), then counted once it went to the printer.
  int BeforeVoucherPrint();
  void AfterVoucherPrint(int beforeResult, const char* runDate, const char* runTime);
  bool OfBook() const;
  // The book (or the company) approves a voucher only after it is printed.
  bool ApprovesAfterPrint() const;

 private:
  // The header's tag and record stay as the user sees them around the
  // rules' own seeks.
  template <typename Work>
  auto KeepingPlace(Work work);
  void ReadHeaderIntoVoucher();
  void ShowTotals();
  void StartLineEntry();
  std::string AccountName(const std::string& account, char* useDep = nullptr);
  std::string ShownDescription(const VoucherLineSlot& line) const;
  void CancelVoucherCommand();
  void ApproveCommand(int approve);
  void RangeApproveCommand();
  void PostCommand35011();
  void AdjustPosted();
  void EditLinesFromBrowse();
  int ApprovalLevel() const;
  // The approve right, or the supervisor's at the approval level; with the
  // logged value 2. Below 1 refused.
  int ApprovalRight(int logMessage);
  void PrintCommand(int command);
  void FindCommand(int command);
  void PositionBook();
  void EditThroughGrid(int command);
  void EditGrid(int grid);
  bool TakeGridKey(const QKeyEvent& key);
  void PrintCertificate(int command);
  void RunVatEntry(char side, const VoucherLineSlot* line, bool adding, const char* screen);
  int RunChequeEntry(const char* kind, const VoucherLineSlot* line, const std::string& prefix,
                     const std::string& bank, bool adding);
  // After a new voucher's lines were first written: the VAT entries,
  // cheques and slips its lines call for, each through its sub-screen.
  void OpenNewVoucherAttachments();

  int command_;
  std::string screen_;
  VoucherEdit voucher_;
  std::string templateCode_;
  char newStatus_ = 'P';
  bool editingLines_ = false;
  bool linesChanged_ = false;
  bool balanced_ = true;
  bool justAppended_ = false;
  bool keepDateAndDescription_ = false;
  bool showDescriptions_ = true;
  bool movedToCredit_ = false;
  char rowSide_ = '0';
  long editedLine_ = -1;
  int approvalLevel_ = 0;
  char approvalMethod_ = ' ';
  char reprintLevel_ = ' ';
  bool customerSlips_ = false;
  bool addingCheque_ = false;
  bool adjusting_ = false;
  int printForm_ = 1;
  std::string lastSearch_;
  bool ctrlHeld_ = false;
  // The voucher list's lookup, apart from the template list's on the field.
  std::unique_ptr<LookupHolder> voucherList_;
  // Reference marking: the marks in the order chosen and the last reference.
  std::vector<ReferenceMark> marks_;
  std::unique_ptr<LookupHolder> referenceList_;
  std::vector<char> markItems_;
  long markingFrom_ = 0;
};

class CGLEntFrameBase : public CModuleFrame {
  Q_OBJECT

 public:
  CGLEntFrameBase(int command, QWidget* parent = nullptr);
  CGLEntForm* EntryForm() const { return form_; }
  bool OnFrameCommand(int command) override;

 private:
  CGLEntForm* form_ = nullptr;
};

// The three frames, one class each as the launch table names them.
class CGLEntFrame : public CGLEntFrameBase {
  Q_OBJECT
 public:
  CGLEntFrame() : CGLEntFrameBase(kCmdJournalEntries) {}
};
class CGLBatFrame : public CGLEntFrameBase {
  Q_OBJECT
 public:
  CGLBatFrame() : CGLEntFrameBase(kCmdJournalBatchEntry) {}
};
class CGLPostFrame : public CGLEntFrameBase {
  Q_OBJECT
 public:
  CGLPostFrame() : CGLEntFrameBase(kCmdJournalPostedVouchers) {}
};

void RegisterJournalEntryWindows();
