// A billing slip's lines grid, alike on both trading sides: F6 on a line
// lists the stock card lines of the document the line bills.
#pragma once

#include "stock/tradeside.h"

class CDataForm;
class QEvent;
class QObject;

// The focused line's document's card lines in the side's card list, while
// the slip is added or changed and its lines grid (index lines) is the one
// in use; the focus goes back to the grid. Nothing without a document.
void ShowSlipLineItems(CDataForm& form, TradeSide side, int lines);

// F6 without modifiers on the lines grid of a slip being added or changed
// shows the line's items (ShowSlipLineItems) and is taken; true when it was.
bool TakeSlipLineItemsKey(CDataForm& form, TradeSide side, int lines, QObject* watched, QEvent* event);
