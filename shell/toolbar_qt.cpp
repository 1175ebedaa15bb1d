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
#include <QToolButton>
#include <map>

#include "shell/resources_qt.h"

namespace {

constexpr int kImageSize = 24;
constexpr char kImageProperty[] = "qvToolImage";

// Add, edit, delete, save, first, previous, next, last, cancel, search,
// return to caller, change code; then the document commands several
// modules share: cancel the document, print, a remark, find by key, post again, approve, withdraw the approval, approve a
// range, the withholding-tax certificate and the document's voucher.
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
  }
  return true;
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
