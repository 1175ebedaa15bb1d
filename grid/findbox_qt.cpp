/*
 * Runs the input box modally for one find request and gives the typed text back to the grids
 * through the hook it registers.
 */
#include "grid/findbox_qt.h"

#include <QApplication>

#include "forms/smalldlg_qt.h"
#include "grid/gridbound.h"
#include "grid/gridctrl_qt.h"

int RunGridFindBox(const FindBoxRequest& request, std::string* text) {
  // The box writes in the font of the grid's cells.
  const QFont font = QFontFromLogFont(&request.font, QApplication::font());
  CInputBoxDlg box(&font, QApplication::activeWindow());
  box.left = request.x;
  box.top = request.y;
  box.SetUpperCase(request.upperCase);
  box.SetDateMode(request.date);
  // A date request drops its picture, so no mask is laid over the date mode set above.
  if (!request.picture.empty() && !request.date) box.SetMask(request.picture);
  box.value = request.text;
  const int result = box.exec();
  if (result == 1) *text = box.value;
  return result == 1 ? 1 : 2;
}

void RegisterGridFindBox() { SetGridFindBoxHook(&RunGridFindBox); }
