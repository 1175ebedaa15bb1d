/*
 * Supplies the Qt side of the set pickers and hands it over as three runners: the list dialog, the
 * details sub-screen and the price menu. The list takes F5 and F6 in an event filter on its grid
 * and sends them to SetPickerKey; other notify codes reach SetPickerKey through ListNotify. The
 * runners must be installed before a picker calls for its widgets.
 */
#include "stock/setpicker_qt.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include "base/textutil.h"
#include "forms/dataform_qt.h"
#include "forms/subscreen_qt.h"
#include "grid/gridctrl_qt.h"
#include "stock/linelookup.h"
#include "stock/setpicker.h"

namespace {

QString FromBytes(const std::string& text) { return QString::fromLatin1(text.c_str()); }

// OK only closes the list: lines are added by F5 and F6 alone.
int ListNotify(FormScreen* form, int code, int index, int count) {
  // Reports the add codes as handled without adding; the F5 and F6 keys go from eventFilter
  // straight to SetPickerKey.
  if (code == kPickerAddSelected || code == kPickerAddWholeSet) return 1;
  return SetPickerKey(form, code, index, count);
}

}  // namespace

CSetPickerDlg::CSetPickerDlg(QWidget* parent) : CMultiSelectDlg(parent) {}

void CSetPickerDlg::showEvent(QShowEvent* event) {
  CMultiSelectDlg::showEvent(event);
  // Waits for a grid to exist; filtering_ keeps a repeated show from installing the filter again.
  if (!filtering_ && Grid() != nullptr) {
    Grid()->installEventFilter(this);
    filtering_ = true;
  }
}

bool CSetPickerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_F5 || key == Qt::Key_F6) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // Index -1 names no single row. Returning true afterwards keeps the key from the grid.
      SetPickerKey(form_, key == Qt::Key_F5 ? kPickerAddSelected : kPickerAddWholeSet, -1, ItemCount());
      QApplication::restoreOverrideCursor();
      return true;
    }
  }
  return CMultiSelectDlg::eventFilter(watched, event);
}

void RegisterLineLookupWidgets() {
  SetSetPickerListRunner([](FormScreen* form, LookupDesc& list, SetPickerNotify, SetPickerEntry* entries, int max) {
    list.form = form;
    CSetPickerDlg dialog(dynamic_cast<QWidget*>(form));
    dialog.SetForm(form);
    dialog.Setup(&list, &ListNotify, reinterpret_cast<char*>(entries), static_cast<int>(sizeof(SetPickerEntry)), max,
                 0);
    return dialog.exec() == 1 ? 1 : 0;
  });
  SetSetPickerDetailsRunner([](FormScreen* form, const char* screen, int dialog, const CallbackEntry* callbacks) {
    auto* data = dynamic_cast<CDataForm*>(form);
    if (data == nullptr) return 0;
    // The document's own mode is put back afterwards, whatever the sub-screen leaves in it.
    const int mode = data->mode;
    const int rc = RunSubScreen(*data, screen, dialog, nullptr, 1, callbacks, nullptr, 0);
    data->mode = mode;
    return rc == 1 ? 1 : 0;
  });
  SetPriceMenuRunner([](FormScreen*, FieldDesc*, const std::vector<std::string>& entries) {
    QWidget* cell = QApplication::focusWidget();
    if (cell == nullptr || !cell->isVisible()) return -1;
    QMenu menu(cell);
    for (size_t i = 0; i < entries.size(); ++i) {
      QAction* action = menu.addAction(FromBytes(entries[i]));
      // The data holds a command number, so the position comes back by subtraction: the third
      // entry returns 2, a closed menu -1.
      action->setData(kCommandBasePrice1 + static_cast<int>(i));
    }
    QAction* chosen = menu.exec(cell->mapToGlobal(QPoint(0, cell->height())));
    return chosen != nullptr ? chosen->data().toInt() - kCommandBasePrice1 : -1;
  });
}
