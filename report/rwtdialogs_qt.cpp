#include "report/rwtdialogs_qt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "data/company.h"
#include "shell/messages.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

namespace {

QString tr2(const char* thai, const char* english) {
  return QString::fromUtf8(SessionLanguage() == 'E' ? english : thai);
}

QDialogButtonBox* okCancel(QDialog* d) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  box->button(QDialogButtonBox::Ok)->setText(tr2("ตกลง", "OK"));
  box->button(QDialogButtonBox::Cancel)->setText(tr2("ยกเลิก", "Cancel"));
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

QButtonGroup* outputGroup(QWidget* parent, QLayout* layout, int choice) {
  auto* group = new QButtonGroup(parent);
  const std::pair<int, QString> rows[] = {{1, tr2("จอภาพ", "Screen")}, {2, tr2("เครื่องพิมพ์", "Printer")},
                                          {3, tr2("แฟ้มข้อมูล", "File")}};
  for (const auto& [id, text] : rows) {
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(QString::number(28501 + id));
    group->addButton(b, id);
    layout->addWidget(b);
  }
  if (group->button(choice)) group->button(choice)->setChecked(true);
  return group;
}

}  // namespace

COutputDlg::COutputDlg(int choice, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr2("ส่งรายงานไปที่", "Output To"));
  auto* layout = new QVBoxLayout(this);
  group_ = outputGroup(this, layout, choice);
  if (group_->button(choice)) group_->button(choice)->setFocus();
  layout->addWidget(okCancel(this));
}

int COutputDlg::choice() const { return group_->checkedId() > 0 ? group_->checkedId() : 1; }

CPrintScopeDlg::CPrintScopeDlg(RwtScopeRequest& request, QWidget* parent) : QDialog(parent), request_(request) {
  setWindowTitle(tr2("กำหนดขอบเขตรายงาน", "Input Report Scope"));
  auto* layout = new QVBoxLayout(this);
  auto* scope = new QGroupBox(tr2("เลือกขอบเขต", "Select Scope"), this);
  auto* sl = new QFormLayout(scope);
  from_ = new QLineEdit(FromCp874(request.from), scope);
  to_ = new QLineEdit(FromCp874(request.to), scope);
  from_->setObjectName("28501");
  to_->setObjectName("28509");
  sl->addRow(tr2("จาก", "From"), from_);
  sl->addRow(tr2("ถึง", "To"), to_);
  layout->addWidget(scope);
  auto* cond = new QGroupBox(tr2("กำหนดเงื่อนไข", "Set Condition"), this);
  auto* cl = new QVBoxLayout(cond);
  std::string shown = request.condition;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) == 0xA0) c = static_cast<char>(0x95);
  condition_ = new QLineEdit(FromCp874(shown), cond);
  condition_->setObjectName("28512");
  condition_->setMaxLength(256);
  condition_->setTextMargins(3, 0, 3, 0);
  cl->addWidget(condition_);
  layout->addWidget(cond);
  auto* nums = new QFormLayout;
  auto spin = [this](int value, int max, const char* name) {
    auto* s = new QSpinBox(this);
    s->setRange(1, max);
    s->setValue(std::max(1, std::min(value, max)));
    s->setObjectName(name);
    return s;
  };
  copies_ = spin(request.copies, 999999, "28513");
  iterations_ = spin(request.iterations, 999999, "28514");
  first_ = spin(request.firstPage, 999999, "28510");
  last_ = spin(request.lastPage, 999999, "28511");
  nums->addRow(tr2("จำนวนชุด", "No.OfCopies"), copies_);
  nums->addRow(tr2("จำนวนรอบ", "Iteration"), iterations_);
  auto* pages = new QHBoxLayout;
  pages->addWidget(first_);
  pages->addWidget(last_);
  nums->addRow(tr2("เลือกหน้าที่พิมพ์", "Select Print Page"), pages);
  layout->addLayout(nums);
  auto* out = new QGroupBox(tr2("ส่งรายงานไปที่", "Output To"), this);
  auto* ol = new QHBoxLayout(out);
  output_ = outputGroup(out, ol, request.output);
  out->setEnabled(!request.outputFixed);
  layout->addWidget(out);
  layout->addWidget(okCancel(this));
  int m = request.enableMask;
  scope->setEnabled(m & 1);
  cond->setEnabled(m & 2);
  first_->setEnabled(m & 16);
  last_->setEnabled(m & 16);
  copies_->setEnabled(m & 4);
  iterations_->setEnabled(m & 8);
  QWidget* focus = (m & 1) ? static_cast<QWidget*>(from_) : (m & 2) ? static_cast<QWidget*>(condition_)
                 : (m & 16) ? static_cast<QWidget*>(first_) : (m & 4) ? static_cast<QWidget*>(copies_)
                 : (m & 8) ? static_cast<QWidget*>(iterations_) : nullptr;
  if (focus) focus->setFocus();
}

void CPrintScopeDlg::accept() {
  std::string cond = ToCp874(condition_->text());
  for (char& c : cond)
    if (static_cast<unsigned char>(c) == 0x95) c = static_cast<char>(0xA0);
  if ((request_.enableMask & 2) && !cond.empty() && request_.conditionParses && !request_.conditionParses(cond))
    return;  // the parse showed 4002; the dialog stays open
  if (!request_.outputFixed) request_.output = output_->checkedId() > 0 ? output_->checkedId() : request_.output;
  if (request_.enableMask & 1) {
    request_.from = ToCp874(from_->text());
    request_.to = ToCp874(to_->text());
  }
  if (request_.enableMask & 2) request_.condition = cond;
  request_.copies = copies_->value();
  request_.firstPage = first_->value();
  request_.lastPage = last_->value();
  request_.iterations = iterations_->value();
  result_ = request_.firstPage > request_.lastPage ? kRwtBadPages : 0;
  QDialog::accept();
}

CFontSizeDlg::CFontSizeDlg(int enableMask, int choice, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr2("เลือกขนาดตัวอักษร", "Select Font Size"));
  auto* layout = new QVBoxLayout(this);
  group_ = new QButtonGroup(this);
  const std::pair<int, QString> rows[] = {{1, tr2("กระดาษกว้าง 8 นิ้ว", "Paper width 8 inch")},
                                          {2, tr2("กระดาษกว้าง 15 นิ้ว", "Paper width 15 inch")},
                                          {4, tr2("เลือกขนาดตัวอักษรที่เครื่องพิมพ์", "Select font size at printer")}};
  for (const auto& [id, text] : rows) {
    auto* b = new QRadioButton(text, this);
    b->setEnabled(enableMask & id);
    group_->addButton(b, id);
    layout->addWidget(b);
  }
  if (!(enableMask & choice)) choice = 4;
  group_->button(choice)->setChecked(true);
  layout->addWidget(okCancel(this));
}

int CFontSizeDlg::choice() const { return group_->checkedId(); }

CPrintWaitDlg::CPrintWaitDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr2("กำลังพิมพ์...", "Printing..."));
  auto* layout = new QVBoxLayout(this);
  auto* counters = new QFormLayout;
  auto ro = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setReadOnly(true);
    e->setObjectName(name);
    return e;
  };
  copy_ = ro("28569");
  page_ = ro("28567");
  line_ = ro("28568");
  counters->addRow(tr2("ชุดที่", "Copy"), copy_);
  counters->addRow(tr2("หน้า", "Page"), page_);
  counters->addRow(tr2("บรรทัด", "Line"), line_);
  layout->addLayout(counters);
  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(tr2("ยกเลิกการพิมพ์ <Esc>", "Cancel Printing <Esc>"), this);
  pause_ = new QPushButton(tr2("หยุดพิมพ์ชั่วคราว", "Pause Printing"), this);
  more_ = new QPushButton("More >>", this);
  buttons->addWidget(cancel_);
  buttons->addWidget(pause_);
  buttons->addWidget(more_);
  layout->addLayout(buttons);
  for (int i = 0; i < 3; ++i) {
    pieces_[i] = ro(i == 0 ? "28564" : i == 1 ? "28565" : "28566");
    layout->addWidget(pieces_[i]);
  }
  connect(cancel_, &QPushButton::clicked, this, &CPrintWaitDlg::reject);
  connect(pause_, &QPushButton::clicked, this, &CPrintWaitDlg::OnPause);
  connect(more_, &QPushButton::clicked, this, &CPrintWaitDlg::OnMore);
  OnMore();  // starts folded
}

void CPrintWaitDlg::OnMore() {
  expanded_ = !expanded_;
  for (QLineEdit* p : pieces_) p->setVisible(expanded_);
  more_->setText(expanded_ ? "More <<" : "More >>");
  adjustSize();
}

void CPrintWaitDlg::OnPause() {
  QMessageBox::information(this, windowTitle(), tr2("พิมพ์ต่อ?", "Continue?"));
  pause_->setFocus();
}

void CPrintWaitDlg::reject() {
  if (cancelled_) return;
  if (AskMessageDefault(302, true) != 1) return;  // Cancel: printing goes on
  cancel_->setEnabled(false);
  cancel_->setText(tr2("รอสักครู่...", "Wait..."));
  PumpDialogMessages(this);
  cancelled_ = true;
}

void CPrintWaitDlg::SetLines(const std::string& piece) {
  pieces_[0]->setText(pieces_[1]->text());
  pieces_[1]->setText(pieces_[2]->text());
  pieces_[2]->setText(FromCp874(piece));
}

void CPrintWaitDlg::SetCounters(const std::string& copies, int page, long line) {
  copy_->setText(QString::fromStdString(copies));
  page_->setText(QString::number(page));
  line_->setText(QString::number(line));
}

bool CPrintWaitDlg::IsCancelled() {
  PumpDialogMessages(this);
  return cancelled_;
}

void CPrintWaitDlg::ResetCancel() {
  cancelled_ = false;
  cancel_->setEnabled(true);
  cancel_->setText(tr2("ยกเลิกการพิมพ์ <Esc>", "Cancel Printing <Esc>"));
}

CRwtDebugDlg::CRwtDebugDlg(const std::string& mainLine, const std::string& secondLine, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Debug");
  auto* layout = new QVBoxLayout(this);
  auto* a = new QLabel(FromCp874(mainLine), this);
  auto* b = new QLabel(FromCp874(secondLine), this);
  a->setObjectName("28507");
  b->setObjectName("28508");
  layout->addWidget(a);
  layout->addWidget(b);
  layout->addWidget(okCancel(this));
}

void PumpDialogMessages(QDialog*) { QApplication::processEvents(QEventLoop::AllEvents); }

bool QtReportDialogs::AskOutput(int* choice) {
  COutputDlg d(*choice, QApplication::activeWindow());
  if (d.exec() != QDialog::Accepted) return false;
  *choice = d.choice();
  return true;
}

int QtReportDialogs::AskScope(RwtScopeRequest& request) {
  CPrintScopeDlg d(request, QApplication::activeWindow());
  d.exec();
  return d.result();
}

bool QtReportDialogs::AskPaper(int enableMask, int* choice) {
  static int last = 2;
  CFontSizeDlg d(enableMask, last, QApplication::activeWindow());
  if (d.exec() != QDialog::Accepted) return false;
  *choice = last = d.choice();
  return true;
}

bool QtReportDialogs::AskSaveFile(std::string* path) {
  QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), FromCp874(*path), "*.txt");
  if (chosen.isEmpty()) return false;
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".txt";
  *path = ToCp874(chosen);
  return true;
}

void QtReportDialogs::ShowPrompt(const std::string& text) {
  QMessageBox::information(QApplication::activeWindow(), QString(), FromCp874(text));
}

CPrintWaitDlg* QtReportDialogs::waitDialog() {
  if (!wait_) wait_ = new CPrintWaitDlg(QApplication::activeWindow());
  return wait_;
}

void QtReportDialogs::WaitShow() { waitDialog()->show(); }
void QtReportDialogs::WaitHide() {
  if (wait_) wait_->hide();
}
void QtReportDialogs::WaitCounters(const std::string& copies, int page, long line) {
  waitDialog()->SetCounters(copies, page, line);
}
void QtReportDialogs::WaitPiece(const std::string& piece) { waitDialog()->SetLines(piece); }
bool QtReportDialogs::WaitCancelled() { return wait_ && wait_->IsCancelled(); }
void QtReportDialogs::WaitReset() {
  if (wait_) wait_->ResetCancel();
}
bool QtReportDialogs::Debug(const std::string& mainLine, const std::string& secondLine) {
  CRwtDebugDlg d(mainLine, secondLine, QApplication::activeWindow());
  return d.exec() == QDialog::Accepted;
}
