// The link list's open-file dialog (see linkfile_qt.h).
#include "forms/linkfile_qt.h"

#include <QFileDialog>
#include <QFileInfo>

#include "forms/sharedlists.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

void RegisterLinkFileChooser() {
  SetLinkFileChooser([](const std::string& initial, std::string* chosen) {
    const QString start = FromCp874(initial);
    const QFileInfo info(start);
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), info.absolutePath() + "/" + info.fileName(),
                                                      QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return false;
    *chosen = ToCp874(path);
    return true;
  });
}
