// The program's fonts.
#include "setup/fonts_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>

#include <memory>

#include "forms/dataform_qt.h"
#include "setup/fonts.h"
#include "shell/mainframe_qt.h"
#include "shell/programfonts_qt.h"
#include "shell/rights.h"

namespace {

// Carries the font choices between the profile, the user who logs in and the widgets.
// ApplyFontSettings turns the current choices into three shared fonts, which the accessors hand
// out by reference; before its first run these are plain default fonts. Loading does not check
// ranges, so ValidateFontSettings belongs between loading and applying.
constexpr const char* kSection = "CorvaneAcc";

struct Fonts {
  QFont menu;
  QFont list;
  QFont data;
};
Fonts& ProgramFonts() {
  static Fonts fonts;
  return fonts;
}

// Tahoma where it is installed, else the system's Thai families.
QFont Make(const FontStyle& style) {
  QFont font(QStringLiteral("Tahoma"));
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Loma"), QStringLiteral("Garuda"),
                    QStringLiteral("Noto Sans Thai"), QStringLiteral("Sans Serif")});
  font.setPointSize(style.points);
  font.setBold(style.bold);
  return font;
}

}  // namespace

bool FontSmallScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr && screen->availableGeometry().width() <= 800;
}

void LoadFontSettings() {
  std::unique_ptr<QSettings> profile = OpenProfile();
  if (!profile) return;
  FontChoices& c = ProgramFontChoices();
  // Text that is not a number reads as 0, which validation later replaces with the default.
  c.menu = profile->value(QStringLiteral("%1/FontMenu").arg(kSection), c.menu).toInt();
  c.data = profile->value(QStringLiteral("%1/FontData").arg(kSection), c.data).toInt();
}

void SaveFontSettings() {
  std::unique_ptr<QSettings> profile = OpenProfile();
  if (!profile) return;
  const FontChoices& c = ProgramFontChoices();
  profile->setValue(QStringLiteral("%1/FontMenu").arg(kSection), c.menu);
  profile->setValue(QStringLiteral("%1/FontData").arg(kSection), c.data);
  profile->sync();
}

void ValidateFontSettings() { ValidateFontChoices(&ProgramFontChoices(), FontSmallScreen()); }

void ApplyFontSettings(QWidget* window) {
  const FontChoices& c = ProgramFontChoices();
  Fonts& f = ProgramFonts();
  // The shared objects are assigned in place, so a pointer or reference taken earlier sees the new
  // font.
  f.menu = Make(MenuFontStyle(c.menu));
  f.list = Make(ListFontStyle(c.menu));
  f.data = Make(DataFontStyle(c.data));
  // From now on the grids and the small dialogs take these.
  SetProgramFontSources([]() -> const QFont* { return &ProgramDataFont(); },
                        []() -> const QFont* { return &ProgramListFont(); });
  // Without a window the fonts are made anew, but no menu bar or field is touched here.
  if (window == nullptr) return;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(top)) {
      main->menuBar()->setFont(f.menu);
      main->menuBar()->update();
    }
  // Only a data form has fields to restyle; another kind of window is merely redrawn.
  if (auto* form = qobject_cast<CDataForm*>(window)) form->SetFieldsFont(f.data);
  window->update();
}

void RegisterUserFontChoices() {
  SetUserFontsHook([](int menu, int data) {
    FontChoices& c = ProgramFontChoices();
    c.menu = menu;
    c.data = data;
    // Validation comes before the fonts are made: a user with no digits set brings 0 and 0, which
    // become menu 4 and data 3, or data 1 on a small screen.
    ValidateFontSettings();
    ApplyFontSettings(nullptr);
  });
}

const QFont& ProgramMenuFont() { return ProgramFonts().menu; }
const QFont& ProgramListFont() { return ProgramFonts().list; }
const QFont& ProgramDataFont() { return ProgramFonts().data; }
