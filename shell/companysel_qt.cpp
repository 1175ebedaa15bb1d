// The company list.
#include "shell/companysel_qt.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "shell/msgbox_qt.h"

namespace {

// Lets the user pick a company from a three-column list and reports the pick as an index.
// QtCompanyChooser::choose runs the dialog; OnCommand records the current row before the base
// class handles OK. Rows are added in the order of the companies vector and not sorted, so a row
// number is also the index the caller uses.
constexpr int kDialogCompanySelection = 28433;
constexpr int kCompanyList = 28427;
constexpr int kStringColumnCode = 28472;  // column titles: code, company, data folder

// The fallback is static because a reference to it is returned.
const DialogTemplate& companyTemplate() {
  static const DialogTemplate fallback = [] {
    DialogTemplate t;
    t.id = kDialogCompanySelection;
    t.caption = "Company Selection";
    t.width = 260;
    t.height = 140;
    t.styles = {"popup", "caption", "sysmenu", "modalframe"};
    return t;
  }();
  const DialogTemplate* t = UiResources().FindDialog(kDialogCompanySelection);
  return t != nullptr ? *t : fallback;
}

}  // namespace

CCompanySelDlg::CCompanySelDlg(const std::vector<CompanyEntry>& companies, QWidget* parent)
    : CResourceDialog(companyTemplate(), parent) {
  list_ = new QTreeWidget;
  // Without the list control in the template, the list is placed by hand, with 40 pixels left free
  // below it.
  if (ReplaceControl(kCompanyList, list_) == nullptr) {
    list_->setParent(this);
    list_->setGeometry(rect().adjusted(8, 8, -8, -40));
  }
  list_->setRootIsDecorated(false);
  list_->setAllColumnsShowFocus(true);
  list_->setHeaderLabels({ResourceString(kStringColumnCode), ResourceString(kStringColumnCode + 1),
                          ResourceString(kStringColumnCode + 2)});
  for (const CompanyEntry& c : companies)
    new QTreeWidgetItem(list_, {FromCp874(c.code), FromCp874(c.name), FromCp874(c.folder)});
  list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
  list_->setFocus();
  if (QPushButton* ok = ControlAs<QPushButton>(1)) ok->setEnabled(list_->topLevelItemCount() > 0);
  // Activating a row takes the same path as OK.
  connect(list_, &QTreeWidget::itemActivated, this, [this] { OnCommand(1); });
}

void CCompanySelDlg::OnCommand(int id) {
  if (id == 1) {
    QTreeWidgetItem* item = list_->currentItem();
    // With no current row the command stops here and the dialog stays open.
    if (item == nullptr) return;
    chosen_ = list_->indexOfTopLevelItem(item);
  }
  CResourceDialog::OnCommand(id);
}

int QtCompanyChooser::choose(const std::vector<CompanyEntry>& companies) {
  CCompanySelDlg dialog(companies, owner_);
  return dialog.exec() == QDialog::Accepted ? dialog.chosen() : -1;
}
