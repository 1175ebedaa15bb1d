// The module toolbar (see toolbar_qt.h) and the built-in art of the record
// commands' buttons.
#include "shell/toolbar_qt.h"

#include "base/messages.h"
#include "base/resources.h"
#include "base/textutil.h"
#include "shell/uitext_qt.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <map>

#include "shell/resources_qt.h"

namespace {

constexpr int kImageSize = 24;
constexpr char kImageProperty[] = "qvToolImage";

// Add, edit, delete, save, first, previous, next, last, cancel, search,
// return to caller, change code; then the document commands several
// modules share: cancel the document, print, a remark, find by key, post again, approve, withdraw the approval, approve a
// range, the withholding-tax certificate and the document's voucher; then
// commands that showed as text and pushed their window's buttons past the
// edge of a 1024-pixel screen.
constexpr ToolButtonRow kBuiltInButtons[] = {
    {53504, 28420, 28421, 0},
    {53505, 28422, 28423, 0},
    {53506, 28424, 28425, 0},
    {53507, 28427, 28428, 0},
    {53508, 28431, 28440, 0},
    {53509, 28441, 28442, 0},
    {53510, 28443, 28444, 0},
    {53511, 28445, 28446, 0},
    {53512, 28426, 28426, 0},
    {53513, 28448, 28449, 0},
    {53514, 28429, 28430, 0},
    {53550, 28468, 28469, 0},
    {53515, 28478, 28479, 0},
    {53518, 28454, 28455, 0},
    {53517, 28482, 28483, 0},
    {53601, 28448, 28449, 0},
    {53519, 28490, 28491, 0},
    {53520, 28492, 28493, 0},
    {53521, 28494, 28495, 0},
    {53522, 28496, 28497, 0},
    {53546, 28498, 28499, 0},
    {53619, 28476, 28477, 0},
    // A sales document's stock items, the change of a cash sale, and the
    // lines picked from the referenced sales order or invoice.
    {42500, 28526, 28527, 0},
    {42511, 28528, 28529, 0},
    {42501, 28500, 28501, 0},
    {42508, 28502, 28503, 0},
    // The cheque registers' state commands; the received and the paid
    // register share the pictures of the same step.
    {43005, 28504, 28505, 0},
    {43006, 28506, 28507, 0},
    {43013, 28506, 28507, 0},
    {43007, 28508, 28509, 0},
    {43014, 28508, 28509, 0},
    {43008, 28510, 28511, 0},
    {43015, 28510, 28511, 0},
    {43009, 28512, 28513, 0},
    {43010, 28514, 28515, 0},
    {43011, 28516, 28517, 0},
    {43012, 28518, 28519, 0},
    {43016, 28520, 28521, 0},
    {43017, 28522, 28523, 0},
    // The upgrade of a company's data structure.
    {47008, 28524, 28525, 0},
    {0, 0, 0, 0},
};

std::map<int, QPixmap>& RegisteredImages() {
  static std::map<int, QPixmap> images;
  return images;
}

// ---------------------------------------------------------------------------
// Built-in art, drawn on a 24 x 24 grid. The disabled images are the same
// drawings in grey.

void DrawSheet(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 2.5, 13, 18));
}

void DrawTriangle(QPainter& p, qreal tip_x, bool left) {
  const qreal base_x = left ? tip_x + 8 : tip_x - 8;
  QPainterPath path;
  path.moveTo(tip_x, 12);
  path.lineTo(base_x, 5);
  path.lineTo(base_x, 19);
  path.closeSubpath();
  p.drawPath(path);
}

// A cheque lying across the upper part of the picture.
void DrawCheque(QPainter& p, const QColor& ink, const QColor& paper) {
  p.setPen(QPen(ink, 1));
  p.setBrush(paper);
  p.drawRect(QRectF(1.5, 4.5, 18, 10));
  p.drawLine(QPointF(4, 11.5), QPointF(11, 11.5));
  p.drawRect(QRectF(13.5, 6.5, 4, 2));
}

// The stroke that cancels what the picture under it shows.
void DrawStrike(QPainter& p, const QColor& red) {
  p.setPen(QPen(red, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

// A sheet with lines, a green arrow out of it and the rows it fills.
void DrawPickLines(QPainter& p, const QColor& ink, const QColor& green, const QColor& blue) {
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 1.5, 10, 13));
  p.setPen(QPen(blue, 1));
  for (qreal y : {4.5, 7.5, 10.5}) p.drawLine(QPointF(3.5, y), QPointF(9.5, y));
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::NoBrush);
  for (qreal y : {14.5, 18.5}) p.drawRect(QRectF(10.5, y, 12, 4));
  p.setPen(QPen(green, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5, 15), QPointF(5, 20.5));
  p.drawLine(QPointF(5, 20.5), QPointF(7, 20.5));
  p.setPen(Qt::NoPen);
  p.setBrush(green);
  p.drawPolygon(QPolygonF({QPointF(10.5, 20.5), QPointF(6.5, 16.5), QPointF(6.5, 24)}));
}

// A coin of the colour of the side the outstanding amount goes to, with
// its sign.
void DrawCoin(QPainter& p, const QColor& ink, const QColor& colour, bool plus) {
  p.setPen(QPen(ink, 1));
  p.setBrush(colour);
  p.drawEllipse(QPointF(17, 17), 5.5, 5.5);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(QPointF(14, 17), QPointF(20, 17));
  if (plus) p.drawLine(QPointF(17, 14), QPointF(17, 20));
}

void DrawArt(QPainter& p, int icon, bool grey) {
  auto colour = [grey](const QColor& c) { return ToolbarColour(c, grey); };
  const QColor ink = colour(QColor(40, 40, 40));
  const QColor green = colour(QColor(20, 140, 40));
  const QColor red = colour(QColor(200, 30, 30));
  const QColor blue = colour(QColor(30, 80, 180));
  p.setRenderHint(QPainter::Antialiasing);
  switch (icon) {
    case 28420:  // add
      DrawSheet(p, ink);
      p.setPen(QPen(green, 3));
      p.drawLine(QPointF(16, 11), QPointF(16, 21));
      p.drawLine(QPointF(11, 16), QPointF(21, 16));
      break;
    case 28422:  // edit
      DrawSheet(p, ink);
      p.setPen(QPen(blue, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(9, 19), QPointF(20, 8));
      break;
    case 28424:  // delete
      p.setPen(QPen(red, 3.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(6, 6), QPointF(18, 18));
      p.drawLine(QPointF(18, 6), QPointF(6, 18));
      break;
    case 28427:  // save
      p.setPen(QPen(ink, 1));
      p.setBrush(blue);
      p.drawRect(QRectF(3.5, 3.5, 17, 17));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6.5, 3.5, 11, 7));
      p.setBrush(colour(QColor(200, 200, 200)));
      p.drawRect(QRectF(7.5, 14.5, 9, 6));
      break;
    case 28431:  // first
    case 28441:  // previous
    case 28443:  // next
    case 28445:  // last
      p.setPen(Qt::NoPen);
      p.setBrush(blue);
      if (icon == 28431) p.drawRect(QRectF(5, 5, 2.5, 14));
      if (icon == 28445) p.drawRect(QRectF(16.5, 5, 2.5, 14));
      if (icon == 28431 || icon == 28441) DrawTriangle(p, icon == 28431 ? 8 : 7, true);
      if (icon == 28443 || icon == 28445) DrawTriangle(p, icon == 28445 ? 16 : 17, false);
      break;
    case 28426:  // cancel
      p.setPen(QPen(red, 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(12, 12), 8, 8);
      p.drawLine(QPointF(6.5, 17.5), QPointF(17.5, 6.5));
      break;
    case 28448:  // search
      p.setPen(QPen(ink, 2.5));
      p.setBrush(colour(QColor(210, 230, 250)));
      p.drawEllipse(QPointF(10, 10), 6, 6);
      p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(15, 15), QPointF(20, 20));
      break;
    case 28429: {  // return to the caller
      p.setPen(QPen(green, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      QPainterPath path;
      path.moveTo(19, 5);
      path.lineTo(19, 14);
      path.lineTo(7, 14);
      p.drawPath(path);
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      DrawTriangle(p, 3, true);
      break;
    }
    case 28468:  // change code
      p.setPen(QPen(blue, 2.5));
      p.drawLine(QPointF(6, 8), QPointF(18, 8));
      p.drawLine(QPointF(6, 16), QPointF(18, 16));
      p.setPen(Qt::NoPen);
      p.setBrush(blue);
      p.drawPolygon(QPolygonF({QPointF(22, 8), QPointF(16, 4), QPointF(16, 12)}));
      p.drawPolygon(QPolygonF({QPointF(2, 16), QPointF(8, 12), QPointF(8, 20)}));
      break;
    case 28454:  // a remark: a note with lines and a pencil
      p.setPen(QPen(ink, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(3.5, 2.5, 13, 18));
      for (qreal y : {7.5, 11.5, 15.5}) p.drawLine(QPointF(6, y), QPointF(14, y));
      p.setPen(QPen(colour(QColor(190, 60, 30)), 3, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(21, 9), QPointF(12, 19));
      p.setPen(QPen(ink, 1));
      p.drawLine(QPointF(12, 19), QPointF(10.5, 21.5));
      break;
    case 28478:  // cancel the document: a sheet struck through
      DrawSheet(p, ink);
      p.setPen(QPen(red, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(6, 5), QPointF(17, 19));
      p.drawLine(QPointF(17, 5), QPointF(6, 19));
      break;
    case 28482:  // print: a printer with its sheet
      p.setPen(QPen(ink, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6.5, 2.5, 11, 8));
      p.setBrush(colour(QColor(190, 190, 190)));
      p.drawRect(QRectF(2.5, 9.5, 19, 8));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6.5, 15.5, 11, 6));
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      p.drawEllipse(QPointF(18, 12), 1.2, 1.2);
      break;
    case 28490: {  // post again: a sheet under a turning arrow
      DrawSheet(p, ink);
      p.setPen(QPen(blue, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(9, 9, 12, 12), 30 * 16, 270 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(blue);
      p.drawPolygon(QPolygonF({QPointF(22, 9), QPointF(16, 8), QPointF(20, 14)}));
      break;
    }
    case 28492:  // approve: a tick
    case 28494:  // withdraw the approval: a tick struck out
    case 28496:  // approve a range: two ticks
      p.setPen(QPen(green, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      if (icon == 28496) {
        p.drawPolyline(QPolygonF({QPointF(2, 9), QPointF(6, 13), QPointF(13, 4)}));
        p.drawPolyline(QPolygonF({QPointF(9, 15), QPointF(13, 19), QPointF(21, 9)}));
      } else {
        p.drawPolyline(QPolygonF({QPointF(4, 12), QPointF(10, 18), QPointF(20, 5)}));
      }
      if (icon == 28494) {
        p.setPen(QPen(red, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 4), QPointF(20, 20));
      }
      break;
    case 28498:  // the withholding-tax certificate: a form with a seal
      DrawSheet(p, ink);
      p.setPen(QPen(ink, 1));
      for (qreal y : {6.5, 9.5, 12.5}) p.drawLine(QPointF(7, y), QPointF(15, y));
      p.setPen(QPen(red, 1.5));
      p.setBrush(colour(QColor(250, 210, 210)));
      p.drawEllipse(QPointF(16, 17), 4.5, 4.5);
      break;
    case 28476: {  // the document's voucher: an open book
      p.setPen(QPen(ink, 1));
      p.setBrush(Qt::white);
      p.drawPolygon(QPolygonF({QPointF(12, 6), QPointF(3, 4), QPointF(3, 19), QPointF(12, 21)}));
      p.drawPolygon(QPolygonF({QPointF(12, 6), QPointF(21, 4), QPointF(21, 19), QPointF(12, 21)}));
      p.setPen(QPen(blue, 1));
      for (qreal y : {9.0, 12.0, 15.0}) {
        p.drawLine(QPointF(5, y - 1), QPointF(10, y));
        p.drawLine(QPointF(14, y), QPointF(19, y - 1));
      }
      break;
    }
    case 28500:  // lines from the referenced order
    case 28502:  // lines from the referenced invoice: the sheet has its seal
      DrawPickLines(p, ink, green, blue);
      if (icon == 28502) {
        p.setPen(QPen(red, 1));
        p.setBrush(colour(QColor(250, 210, 210)));
        p.drawEllipse(QPointF(9, 12), 2.5, 2.5);
      }
      break;
    case 28504:  // cancel the pay-in: the cheque and its way to the bank struck out
      DrawCheque(p, ink, colour(QColor(225, 240, 225)));
      p.setPen(QPen(blue, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(16, 11), QPointF(16, 19));
      p.setPen(Qt::NoPen);
      p.setBrush(blue);
      p.drawPolygon(QPolygonF({QPointF(16, 23), QPointF(12, 18), QPointF(20, 18)}));
      DrawStrike(p, red);
      break;
    case 28506:  // cancel the clearing: a cleared cheque's tick struck out
      DrawCheque(p, ink, colour(QColor(225, 240, 225)));
      p.setPen(QPen(green, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygonF({QPointF(9, 16), QPointF(13, 20), QPointF(21, 11)}));
      DrawStrike(p, red);
      break;
    case 28508:  // a cheque void or returned: an arrow turning back
    case 28510: {  // delete the void or returned cheque: and a cross
      DrawCheque(p, ink, colour(QColor(225, 240, 225)));
      p.setPen(QPen(blue, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      QPainterPath path;
      path.moveTo(18, 14);
      path.cubicTo(18, 22, 9, 22, 9, 17);
      p.drawPath(path);
      p.setPen(Qt::NoPen);
      p.setBrush(blue);
      p.drawPolygon(QPolygonF({QPointF(9, 13), QPointF(5, 18), QPointF(13, 18)}));
      if (icon == 28510) {
        p.setPen(QPen(red, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(15, 15), QPointF(22, 22));
        p.drawLine(QPointF(22, 15), QPointF(15, 22));
      }
      break;
    }
    case 28512:  // the outstanding amount to income
    case 28514:  // and its cancelling
    case 28520:  // the outstanding amount to expense
    case 28522:  // and its cancelling
      DrawCheque(p, ink, colour(QColor(225, 240, 225)));
      DrawCoin(p, ink, icon <= 28514 ? green : red, icon <= 28514);
      if (icon == 28514 || icon == 28522) DrawStrike(p, red);
      break;
    case 28516:  // a bad debt: the cheque torn in two
    case 28518: {  // and its cancelling
      QPainterPath tear;
      tear.moveTo(10, 3);
      for (int i = 1; i <= 6; ++i) tear.lineTo(i % 2 == 0 ? 10 : 13, 3 + 2.5 * i);
      p.save();
      p.setClipRect(QRectF(0, 0, 11.5, 24));
      DrawCheque(p, ink, colour(QColor(225, 240, 225)));
      p.restore();
      p.save();
      p.translate(3, 5);
      p.setClipRect(QRectF(8.5, -5, 24, 24));
      DrawCheque(p, ink, colour(QColor(225, 240, 225)));
      p.restore();
      p.setPen(QPen(red, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tear);
      if (icon == 28518) DrawStrike(p, red);
      break;
    }
    case 28526:  // the stock items: a carton and a pencil
      p.setPen(QPen(ink, 1));
      p.setBrush(colour(QColor(215, 170, 110)));
      p.drawRect(QRectF(2.5, 8.5, 14, 12));
      p.setBrush(colour(QColor(235, 200, 150)));
      p.drawPolygon(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 3.5), QPointF(20.5, 3.5), QPointF(16.5, 8.5)}));
      p.drawPolygon(QPolygonF({QPointF(16.5, 8.5), QPointF(20.5, 3.5), QPointF(20.5, 11)}));
      p.setPen(QPen(colour(QColor(190, 60, 30)), 3, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(22, 12), QPointF(13, 21));
      p.setPen(QPen(ink, 1));
      p.drawLine(QPointF(13, 21), QPointF(11.5, 23));
      break;
    case 28528:  // the change of a cash sale: a calculator
      p.setPen(QPen(ink, 1));
      p.setBrush(colour(QColor(120, 120, 130)));
      p.drawRoundedRect(QRectF(4.5, 1.5, 15, 21), 2, 2);
      p.setBrush(colour(QColor(200, 230, 200)));
      p.drawRect(QRectF(6.5, 3.5, 11, 5));
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) p.drawRect(QRectF(7 + 3.7 * col, 10.5 + 3.7 * row, 2.5, 2.5));
      break;
    case 28524:  // upgrade the data structure: a store of data and an arrow up
      p.setPen(QPen(ink, 1));
      p.setBrush(colour(QColor(200, 215, 240)));
      p.drawRect(QRectF(2.5, 7.5, 12, 12));
      p.drawEllipse(QRectF(2.5, 16, 12, 6));
      p.drawEllipse(QRectF(2.5, 4.5, 12, 6));
      p.setPen(Qt::NoPen);
      p.drawRect(QRectF(3, 8, 11, 11));
      p.setPen(QPen(ink, 1));
      p.drawLine(QPointF(2.5, 7.5), QPointF(2.5, 19));
      p.drawLine(QPointF(14.5, 7.5), QPointF(14.5, 19));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(2.5, 16, 12, 6), 180 * 16, 180 * 16);
      p.setPen(QPen(green, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(19, 21), QPointF(19, 8));
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      p.drawPolygon(QPolygonF({QPointF(19, 2), QPointF(14.5, 8.5), QPointF(23.5, 8.5)}));
      break;
    default:
      break;
  }
}

// The drawing of an icon id and whether it is the grey one; 0 when there
// is no art for the id.
int ArtOf(int icon, bool* grey) {
  *grey = false;
  for (const ToolButtonRow* row = kBuiltInButtons; row->command != 0; ++row) {
    if (row->icon == icon) return icon;
  }
  for (const ToolButtonRow* row = kBuiltInButtons; row->command != 0; ++row) {
    if (row->disabledIcon == icon) {
      *grey = true;
      return row->icon;
    }
  }
  return 0;
}

CommandText TextOf(int command) {
  const std::string* text = UiResources().FindString(command);
  return SplitCommandText(text != nullptr ? *text : std::string());
}

// The text of a button without a picture: its tool tip, else its prompt,
// else its number.
QString ButtonText(int command) {
  const CommandText text = TextOf(command);
  std::string shown = !text.toolTip.empty() ? text.toolTip : text.prompt;
  // Keys named after the text ("Print  <Ctrl+P>") stay in the tool tip.
  const size_t key = shown.find('<');
  if (key != std::string::npos) shown.erase(key);
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown.empty() ? QString::number(command) : QString::fromStdString(shown);
}

}  // namespace

const ToolButtonRow* FindToolButton(int command, const ToolButtonRow* table) {
  for (const ToolButtonRow* row = kBuiltInButtons; row->command != 0; ++row) {
    if (row->command == command) return row;
  }
  for (const ToolButtonRow* row = table; row && row->command != 0; ++row) {
    if (row->command == command) return row;
  }
  return nullptr;
}

QPixmap ToolbarImage(int iconId) {
  auto found = RegisteredImages().find(iconId);
  if (found != RegisteredImages().end()) return found->second;
  bool grey = false;
  const int art = ArtOf(iconId, &grey);
  if (art == 0) return {};
  QPixmap image(kImageSize, kImageSize);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  DrawArt(painter, art, grey);
  return image;
}

void RegisterToolbarImage(int iconId, const QPixmap& image) { RegisteredImages()[iconId] = image; }

QColor ToolbarColour(const QColor& colour, bool grey) {
  if (!grey) return colour;
  const int g = 140 + qGray(colour.rgb()) / 3;
  return QColor(g, g, g);
}

CModuleToolBar::CModuleToolBar(QWidget* parent) : QToolBar(parent) {
  setIconSize(QSize(kImageSize, kImageSize));
  setMovable(false);
  setFloatable(false);
}

bool CModuleToolBar::LoadButtons(const int* commands, int count, const ToolButtonRow* table) {
  for (QAction* action : actions()) {
    removeAction(action);
    if (action->parent() == this) delete action;
  }
  images_.clear();
  disabledImages_.clear();
  dropDowns_.clear();
  overflowed_.clear();
  more_ = nullptr;
  moreAction_ = nullptr;

  std::vector<QAction*> buttons;
  for (int i = 0; i < count; ++i) {
    const int command = commands[i];
    if (command == kToolSeparator) {
      addSeparator();
      continue;
    }
    QAction* action = addAction(QString());
    action->setData(command);
    const CommandText text = TextOf(command);
    action->setToolTip(QString::fromStdString(text.toolTip));
    // The status bar shows the prompt while the button is under the mouse.
    connect(action, &QAction::hovered, this, [prompt = text.prompt] {
      if (MessagePresenter* p = GetMessagePresenter()) p->setStatusText(ToCp874(QString::fromStdString(prompt)));
    });
    connect(action, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
    buttons.push_back(action);
  }

  // Each button shows its own command's picture; a command without one
  // gets its name as text, never a neighbour's picture.
  for (QAction* action : buttons) {
    const int command = action->data().toInt();
    const ToolButtonRow* row = FindToolButton(command, table);
    const QPixmap normal = row != nullptr ? ToolbarImage(row->icon) : QPixmap();
    if (normal.isNull()) {
      action->setText(ButtonText(command));
      if (QToolButton* button = Button(command)) button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      continue;
    }
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    const QPixmap disabled = ToolbarImage(row->disabledIcon);
    if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
    action->setIcon(icon);
    action->setProperty(kImageProperty, row->icon);
    images_.push_back(row->icon);
    disabledImages_.push_back(row->disabledIcon);
  }

  for (QAction* action : buttons) {
    const int command = action->data().toInt();
    // The caller's row gives the menu: a built-in picture of the same
    // command leaves its drop-down in place.
    const ToolButtonRow* row = FindToolButton(command, nullptr);
    for (const ToolButtonRow* own = table; own != nullptr && own->command != 0; ++own)
      if (own->command == command) {
        row = own;
        break;
      }
    if (row && row->menu != 0) {
      AddDropDown([this](int chosen) { emit commandTriggered(chosen); }, command, row->menu);
    }
  }

  if (!buttons.empty()) {
    // The size of a picture button: the first one with a picture.
    QAction* sample = buttons.front();
    for (QAction* action : buttons)
      if (!action->icon().isNull()) {
        sample = action;
        break;
      }
    const QSize plain = Button(sample->data().toInt())->sizeHint();
    const QSize size(count < 6 ? plain.width() * 2 : plain.width(), plain.height());
    for (QAction* action : buttons) {
      auto* button = qobject_cast<QToolButton*>(widgetForAction(action));
      if (!button) continue;
      // A drop-down button keeps the room of its arrow; a text button the
      // room of its text.
      const int arrow = button->popupMode() == QToolButton::MenuButtonPopup
                            ? std::max(0, button->sizeHint().width() - plain.width())
                            : 0;
      const int width = action->icon().isNull() ? std::max(size.width(), button->sizeHint().width())
                                                : size.width() + arrow;
      button->setFixedSize(width, size.height());
    }
    addMoreButton();
    if (isVisible()) arrangeOverflow();
  }
  return true;
}

void CModuleToolBar::addMoreButton() {
  more_ = new QToolButton(this);
  more_->setText(QStringLiteral("\u00bb"));
  more_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  more_->setPopupMode(QToolButton::InstantPopup);
  more_->setAutoRaise(true);
  auto* menu = new QMenu(more_);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillMoreMenu(menu); });
  more_->setMenu(menu);
  moreAction_ = addWidget(more_);
  moreAction_->setVisible(false);
}

void CModuleToolBar::fillMoreMenu(QMenu* menu) {
  menu->clear();
  for (QAction* action : actions()) {
    if (std::find(overflowed_.begin(), overflowed_.end(), action) == overflowed_.end()) continue;
    const int command = action->data().toInt();
    QString name = action->toolTip();
    if (name.isEmpty()) name = action->text();
    QAction* entry = menu->addAction(action->icon(), name);
    entry->setData(command);
    entry->setEnabled(commandEnabled_ ? commandEnabled_(command) : true);
    connect(entry, &QAction::triggered, this, [this, command] { emit commandTriggered(command); });
  }
}

void CModuleToolBar::SetOverflowOrder(std::vector<int> commands) {
  overflowOrder_ = std::move(commands);
  arrangeOverflow();
}

std::vector<int> CModuleToolBar::OverflowedCommands() const {
  std::vector<int> commands;
  for (QAction* action : actions())
    if (std::find(overflowed_.begin(), overflowed_.end(), action) != overflowed_.end())
      commands.push_back(action->data().toInt());
  return commands;
}

void CModuleToolBar::resizeEvent(QResizeEvent* event) {
  QToolBar::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) arrangeOverflow();
}

int CModuleToolBar::widthOf(QAction* action) const {
  const QWidget* w = widgetForAction(action);
  if (w == nullptr) return 0;
  return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()).width();
}

void CModuleToolBar::arrangeOverflow() {
  if (arranging_ || more_ == nullptr) return;
  arranging_ = true;
  for (QAction* action : overflowed_) action->setVisible(true);
  overflowed_.clear();
  moreAction_->setVisible(false);
  // The row's width as the toolbar's layout needs it for every button; a
  // button sent away frees its width and the spacing after it, the "more"
  // button takes its own.
  const int spacing = style()->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, this);
  int needed = sizeHint().width();
  const int room = width();
  if (needed > room) {
    needed += widthOf(moreAction_) + spacing;
    for (int command : overflowOrder_) {
      QAction* action = nullptr;
      for (QAction* a : actions())
        if (a != moreAction_ && !a->isSeparator() && a->data().toInt() == command && a->isVisible()) action = a;
      if (action == nullptr) continue;
      needed -= widthOf(action) + spacing;
      action->setVisible(false);
      overflowed_.push_back(action);
      if (needed <= room) break;
    }
  }
  moreAction_->setVisible(!overflowed_.empty());
  arranging_ = false;
}

void CModuleToolBar::AddDropDown(CommandHandler owner, int command, int menuId) {
  dropDowns_.push_back({command, menuId, std::move(owner)});
  QToolButton* button = Button(command);
  if (!button || button->menu()) return;
  auto* menu = new QMenu(button);
  // Read when it opens, so that it speaks the language of the moment.
  connect(menu, &QMenu::aboutToShow, this, [this, menu, command] { fillDropDownMenu(menu, command); });
  connect(menu, &QMenu::triggered, this, [this, command](QAction* chosen) {
    const int item = MenuCommand(chosen);
    if (item == 0) return;
    for (const DropDown& d : dropDowns_) {
      if (d.command == command && d.owner) {
        d.owner(item);
        return;
      }
    }
  });
  button->setMenu(menu);
  button->setPopupMode(QToolButton::MenuButtonPopup);
}

namespace {
// A print entry whose template is not in the language folder could only
// answer "no form": the menu leaves it out.
void LeaveOutAbsentForms(QMenu* menu) {
  for (QAction* action : menu->actions()) {
    if (action->menu() != nullptr) {
      LeaveOutAbsentForms(action->menu());
      continue;
    }
    const int command = MenuCommand(action);
    if (command == 0) continue;
    const std::string name = PrintEntryTemplate(LoadResourceString(command));
    if (!name.empty() && FileExists(MakeLanguagePath(name.c_str())) == 0) action->setVisible(false);
  }
}
}  // namespace

void CModuleToolBar::fillDropDownMenu(QMenu* menu, int command) {
  menu->clear();
  for (const DropDown& d : dropDowns_) {
    if (d.command != command) continue;
    const MenuResource* resource = UiResources().FindMenu(d.menu);
    if (resource && !resource->items.empty() && resource->items.front().kind == MenuResourceItem::Kind::Popup) {
      FillMenu(menu, resource->items.front().items);
      LeaveOutAbsentForms(menu);
    }
    return;
  }
}

QToolButton* CModuleToolBar::Button(int command) const {
  for (QAction* action : actions()) {
    if (!action->isSeparator() && action->data().toInt() == command) {
      return qobject_cast<QToolButton*>(widgetForAction(action));
    }
  }
  return nullptr;
}

int CModuleToolBar::ButtonImage(int command) const {
  for (QAction* action : actions()) {
    if (!action->isSeparator() && action->data().toInt() == command) return action->property(kImageProperty).toInt();
  }
  return 0;
}
