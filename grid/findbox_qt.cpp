#include "grid/findbox_qt.h"

#include <QApplication>

#include "forms/smalldlg_qt.h"
#include "grid/gridbound.h"

int RunGridFindBox(const FindBoxRequest& request, std::string* text) {
  CInputBoxDlg box(nullptr, QApplication::activeWindow());
  box.left = request.x;
  box.top = request.y;
  box.SetUpperCase(request.upperCase);
  box.SetDateMode(request.date);
  if (!request.picture.empty() && !request.date) box.SetMask(request.picture);
  box.value = request.text;
  const int result = box.exec();
  if (result == 1) *text = box.value;
  return result == 1 ? 1 : 2;
}

void RegisterGridFindBox() { SetGridFindBoxHook(&RunGridFindBox); }
