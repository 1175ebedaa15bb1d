/*
 * Builds two dialogs from Qt widgets, with button and field labels loaded from string resources.
 * In the folder dialog a move in the tree writes the full path into the text field, and that field
 * alone is what the caller reads back, so typed text counts as much as a selection. The file
 * dialog first turns a bar-separated text into Qt name filters, then returns one path, or an empty
 * string when cancelled.
 */
#include "maintenance/folderchooser_qt.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "base/resources.h"
#include "shell/msgbox_qt.h"

namespace {
QString S(int id) { return FromCp874(LoadResourceString(id)); }
}  // namespace

CFolderChooser::CFolderChooser(const QString& title, const QString& prompt, const QString& initialFolder,
                               QWidget* owner)
    : QDialog(owner) {
  setObjectName("CFolderChooser");
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(prompt));
  path_ = new QLineEdit;
  path_->setObjectName("path");
  layout->addWidget(path_);
  model_ = new QFileSystemModel(this);
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath("/");
  tree_ = new QTreeView;
  tree_->setObjectName("folders");
  tree_->setModel(model_);
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->header()->hide();
  layout->addWidget(tree_);
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(S(9210), QDialogButtonBox::AcceptRole);
  ok->setObjectName("ok");
  QPushButton* cancel = buttons->addButton(S(9211), QDialogButtonBox::RejectRole);
  cancel->setObjectName("cancel");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // This must follow setModel, which gives the view a new selection model.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) { path_->setText(model_->filePath(index)); });
  // "/data/" becomes "/data"; a lone "/" stays, because the loop needs more than one character.
  QString start = initialFolder;
  while (start.size() > 1 && start.endsWith('/')) start.chop(1);
  const QModelIndex index = model_->index(start);
  if (index.isValid()) {
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
  }
  // Set last, so the field shows the requested folder even when the model has no index for it.
  path_->setText(start);
  resize(420, 460);
}

// OK with an empty field counts as cancelled. Whether the folder exists is not tested.
int CFolderChooser::DoModal() { return exec() == QDialog::Accepted && !Path().isEmpty() ? 1 : -1; }

QString CFolderChooser::Path() const { return path_->text(); }

QStringList FilterListFromText(const QString& text) {
  QStringList parts = text.split('|');
  QStringList filters;
  // "A|*.a||" splits into "A", "*.a", "" and "". The first pair gives "A (*.a)" and the empty
  // description ends the list; a description without a pattern is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString description = parts[i];
    // The pattern already shows in the description in brackets.
    if (!description.contains('(')) description += " (" + parts[i + 1] + ")";
    filters << description;
  }
  return filters;
}

QString ChooseRestoreFile(QWidget* owner, const QString& initialFile) {
  QFileDialog dialog(owner, S(9212), initialFile);
  dialog.setObjectName("CRestFileDlg");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(FilterListFromText(S(9213)));
  dialog.setLabelText(QFileDialog::LookIn, S(9207));
  dialog.setLabelText(QFileDialog::FileName, S(9208));
  dialog.setLabelText(QFileDialog::FileType, S(9209));
  dialog.setLabelText(QFileDialog::Accept, S(9210));
  dialog.setLabelText(QFileDialog::Reject, S(9211));
  if (!initialFile.isEmpty()) dialog.selectFile(initialFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}
