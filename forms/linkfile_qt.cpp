// The link list's open-file dialog and the keyboard layout (see linkfile_qt.h).
#include "forms/linkfile_qt.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QFileInfo>

#include "forms/sharedcallbacks.h"
#include "forms/sharedlists.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

// Hands the shared callbacks two functions that need Qt, a file chooser and a keyboard query; the
// chooser converts names from and to code page 874 and leaves the caller's string untouched when
// cancelled.
void RegisterLinkFileChooser() {
  SetLinkFileChooser([](const std::string& initial, std::string* chosen) {
    const QString start = FromCp874(initial);
    const QFileInfo info(start);
    // The dialog opens in the initial file's folder with its name filled in; a relative name is
    // taken from the current folder.
    const QString path = QFileDialog::getOpenFileName(nullptr, QString(), info.absolutePath() + "/" + info.fileName(),
                                                      QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return false;
    *chosen = ToCp874(path);
    return true;
  });
}

void RegisterThaiKeyboardQuery() {
  SetThaiKeyboardQuery([] {
    const QInputMethod* input = QGuiApplication::inputMethod();
    return input != nullptr && input->locale().language() == QLocale::Thai;
  });
}
