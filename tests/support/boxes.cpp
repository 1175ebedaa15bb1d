/*
 * Notes each box before answering it from the script or its default button.
 */
#include "support/boxes.h"

namespace qvtest {

int ScriptedBoxes::showBox(const MessageBoxRequest& r) {
  numbers.push_back(r.number);
  iconOf[r.number] = r.icon;
  textOf[r.number] = r.text;
  if (auto it = answers.find(r.number); it != answers.end()) return it->second;
  // A negative default takes button 0.
  return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : r.defaultButton];
}

}  // namespace qvtest
