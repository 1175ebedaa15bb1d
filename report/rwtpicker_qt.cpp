/*
 * Offers field names in two ways. A popup borrows a list box, shows it near the editor and types
 * the chosen name into the view; a dialog lets the user choose a table, then a field, and keeps
 * the name in m_strField. In the popup, keys and double clicks in the list lead to CPopup::Close,
 * which hands the list back to its former parent before CloseWith types the name.
 */
#include "report/rwtpicker_qt.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <map>

#include "data/qvdata.h"
#include "report/rwtdialogs_qt.h"
#include "report/rwtedit_qt.h"
#include "report/rwtpicker.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

namespace {

constexpr int kDialogInsertField = 28437;
constexpr int kFileBox = 28554;
constexpr int kFieldList = 28556;

// Returns a reference, so Show and Close can assign the pointer through it.
CPopup*& currentPopup() {
  static CPopup* popup = nullptr;
  return popup;
}

}  // namespace

// ---------------------------------------------------------------------------

CRwtListBox::CRwtListBox(QWidget* parent) : QListWidget(parent) {
  setSortingEnabled(true);
  resize(118, 200);
}

bool CRwtListBox::Prepare() {
  setFrameShape(QFrame::NoFrame);
  return true;
}

// Nothing is typed after a cancel, without a view or when no row is current.
void CRwtListBox::CloseWith(bool accepted) {
  if (!accepted || !m_pView || !currentItem()) return;
  const std::string name = ToCp874(currentItem()->text());
  QPointer<CMdiRwtEdView> view = m_pView;
  view->TypeBytes(name);
}

void CRwtListBox::keyPressEvent(QKeyEvent* event) {
  // Tab chooses just as Enter does. Without a popup these keys keep their normal list behaviour.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Tab) && m_pPopup) {
    m_pPopup->Close(true, true);
    return;
  }
  if (event->key() == Qt::Key_Escape && m_pPopup) {
    m_pPopup->Close(false, true);
    return;
  }
  QListWidget::keyPressEvent(event);
}

void CRwtListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class finishes with the event first, because Close hides the list and changes its
  // parent.
  QListWidget::mouseDoubleClickEvent(event);
  if (m_pPopup) m_pPopup->Close(true, true);
}

// ---------------------------------------------------------------------------

CPopup::CPopup() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
  // The popup deletes itself when closed, so it must be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
}

CPopup* CPopup::Current() { return currentPopup(); }

bool CPopup::Show(const QString& title, int titleHeight, CRwtListBox* control, QWidget* owner, const QRect& rect) {
  // A refused popup also deletes itself, so the caller must not use it after false. The list has
  // not been touched at this point.
  if (!control->Prepare()) {
    deleteLater();
    return false;
  }
  m_strTitle = title;
  m_pOwner = owner;
  m_pControl = control;
  // Must be read before setParent below replaces it; Close needs it to return the list.
  m_pFormerParent = control->parentWidget();
  control->SetPopup(this);
  // The bottom edge moves up by 6 and a title grows the window upwards. A 118 by 200 area at y 100
  // with a title of 20 becomes 194 high, then starts at y 80 with height 214, leaving the list
  // where it was.
  QRect area = rect.adjusted(0, 0, 0, -6);
  if (titleHeight > 0) {
    m_rcTitle = QRect(0, 0, area.width(), titleHeight);
    layout()->setContentsMargins(1, titleHeight + 1, 1, 1);
    area.adjust(0, -titleHeight, 0, 0);
  }
  control->setParent(this);
  layout()->addWidget(control);
  setGeometry(area);
  currentPopup() = this;
  show();
  // Changing the parent hides a widget, so the list needs its own show().
  control->show();
  control->setFocus();
  return true;
}

void CPopup::Close(bool accepted, bool focusOwner) {
  if (m_bClosing) return;
  // Set before hide(), whose Hide event would otherwise make event() call Close again.
  m_bClosing = true;
  // A newer popup may have taken the place already, and its entry must stay.
  if (currentPopup() == this) currentPopup() = nullptr;
  CRwtListBox* control = m_pControl;
  hide();
  if (control) {
    control->hide();
    // Qt deletes children with their parent, so the list has to leave before the popup goes.
    control->setParent(m_pFormerParent);
    control->SetPopup(nullptr);
    control->CloseWith(accepted);
  }
  // Keys and double clicks return the focus to the owner. Closing by deactivation does not, so the
  // focus stays where the user moved it.
  if (focusOwner && m_pOwner) m_pOwner->setFocus();
  close();
  // A list that came without a parent has no owner left and is deleted here. The deletion is
  // deferred because Close may be running inside the list's own event handler.
  if (control && !m_pFormerParent) control->deleteLater();
}

void CPopup::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(Qt::gray);
  // An outline is drawn one pixel beyond the given width and height, hence the reduction by 1.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!m_rcTitle.isEmpty()) {
    painter.fillRect(m_rcTitle, QColor(254, 225, 188));
    painter.drawRect(m_rcTitle.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawText(m_rcTitle, Qt::AlignCenter, m_strTitle.toUpper());
  }
}

bool CPopup::event(QEvent* event) {
  // Losing the pointer's click or the activation closes without a choice.
  if ((event->type() == QEvent::Hide || event->type() == QEvent::WindowDeactivate) && !m_bClosing) {
    Close(false, false);
    return true;
  }
  return QWidget::event(event);
}

void CPopup::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Close(false, true);
    return;
  }
  if (m_pControl) QApplication::sendEvent(m_pControl, event);
}

// ---------------------------------------------------------------------------

CFieldPickDlg::CFieldPickDlg(CODE4* cb, QWidget* parent)
    : CResourceDialog(ReportDialogTemplate(kDialogInsertField, 200, 150), parent), m_pCode(cb) {
  QComboBox* files = FileBox();
  if (files) {
    for (const std::string& entry : DictionaryEntries(cb, prog_path)) files->addItem(FromCp874(entry));
    files->setCurrentIndex(files->count() > 0 ? 0 : -1);
    // Connected after the box is filled, so filling it does not load fields; the call at the end
    // of the constructor loads them once.
    connect(files, &QComboBox::currentIndexChanged, this, [this] { FillFields(); });
  }
  if (QListWidget* list = FieldList()) {
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { OnCommand(1); });
  }
  FillFields();
}

QComboBox* CFieldPickDlg::FileBox() const { return ControlAs<QComboBox>(kFileBox); }
QListWidget* CFieldPickDlg::FieldList() const { return ControlAs<QListWidget>(kFieldList); }

void CFieldPickDlg::FillFields() {
  QListWidget* list = FieldList();
  if (!list || !FileBox()) return;
  list->clear();
  std::string file = ToCp874(FileBox()->currentText());
  // "STOCK.DBF Goods" becomes "STOCK". An empty box gives an empty name, for which TableFieldNames
  // returns no fields.
  file = file.substr(0, file.find_first_of(". "));
  for (const std::string& name : TableFieldNames(m_pCode, is_path, file)) list->addItem(FromCp874(name));
  list->sortItems();
  if (list->count() > 0) list->setCurrentRow(0);
}

void CFieldPickDlg::OnCommand(int id) {
  if (id == 1) {
    QListWidget* list = FieldList();
    // Stored before the base class handles the command. With no current row, m_strField keeps its
    // earlier value.
    if (list && list->currentItem()) m_strField = ToCp874(list->currentItem()->text());
  }
  CResourceDialog::OnCommand(id);
}
