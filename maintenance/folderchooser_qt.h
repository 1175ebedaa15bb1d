// The folder chooser of the backup's "..." and the file dialog of the
// restore's "...": the toolkit's own dialogs, with the program's labels.
#pragma once

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QLineEdit;
class QTreeView;

// Folders only; a field above the tree shows the full path of the current
// selection, and may be typed into. DoModal: 1 with Path() on OK, else -1.
class CFolderChooser : public QDialog {
  Q_OBJECT
 public:
  CFolderChooser(const QString& title, const QString& prompt, const QString& initialFolder,
                 QWidget* owner = nullptr);
  int DoModal();
  QString Path() const;

 private:
  QFileSystemModel* model_;
  QTreeView* tree_;
  QLineEdit* path_;
};

// The restore's file dialog: title 9212, labels 9207-9209, the filter of
// 9213. The chosen file, or empty.
QString ChooseRestoreFile(QWidget* owner, const QString& initialFile);
// "desc|pattern|desc|pattern||" as the toolkit's filter list.
QStringList FilterListFromText(const QString& text);
