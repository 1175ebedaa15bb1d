// The data form's controls: a dialog template's placeholders replaced by
// the field controls (or a default layout from the screen), the labels and
// panels of the template, anchors, colours, and the record shown.
#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "base/messages.h"
#include "base/textutil.h"
#include "data/company.h"
#include "data/dates.h"
#include "engine/file4.h"
#include "forms/dataform_qt.h"
#include "forms/dateedit.h"
#include "forms/dateedit_qt.h"
#include "forms/fieldedit_qt.h"
#include "forms/formcombo_qt.h"
#include "forms/formlayout.h"
#include "forms/formpage_qt.h"
#include "forms/inplace_qt.h"
#include "forms/linklabel_qt.h"
#include "forms/maskedit_qt.h"
#include "forms/numedit_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/resources_qt.h"
#include "shell/uitext_qt.h"

namespace {

constexpr int kLibDeletedRecord = 1040;
// This item is added to a combo box without data, and ShowsErrorItem knows it by that as well as
// by its text.
const char* const kErrorItem = " *Error*";

// The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128 and blue 0.
QColor Rgb(int colour) { return QColor((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF); }

// A LayoutRect ends one past its last pixel, while QRect::right() is the last pixel itself, so the
// edges come from width and height. A QRect at 10, 5 of 100 by 20 becomes 10, 5, 110, 25 and
// converts back unchanged.
LayoutRect ToLayout(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const LayoutRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// A widget drawn on a panel's colour, or transparent on the form's own
// background with kNoColour.
void SetBackground(QWidget* w, int colour) {
  if (colour == kNoColour) {
    w->setAutoFillBackground(false);
    return;
  }
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Rgb(colour));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// "1,234,567.50": a binary number as a static field shows it.
std::string GroupedNumber(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 15), value);
  std::string digits = buf;
  size_t start = digits[0] == '-' ? 1 : 0;
  size_t point = digits.find('.');
  if (point == std::string::npos) point = digits.size();
  // Commas go in from the right, so the positions still to come do not shift. In "-1234567.50" the
  // point is at 8 and start is 1: commas go in at 5 and then at 2, giving "-1,234,567.50".
  // Starting after the sign keeps "-123" from becoming "-,123".
  for (size_t i = point; i > start + 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

}  // namespace

// --- Building ------------------------------------------------------------------

int CDataForm::LoadScreen(const std::string& name, const CallbackEntry* table, const char* lowKey,
                          const char* highKey, int goFirst, int grid) {
  // Loading goes in a fixed order: old grids and tabs away, fields read, key range set, controls
  // built, then a record shown. Each step uses what the one before left. A screen that cannot be
  // read returns -1 with the old grids and tabs already gone.
  gridMode = grid;
  // The grids and pages of a screen loaded before go with its fields.
  for (int i = 0; i < gridCount; ++i) delete grids[static_cast<size_t>(i)]->Window();
  grids = {};
  gridCount = 0;
  activeGrid = -1;
  gridToResume = -1;
  delete tabCtrl_;
  tabCtrl_ = nullptr;
  int count = LoadScreenFile(name, table);
  if (count < 0) return -1;
  // Without a low key this leaves the form's key range alone; a missing high key is passed on as
  // an empty one.
  if (lowKey != nullptr) {
    SetKeyRange(lowKey, highKey != nullptr ? highKey : "");
    RemoveRangeFilter();
  }
  // The template is looked up under templateKey_ when that is set, else under the screen's name
  // without its extension, so "invoice.scr" looks for "invoice".
  std::string key = templateKey_;
  if (key.empty()) {
    key = name;
    size_t dot = key.rfind('.');
    if (dot != std::string::npos) key.erase(dot);
  }
  // These lists hold bare widget pointers from the previous layout and must be emptied before new
  // controls are anchored.
  anchored_.clear();
  unanchoredGrids_.clear();
  firstFocus_ = nullptr;
  if (const DialogTemplate* dialog = ActiveResources().FindDialog(key)) {
    BindTemplate(*dialog);
    QWidget* placeholder = nullptr;
    for (const DialogControl& c : dialog->controls)
      if (c.kind == ControlKind::Custom && xb::equalsNoCase(c.windowClass, "SysTabControl32"))
        placeholder = FindTemplateControl(this, c.id);
    // The tab control has to be placed and anchored before FitLayoutToGrids, which measures the
    // form's direct children as they then stand.
    LoadTabPages(placeholder);
    FitLayoutToGrids();
  } else {
    BuildDefaultLayout();
    LoadTabPages(nullptr);
  }
  if (!title.empty()) emit titleChanged(FromCp874(title));
  // The form opens in browse, so the fields' buttons start disabled.
  EnableFieldControls(0);
  if (currentTable != nullptr) {
    // The form's own tag is selected before the position is tested and before any move, so that
    // the first and last record are meant in its order.
    d4tagSelect(currentTable, currentTag);
    // A form kept to a key range (a book's documents) opens on a record of
    // its range, wherever the table was left.
    if ((IsNoRecord() || d4eof(currentTable) || !RecordInKeyRange()) && d4recCount(currentTable) > 0) {
      if (goFirst)
        GoFirst();
      else
        GoLast();
      return count;
    }
  }
  ShowRecord();
  return count;
}

// Makes the tab control and one page per tab line. Each page's fields are read by BeginPageScreen
// and bound by the same BindTemplate that serves the form, with bindHost_ pointing at the page
// meanwhile. A screen without tab lines gets no tab control.
void CDataForm::LoadTabPages(QWidget* placeholder) {
  const std::vector<TabLine> tabs = ReadTabSection();
  if (tabs.empty()) return;
  tabCtrl_ = new CPageTabCtrl(this);
  // Tab goes on into the page; F3 and F4 switch pages.
  tabCtrl_->setFocusPolicy(Qt::NoFocus);
  if (placeholder != nullptr) {
    tabCtrl_->setGeometry(placeholder->geometry());
    placeholder->hide();
    // The screen's TabResize anchors the tab control on the form.
    if (tabResize != std::array<int, 4>{}) Anchor(tabCtrl_, Anchors{tabResize[0], tabResize[1], tabResize[2], tabResize[3]});
  } else if (generatedRows_ != nullptr) {
    // Generated rows have no placeholder to take a size from, so the tab control gets a least
    // height of its own.
    tabCtrl_->setMinimumHeight(300);
    generatedRows_->addRow(tabCtrl_);
  }
  tabCtrl_->show();
  // The commands of a page's controls are the form's.
  connect(tabCtrl_, &CPageTabCtrl::commandTriggered, this, [this](int id) { PostCommand(id); });
  // The page comes bare; the form binds its template's controls itself.
  tabCtrl_->SetPageFactory([this](const std::string& name, QWidget*, QColor) -> CResourceDialog* {
    const DialogTemplate* t = ActiveResources().FindDialog(name);
    if (t == nullptr) return nullptr;
    // The controls are removed from a copy, so the shared template stays whole and BindTemplate
    // can build them on the page without their appearing twice.
    DialogTemplate bare = *t;
    bare.controls.clear();
    return new CFormPageDlg(bare, this);
  });
  setFocus();
  // The loop works through the pages' screens; the form's current page is put back when it ends.
  const int keptPage = currentPage;
  for (const TabLine& tab : tabs) {
    const int index = tabCtrl_->AddPage(EditTextToQString(tab.caption), tab.templateName);
    if (index < 0) continue;
    const DialogTemplate* t = ActiveResources().FindDialog(tab.templateName);
    // BeginPageScreen runs even when the page has no template, and EndPageScreen follows in either
    // case, so the two stay paired.
    if (BeginPageScreen(tab.screenFile) >= 0 && t != nullptr) {
      bindHost_ = tabCtrl_->GetPage(index);
      BindTemplate(*t);
      // Back to the form at once: BindTemplate compares its host with the form to decide whose
      // size and anchors it is dealing with.
      bindHost_ = this;
    }
    EndPageScreen();
  }
  currentPage = keptPage;
}

// Ties a finished widget to its field. The name, the id property, the event filter and the click
// connection are set here for both template and generated controls, so a control made elsewhere
// must pass through here too.
void CDataForm::BindControl(FieldDesc& desc, QWidget* control) {
  desc.control = control;
  // The first editable field bound keeps the initial focus, so the order of binding decides where
  // entry starts.
  if (firstFocus_ == nullptr && desc.editState != 0 && desc.kind <= kFieldRadio) firstFocus_ = control;
  // Tab passes over the fields that cannot be edited; a click still reaches them.
  if (desc.editState == 0 && desc.kind <= kFieldComboBox) control->setFocusPolicy(Qt::ClickFocus);
  control->setObjectName(QString::fromLatin1(desc.name.c_str()));
  control->setProperty(kControlIdProperty, desc.controlId);
  control->installEventFilter(this);
  if (auto* button = qobject_cast<QAbstractButton*>(control))
    connect(button, &QAbstractButton::clicked, this, [this, button] {
      // The descriptor is looked up at the time of the click, and a button that no longer belongs
      // to a field does nothing.
      if (FieldDesc* d = DescOf(button)) ButtonClicked(*d);
    });
}

namespace {

// The rows of a generated layout. Page Up and Page Down move between
// records, so the area leaves them to the form rather than scrolling.
class RowsScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
      // An ignored key event goes on to the parent widget, which brings it to the form.
      event->ignore();
      return;
    }
    QScrollArea::keyPressEvent(event);
  }
};

}  // namespace

// Used when no template exists: a labelled row for each field of page 0 that has no control yet.
// Fields whose kind gives no control are left out.
void CDataForm::BuildDefaultLayout() {
  // The rows scroll when the window is smaller than they need, rather than
  // being squeezed below the height of a line of text.
  if (generatedRows_ == nullptr) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new RowsScrollArea(this);
    scroll->setObjectName(QStringLiteral("qvGeneratedRows"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    scroll->setWidget(content);
    outer->addWidget(scroll);
    generatedRows_ = new QFormLayout(content);
  }
  QFormLayout* layout = generatedRows_;
  const int line = fontMetrics().height() + 4;
  auto label = [&](const FieldDesc& f) {
    auto* l = new QLabel(EditTextToQString(f.prompt.empty() ? f.name : f.prompt));
    l->setMinimumHeight(line);
    return l;
  };
  // An index loop stays valid if AppendFieldCopy lengthens the list meanwhile. The copies bound
  // below already have a control, so they are passed over when their turn comes.
  for (size_t i = 0; i < fields.size(); ++i) {
    FieldDesc& f = *fields[i];
    if (f.page != 0 || f.control != nullptr) continue;
    if (f.kind == kFieldGrid) {
      if (QWidget* grid = MakeFormGrid(f, QRect(0, 0, 400, 160))) {
        grid->setMinimumHeight(160);
        layout->addRow(label(f), grid);
      }
      continue;
    }
    if (f.kind == kFieldRadio) {
      // One button per value of the combo list, when the field has one.
      auto* row = new QWidget(this);
      auto* box = new QHBoxLayout(row);
      box->setContentsMargins(0, 0, 0, 0);
      auto* group = new QButtonGroup(row);
      FieldDesc* d = &f;
      // A field without a list still gets one button, with no text.
      for (size_t v = 0; v < std::max<size_t>(1, f.comboTexts.size()); ++v) {
        if (v > 0) d = AppendFieldCopy(f);
        auto* radio = new QRadioButton(row);
        if (v < f.comboTexts.size()) {
          radio->setText(EditTextToQString(f.comboTexts[v]));
          size_t w = std::max(1, f.width);
          // The values stand end to end, each w characters wide, and a radio button takes the
          // first character of its own. With w = 2 and "A B " the second button reads position 2,
          // which is 'B'. A list too short for this button leaves radioValue alone.
          if (f.comboValues.size() >= (v + 1) * w) d->radioValue = f.comboValues[v * w];
        }
        group->addButton(radio);
        box->addWidget(radio);
        BindControl(*d, radio);
      }
      row->setMinimumHeight(line);
      layout->addRow(label(f), row);
      continue;
    }
    QWidget* control = MakeControl(f);
    if (control == nullptr) continue;
    BindControl(f, control);
    QWidget* cell = control;
    AddButtons(f);
    if (f.button != nullptr || f.linkButton != nullptr) {
      // An edit with buttons goes into a cell with them, and the cell's box layout then places
      // them; PlaceButtons keeps away from parents that have a layout.
      cell = new QWidget(this);
      auto* box = new QHBoxLayout(cell);
      box->setContentsMargins(0, 0, 0, 0);
      box->setSpacing(0);
      box->addWidget(control);
      if (f.button != nullptr) box->addWidget(f.button);
      if (f.linkButton != nullptr) box->addWidget(f.linkButton);
    }
    // A control that already asks for more than a line keeps its height.
    cell->setMinimumHeight(std::max(cell->minimumHeight(), line));
    layout->addRow(label(f), cell);
  }
}

QSize CDataForm::ScreenSize() const {
  // A template's size comes first, then the size the generated rows ask for. With neither, the
  // result is an invalid size, and sizeHint falls back to the widget's own.
  if (layoutBase_.isValid()) return layoutBase_;
  if (generatedRows_ != nullptr) {
    // Room for the rows and a scroll bar.
    const QSize rows = generatedRows_->sizeHint();
    return {rows.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4, rows.height() + 4};
  }
  return {};
}

QSize CDataForm::sizeHint() const {
  const QSize screen = ScreenSize();
  return screen.isValid() ? screen : QWidget::sizeHint();
}

// Walks the template's controls and the widgets built from them side by side. A tab-stop control
// naming a field becomes that field's control; the others stay labels, panels or plain buttons. It
// works on bindHost_, which is the form or, during LoadTabPages, one of its pages.
void CDataForm::BindTemplate(const DialogTemplate& dialog) {
  QWidget* host = bindHost_;
  auto built = BuildTemplateControls(host, dialog);
  // The form's size straight after building is the base that anchors are measured from, so it must
  // be taken before the first call of Anchor. A page leaves it alone.
  if (host == this) layoutBase_ = size();
  // The tracker sees the labels in template order, and a field takes the panel colour current at
  // its turn, so the order of the loop matters.
  PanelTracker panels;
  for (size_t i = 0; i < built.size() && i < dialog.controls.size(); ++i) {
    const DialogControl& c = dialog.controls[i];
    QWidget* placeholder = built[i].second;
    FieldDesc* desc = nullptr;
    std::string caption;
    char radioChar = 0;
    if (c.HasStyle("tabstop")) {
      std::string name;
      if (c.kind == ControlKind::Static) {
        name = Trimmed(c.text);
      } else if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::Radio) {
        // The caption carries the shown text and the field's name, and for a radio button
        // optionally the character it stands for. With fewer than two parts the control is not
        // taken for a field.
        auto parts = CaptionParts(c.text, c.kind == ControlKind::Radio ? 3 : 2);
        if (parts.size() >= 2) {
          caption = parts[0];
          name = parts[1];
          if (parts.size() > 2 && !parts[2].empty()) radioChar = parts[2][0];
        }
      }
      if (!name.empty()) desc = FindPageField(name, false);
      if (desc != nullptr && desc->kind == kFieldGrid) {
        // Only the first placeholder naming a grid field gets the grid; a later one is left as it
        // is.
        if (desc->control == nullptr && MakeFormGrid(*desc, placeholder->geometry()) != nullptr) {
          desc->control->setParent(placeholder->parentWidget());
          desc->control->setGeometry(placeholder->geometry());
          desc->control->show();
          placeholder->hide();
          // A list grows with its window unless its screen line says otherwise.
          if (host == this) {
            Anchor(desc->control, desc->anchor != 0 ? desc->anchors : Anchors{0, 0, 100, 100});
            // Noted apart from its anchors, so that FitLayoutToGrids can tell a grid stretching by
            // default from one whose screen line asks for it.
            if (desc->anchor == 0) unanchoredGrids_.push_back(desc->control);
          }
        }
        continue;
      }
      // A radio button naming a field of another kind is treated as no field at all.
      if (desc != nullptr && c.kind == ControlKind::Radio && desc->kind != kFieldRadio) desc = nullptr;
      // A field has one control, so a second placeholder for it stays a plain template control.
      // Radio buttons are exempt, since several of them share a field.
      if (desc != nullptr && c.kind != ControlKind::Radio && desc->control != nullptr) desc = nullptr;
    }
    if (desc == nullptr) {
      // Not a field: a label, a panel, a frame.
      if (c.kind == ControlKind::Static || c.kind == ControlKind::Icon)
        ApplyLabelRules(placeholder, c.id, IsTextStatic(c), panels);
      // A page's own button: its command goes to the form.
      if (host != this)
        if (auto* button = qobject_cast<QAbstractButton*>(placeholder)) {
          // The id is copied for the connection, which outlives the loop variable c.
          const int id = c.id;
          connect(button, &QAbstractButton::clicked, this, [this, id] { PostCommand(id); });
        }
      continue;
    }
    QWidget* control = nullptr;
    if (c.kind == ControlKind::Radio) {
      // The first button uses the field's own descriptor and each further one a copy, because
      // control and radioValue belong to a single button.
      if (desc->control != nullptr) desc = AppendFieldCopy(*desc);
      // The template's button is the control: it keeps its button group.
      auto* radio = static_cast<QRadioButton*>(placeholder);
      radio->setText(QString::fromStdString(caption));
      // A caption without the character leaves the value that the descriptor already has.
      if (radioChar != 0) desc->radioValue = radioChar;
      BindControl(*desc, radio);
      control = radio;
    } else {
      control = MakeControl(*desc);
      if (control == nullptr) continue;
      // The placeholder takes the field's id first, since the replacement is asked for under that
      // id.
      placeholder->setProperty(kControlIdProperty, desc->controlId);
      if (ReplaceTemplateControl(host, desc->controlId, control) == nullptr) {
        // A control that found no placeholder is deleted here, before the field has been given a
        // pointer to it.
        delete control;
        continue;
      }
      if (auto* box = qobject_cast<CCheckButton*>(control)) box->setText(QString::fromStdString(caption));
      BindControl(*desc, control);
      AddButtons(*desc);
      // The buttons are placed from the edit's geometry, which is final only after the edit has
      // taken over the placeholder's place.
      PlaceButtons(*desc);
    }
    if (desc->kind == kFieldCheckBox || desc->kind == kFieldRadio || desc->kind == kFieldStatic) {
      // The panel colour is kept with the field because ApplyColours paints check boxes and radio
      // buttons anew at each change of mode or focus.
      desc->panelColour = panels.Current();
      SetBackground(control, desc->panelColour);
    }
    if (desc->anchor != 0 && host == this) {
      Anchor(control, desc->anchors);
    } else if (desc->anchor != 0) {
      // A page keeps its own anchored controls against its own size.
      if (auto* page = dynamic_cast<CFormPageDlg*>(host)) page->Anchor(control, desc->anchors);
    }
  }
}

void CDataForm::ApplyLabelRules(QWidget* label, int id, bool textStatic, PanelTracker& panels) {
  // The tracker is told of the label before any of the early returns, so a panel with an id
  // outside the text section still colours what follows it.
  const int colour = panels.Label(id, textStatic, ToLayout(label->geometry()));
  SetBackground(label, colour);
  // Only the ids 400 to 499 can have a line in the text section; other labels get a background and
  // no anchors.
  if (id < 400 || id > 499) return;
  TextLine line;
  if (!ReadTextSection(id, &line)) return;
  Anchors anchors = line.anchors;
  // A label with a link preset is replaced by a link label carrying the same text. If the
  // replacement fails, the new label is deleted and the plain one is anchored in its stead.
  if (line.linkPreset != 0) {
    auto* plain = qobject_cast<QLabel*>(label);
    if (plain == nullptr) return;
    auto* link = new CLinkLabel(this);
    link->SetText(ToCp874(plain->text()));
    link->ApplyStyle(line.linkPreset, line.linkSize);
    if (ReplaceTemplateControl(label->parentWidget(), id, link) == nullptr) {
      delete link;
    } else {
      label = link;
      link->show();
    }
  }
  Anchor(label, anchors);
}

void CDataForm::Anchor(QWidget* control, const Anchors& anchors) {
  // Without a template there is no base size, and the generated layout places its own rows.
  if (!layoutBase_.isValid()) return;
  anchored_.push_back({control, ToLayout(control->geometry()), anchors});
}

// Adjusts the template's layout so that its grids have room for rows. The direct children are
// gathered with their rectangles and anchors, FitGridsToRows works on that list, and the results
// go back to the anchored list or straight to the widgets.
void CDataForm::FitLayoutToGrids() {
  // A minimum left by an earlier screen would otherwise limit the resize below.
  setMinimumSize(0, 0);
  if (!layoutBase_.isValid()) return;
  std::map<const QWidget*, size_t> anchoredAt;
  for (size_t i = 0; i < anchored_.size(); ++i) anchoredAt[anchored_[i].control] = i;
  std::map<const QWidget*, FormGrid*> gridOf;
  for (int i = 0; i < gridCount; ++i)
    if (FormGrid* grid = Grid(i)) gridOf[grid->Window()] = grid;
  std::vector<QWidget*> widgets;
  std::vector<LaidControl> laid;
  // Direct children only, because their rectangles share the form's coordinates.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // A child that is a window of its own is positioned on the screen and has no part in the
    // layout.
    if (w->isWindow()) continue;
    LaidControl c;
    if (const auto at = anchoredAt.find(w); at != anchoredAt.end()) {
      // The rectangle comes from the anchored list and not from the widget, which may already have
      // been moved from its base place.
      c.rect = anchored_[at->second].original;
      c.anchors = anchored_[at->second].anchors;
      c.anchored = true;
    } else {
      c.rect = ToLayout(w->geometry());
    }
    if (const auto grid = gridOf.find(w); grid != gridOf.end()) {
      c.twoRowsHeight = grid->second->HeightForRows(2);
      c.stretchesByDefault =
          std::find(unanchoredGrids_.begin(), unanchoredGrids_.end(), w) != unanchoredGrids_.end();
    }
    // Both vectors grow together, so one index names the widget and its rectangle in the loop that
    // writes the results back.
    widgets.push_back(w);
    laid.push_back(c);
  }
  int height = layoutBase_.height();
  // The call changes the rectangles and the height in place and returns the least height the form
  // may have.
  const int least = FitGridsToRows(laid, &height);
  for (size_t i = 0; i < widgets.size(); ++i) {
    if (const auto at = anchoredAt.find(widgets[i]); at != anchoredAt.end()) {
      anchored_[at->second].original = laid[i].rect;
      anchored_[at->second].anchors = laid[i].anchors;
    } else if (laid[i].anchored) {
      // A control not anchored before may come back anchored; it joins the list so that later
      // resizes move it too.
      anchored_.push_back({widgets[i], laid[i].rect, laid[i].anchors});
    } else if (!(ToLayout(widgets[i]->geometry()) == laid[i].rect)) {
      widgets[i]->setGeometry(ToQRect(laid[i].rect));
    }
  }
  // The new base height has to be set before PlaceAnchored, which measures the form's growth
  // against it. The direct call is needed as well, because a hidden widget gets its resize event
  // only when it is shown.
  layoutBase_.setHeight(height);
  setMinimumSize(layoutBase_.width(), least);
  resize(layoutBase_);
  PlaceAnchored();
}

// Each rectangle is worked out from its original and the base size, never from where the control
// stands, so repeated resizing adds up no rounding. A base width of 600 in a form 700 wide gives
// dx = 100; a narrower form gives a negative dx.
void CDataForm::PlaceAnchored() {
  if (!layoutBase_.isValid() || anchored_.empty()) return;
  const int dx = width() - layoutBase_.width();
  const int dy = height() - layoutBase_.height();
  for (const AnchoredControl& a : anchored_) a.control->setGeometry(ToQRect(AnchoredRect(a.original, a.anchors, dx, dy)));
  // Buttons are not in the anchored list, so they are moved after the edits they belong to.
  for (auto& f : fields)
    if (f->anchor != 0 && (f->button != nullptr || f->linkButton != nullptr)) PlaceButtons(*f);
}

void CDataForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceAnchored();
}

// Gives an edit its drop button, its link button or both, as the field asks. Other controls get
// none, and a button already there is kept, so a second call adds nothing.
void CDataForm::AddButtons(FieldDesc& desc) {
  auto* edit = qobject_cast<CFieldEdit*>(desc.control);
  if (edit == nullptr) return;
  if (desc.kind == kFieldEditButton && desc.button == nullptr) {
    // The button shares the edit's parent, so PlaceButtons can use the edit's geometry directly.
    // The key code tells the two buttons apart: F24 for the field's own button, F7 for the link.
    auto* button = new CDropButton(kVkF24, edit->parentWidget());
    button->SetTarget(edit);
    button->setProperty(kControlIdProperty, desc.controlId);
    button->setFixedWidth(19);
    button->show();
    desc.button = button;
  }
  if (desc.link && desc.linkButton == nullptr) {
    auto* button = new CDropButton(kVkF7, edit->parentWidget());
    button->SetTarget(edit);
    button->setProperty(kControlIdProperty, desc.controlId);
    button->setFixedWidth(19);
    button->show();
    desc.linkButton = button;
  }
}

// The buttons share a 19-pixel column right of the edit.
void CDataForm::PlaceButtons(FieldDesc& desc) {
  if (desc.control == nullptr || (desc.button == nullptr && desc.linkButton == nullptr)) return;
  // A layout places them.
  QWidget* parent = desc.control->parentWidget();
  if (parent == nullptr || parent->layout() != nullptr || (parent == this && layoutBase_.isEmpty())) return;
  QRect r = desc.control->geometry();
  // For an edit at 50, 10 that is 100 wide, right() is 149, so both buttons start at 150: the
  // upper from 10 for 20 pixels, the link button from 30 for 11. A single button takes the edit's
  // height.
  if (desc.button != nullptr && desc.linkButton != nullptr) {
    desc.button->setGeometry(r.right() + 1, r.top(), 19, 20);
    desc.linkButton->setGeometry(r.right() + 1, r.top() + 20, 19, 11);
  } else {
    QWidget* b = desc.button != nullptr ? desc.button : desc.linkButton;
    b->setGeometry(r.right() + 1, r.top(), 19, r.height());
  }
}

// Makes the widget for a field's kind and data type and gives it the form as parent; a template
// control moves to its host in ReplaceTemplateControl. Binding, buttons and colours are left to
// the caller, who must allow for null.
QWidget* CDataForm::MakeControl(FieldDesc& desc) {
  switch (desc.kind) {
    case kFieldEdit:
    case kFieldEditButton:
    case kFieldEditButton2: {
      CFieldEdit* edit;
      if (desc.type == 'N' || desc.type == 'B') {
        auto* num = new CNumEdit(this);
        num->SetDecimals(NumericEditDigits(desc), desc.decimals);
        num->setAlignment(Qt::AlignRight);
        edit = num;
      } else if (desc.type == 'D') {
        edit = new CDateEdit(desc.picture, this);
        SetDateEditEra(IsBuddhistEra() != 0);  // date fields follow the company's era
      } else {
        auto* mask = new CMaskEdit(this);
        if (!desc.picture.empty()) {
          mask->SetMask(desc.EditMask());
          if (desc.picture[0] == '>') mask->setAlignment(Qt::AlignRight);
        } else {
          // The display length counts only when it is shorter than the field: a width of 50 with
          // 30 gives 30, while 0 or 60 gives 50.
          int n = desc.displayLength > 0 && desc.displayLength < desc.width ? desc.displayLength : desc.width;
          mask->SetMaxLength(n);
        }
        edit = mask;
      }
      edit->SetOwnerForm(this, desc.controlId);
      edit->setTextMargins(3, 0, 0, 0);
      return edit;
    }
    case kFieldCheckBox: {
      auto* box = new CCheckButton(this);
      box->SetOwnerForm(this, desc.controlId);
      box->setEnabled(desc.editState != 0);
      return box;
    }
    case kFieldStatic: {
      QLabel* label;
      if (desc.linkPreset != 0) {
        auto* link = new CLinkLabel(this);
        link->ApplyStyle(desc.linkPreset, desc.linkSize);
        label = link;
      } else {
        label = new CValueLabel(this);
      }
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(false);
      label->setAlignment((desc.type == 'B' ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      return label;
    }
    case kFieldComboBox: {
      QComboBox* combo = CreateFormComboBox(this, this, desc.controlId);
      combo->setEditable(false);
      combo->setMaxVisibleItems(20);
      size_t w = std::max(1, desc.width);
      for (size_t i = 0; i < desc.comboTexts.size(); ++i) {
        // The values stand end to end in one string: with w = 2, "0102" gives "01" and "02". An
        // item past the end of the string gets an empty value, which still counts as data and so
        // differs from the error item.
        std::string value = desc.comboValues.size() >= (i + 1) * w ? desc.comboValues.substr(i * w, w) : std::string();
        combo->addItem(EditTextToQString(desc.comboTexts[i]), QByteArray::fromStdString(value));
      }
      return combo;
    }
    case kFieldRadio:
      return new QRadioButton(this);
    default:
      return nullptr;  // grids need their own binding
  }
}

// --- Colours ---------------------------------------------------------------------

void CDataForm::ApplyColours(FieldDesc& desc) {
  QWidget* w = desc.control;
  if (w == nullptr) return;
  const bool focused = w->hasFocus();
  if (desc.kind == kFieldCheckBox || desc.kind == kFieldRadio) {
    ControlColours c = CheckColours(desc.editState, mode, focused);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, Rgb(c.text));
    p.setColor(QPalette::ButtonText, Rgb(c.text));
    w->setPalette(p);
    // The box takes the state's background colour, while the widget around it keeps the panel's.
    if (auto* box = qobject_cast<CCheckButton*>(w)) box->SetBoxColor(Rgb(c.background));
    SetBackground(w, desc.panelColour);
    return;
  }
  if (desc.kind > kFieldComboBox) return;
  ControlColours c = EditColours(desc.editState, mode, focused);
  QPalette p = w->palette();
  p.setColor(QPalette::Text, Rgb(c.text));
  p.setColor(QPalette::Base, Rgb(c.background));
  w->setPalette(p);
}

void CDataForm::RefreshColours() {
  for (auto& f : fields) ApplyColours(*f);
}

// --- Values ------------------------------------------------------------------------

// The field's stored value as the control shows it.
std::string CDataForm::FieldShownText(const FieldDesc& desc) const {
  if (desc.field == nullptr) return {};
  // A binary field holds a double and not text, so it is printed with the field's decimals.
  if (desc.type == 'B') {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", desc.decimals, f4double(desc.field));
    return buf;
  }
  std::string text = f4str(desc.field);
  if (desc.IsEraMonth()) return EraMonthText(TrimmedRight(text));
  // Numbers lose blanks on both sides; text keeps its leading blanks, which belong to the value.
  return desc.type == 'N' ? Trimmed(text) : TrimmedRight(text);
}

// A list item with the same text has data of its own and is not mistaken for the mark.
bool CDataForm::ShowsErrorItem(const FieldDesc& desc) const {
  auto* combo = qobject_cast<QComboBox*>(desc.control);
  return combo != nullptr && combo->currentIndex() >= 0 && !combo->currentData().isValid() &&
         combo->currentText() == QLatin1String(kErrorItem);
}

// Reads a control back in stored form, the counterpart of SetControlValue. What is no input
// control, and a radio field with no button checked, gives the record's value instead.
std::string CDataForm::ControlValue(const FieldDesc& desc) const {
  if (auto* edit = qobject_cast<CFieldEdit*>(desc.control)) return ShownToStored(edit->GetWindowText());
  if (auto* box = qobject_cast<CCheckButton*>(desc.control)) return box->GetCheck() ? "Y" : "N";
  if (auto* combo = qobject_cast<QComboBox*>(desc.control)) {
    QVariant value = combo->currentData();
    // The error mark and an empty selection both read as blanks of the field's width.
    return value.isValid() ? value.toByteArray().toStdString() : std::string(std::max(1, desc.width), ' ');
  }
  if (desc.kind == kFieldRadio) {
    // The buttons of one field share it: the checked one gives the value.
    for (auto& f : fields)
      if (f->kind == kFieldRadio && f->field == desc.field && f->page == desc.page)
        if (auto* radio = qobject_cast<QAbstractButton*>(f->control); radio && radio->isChecked())
          return std::string(1, f->radioValue);
  }
  return FieldShownText(desc);
}

void CDataForm::SetControlValue(FieldDesc& desc, const std::string& value) {
  if (auto* edit = qobject_cast<CFieldEdit*>(desc.control)) {
    edit->SetWindowText(StoredToShown(value));
  } else if (auto* box = qobject_cast<CCheckButton*>(desc.control)) {
    // Several characters may stand for a tick: the box is checked if the value's first character
    // is among checkChars. ControlValue gives back only Y or N.
    box->SetCheck(!value.empty() && desc.checkChars.find(value[0]) != std::string::npos ? 1 : 0);
  } else if (auto* combo = qobject_cast<QComboBox*>(desc.control)) {
    size_t w = std::max(1, desc.width);
    std::string stored = value.substr(0, w);
    // Both sides are padded to the field's width, because FieldShownText has cut the trailing
    // blanks: with w = 2 the value "A" matches the item "A ".
    stored.resize(w, ' ');
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i) {
      if (!combo->itemData(i).isValid()) continue;
      std::string item = combo->itemData(i).toByteArray().toStdString();
      item.resize(w, ' ');
      if (item == stored) found = i;
    }
    // In browse a value missing from the list is shown as an error item, which is added once and
    // found again by its text later.
    if (found < 0 && mode == 0 && !IsNoRecord()) {
      const QString error = QLatin1String(kErrorItem);
      found = combo->findText(error);
      if (found < 0) {
        combo->addItem(error);
        found = combo->count() - 1;
      }
    } else if (found < 0 && mode != 1 && ShowsErrorItem(desc)) {
      // Editing a record whose value is not in the list: the mark stays
      // until the user picks a value.
      return;
    }
    // When nothing was found the index is -1, which clears the selection.
    combo->setCurrentIndex(found);
  } else if (auto* radio = qobject_cast<QAbstractButton*>(desc.control)) {
    bool on = !value.empty() && value[0] == desc.radioValue;
    if (on) {
      radio->setChecked(true);
    } else if (radio->isChecked()) {
      // An exclusive group keeps one button checked unless told otherwise.
      QButtonGroup* group = radio->group();
      // Both the group's rule and the button's own are lifted for this one change and put back
      // afterwards.
      if (group != nullptr) group->setExclusive(false);
      bool exclusive = radio->autoExclusive();
      radio->setAutoExclusive(false);
      radio->setChecked(false);
      radio->setAutoExclusive(exclusive);
      if (group != nullptr) group->setExclusive(true);
    }
  } else if (auto* label = qobject_cast<QLabel*>(desc.control)) {
    std::string shown = value;
    // The number is read from the field, so for such a label the text passed in does not count.
    if (desc.type == 'B' && desc.field != nullptr) shown = GroupedNumber(f4double(desc.field), desc.decimals);
    // A stored number with places (an amount, a quantity, a price) shows
    // the places its picture or the company gives and the separators, as
    // its edit does; whole numbers (years, counts, codes) as they stand.
    if (desc.type == 'N' && desc.field != nullptr && f4decimals(desc.field) > 0 && !Trimmed(value).empty())
      shown = GroupedNumber(f4double(desc.field), desc.decimals);
    if (desc.type == 'D') {
      // A date as the date edits show it, not its stored digits.
      DateEditCore date;
      date.SetFormat(desc.picture);
      // The era is a shared setting of the date edits, so it is set again before the date is
      // formatted.
      SetDateEditEra(IsBuddhistEra() != 0);
      shown = Trimmed(value).empty() ? std::string() : date.FormatForDisplay(value);
    }
    QString text = EditTextToQString(StoredToShown(shown));
    if (auto* link = qobject_cast<CLinkLabel*>(label))
      link->SetText(StoredToShown(shown));
    else
      label->setText(text);
  }
}

void CDataForm::SetFieldControlText(FieldDesc& desc, const std::string& text) {
  if (desc.control != nullptr) SetControlValue(desc, text);
}

// Brings the whole form in line with the record: key prefixes, grids, fields, the warning for a
// deleted record, then the bookkeeping. With readOnlyOnly it refreshes just the fields that cannot
// be edited and leaves grids, warning, remembered record and redisplay request alone, so it can
// run in the middle of an entry.
void CDataForm::ShowRecord(int readOnlyOnly, int withGrids) {
  // The lines of the header shown, unless a grid is being entered; a
  // grid whose key prefix is an expression of the header takes it anew.
  if (withGrids != 0 && readOnlyOnly == 0)
    for (auto& f : fields)
      if (f->kind == kFieldGrid && f->lookup && f->lookup->entries[0].keys) EvaluateKeyPrefixes(f->lookup->entries[0]);
  if (withGrids != 0 && readOnlyOnly == 0)
    for (int i = 0; i < gridCount; ++i)
      if (grids[static_cast<size_t>(i)]->RowEditState() == 0) grids[static_cast<size_t>(i)]->Reload(mode == 0 ? 1 : 0);
  ShowFieldsFrom(0, readOnlyOnly);
  if (!readOnlyOnly) WarnIfDeleted();
  // In browse the record on show is the one an add or a cancel comes back
  // to, however the form or its frame reached it.
  if (mode == 0 && !readOnlyOnly) rememberedRecord = IsNoRecord() || d4eof(currentTable) ? 0 : d4recNo(currentTable);
  // Only a whole redisplay answers a callback's request for one.
  if (!readOnlyOnly) redisplayRequest = 0;
}

// Shows the fields from the given position on. Fields are handled in list order, so a display
// callback can use what an earlier one has stored.
void CDataForm::ShowFieldsFrom(size_t firstField, int readOnlyOnly) {
  for (size_t i = firstField; i < fields.size(); ++i) {
    auto& f = fields[i];
    if (f->control == nullptr || f->field == nullptr) continue;
    // Passing over editable fields keeps what the user has typed but not yet stored.
    if (readOnlyOnly && f->editState != 0) continue;
    std::string shownByCallback;
    if (f->display != nullptr) {
      // The stored text is kept for comparison: only a callback that changed the shown text and
      // left the field alone counts as having a text of its own.
      const std::string stored = FieldShownText(*f);
      std::string shown = stored;
      CallbackCall call{&shown, f->field, this, f.get()};
      f->display(call);
      // A static that the callback gives a text of its own (a name in the
      // user's language) shows it; the record is not touched.
      if (shown != stored && FieldShownText(*f) == stored && qobject_cast<QLabel*>(f->control) != nullptr &&
          qobject_cast<CLinkLabel*>(f->control) == nullptr)
        shownByCallback = std::move(shown);
    }
    if (!shownByCallback.empty()) {
      f->control->setProperty("text", EditTextToQString(StoredToShown(shownByCallback)));
      continue;
    }
    // Read after the callback: one that computes its own field (a total, a
    // balance) has just stored the value this record shows.
    std::string text = FieldShownText(*f);
    if (f->entered && (qobject_cast<CFieldEdit*>(f->control) || qobject_cast<QLabel*>(f->control))) {
      std::string present = ControlValue(*f);
      // The mark of an entered value holds only while the control still begins with the record's
      // text. "ABC  " against "ABC" keeps it; against "ABD" it is cleared.
      if (present.compare(0, text.size(), text) != 0) f->entered = 0;
    }
    SetControlValue(*f, text);
  }
  RefreshColours();
}

void CDataForm::WarnIfDeleted() {
  if (deletedWarningGiven || IsNoRecord() || !d4deleted(currentTable)) return;
  TAG4* tag = d4tagSelected(currentTable);
  // If the table cannot be synchronised with its tag on this record there is no warning, and since
  // the flag is not set yet, a later display may still give it.
  if (tag != nullptr && d4tagSync(currentTable, tag) != 0) return;
  // Set before the message, so a redisplay while it is open does not bring a second one.
  deletedWarningGiven = 1;
  ShowLibMessage(0, kLibDeletedRecord, d4alias(currentTable));
}

void CDataForm::StoreValue(FieldDesc& desc, const std::string& value) {
  if (desc.field == nullptr) return;
  // atof reads up to the first character that is not part of a number, so the value must come
  // without separators: "1,234" would store 1. An empty text stores 0.
  if (desc.type == 'N' || desc.type == 'B')
    f4assignDouble(desc.field, std::atof(value.c_str()));
  else if (desc.IsEraMonth())
    f4assign(desc.field, MonthOfEraText(Trimmed(value)).c_str());
  else
    f4assign(desc.field, value.c_str());
}

// --- Enabling ------------------------------------------------------------------------

void CDataForm::EnableFieldControls(int flag) {
  for (auto& f : fields) {
    // Fields that cannot be edited are passed over, so their buttons keep the state they have.
    if (f->control == nullptr || f->editState == 0) continue;
    if (f->kind > kFieldComboBox && f->kind != kFieldRadio) continue;
    if (f->linkButton != nullptr) f->linkButton->setEnabled(flag != 0);
    if (f->button != nullptr) f->button->setEnabled(flag != 0);
    // A radio button is not disabled but made deaf to the mouse, which keeps it from being drawn
    // greyed.
    if (f->kind == kFieldRadio) f->control->setAttribute(Qt::WA_TransparentForMouseEvents, flag == 0);
    f->control->update();
  }
}

// Opens or closes the fields at run time. screenEditState holds what the screen allowed, so
// closing loses nothing, opening restores it, and a field the screen made read-only stays closed.
void CDataForm::SetFieldsEditable(int flag) {
  // The first focus is worked out anew; with the fields closed there is none.
  firstFocus_ = nullptr;
  for (auto& f : fields) {
    if (f->control == nullptr || f->kind > kFieldCheckBox || f->screenEditState == 0) continue;
    f->editState = flag ? f->screenEditState : 0;
    if (flag && firstFocus_ == nullptr) firstFocus_ = f->control;
    f->control->setFocusPolicy(flag ? Qt::StrongFocus : Qt::NoFocus);
    if (f->kind == kFieldCheckBox) f->control->setEnabled(flag != 0);
    if (f->button != nullptr) f->button->setEnabled(flag != 0);
    if (f->linkButton != nullptr) f->linkButton->setEnabled(flag != 0);
  }
  RefreshColours();
}

void CDataForm::SetFieldsFont(const QFont& font) {
  for (auto& f : fields) {
    // Columns of grids and disabled controls keep their font, so the result depends on what is
    // enabled at the time of the call.
    if (f->control == nullptr || f->page > kColumnPageBase || !f->control->isEnabled()) continue;
    if (f->kind == kFieldCheckBox || f->kind == kFieldGrid) continue;
    f->control->setFont(font);
  }
}

// --- Clicks on check boxes and radio buttons -----------------------------------------

bool TakeButtonClick(FieldDesc& desc, std::string& text) {
  if (auto* box = qobject_cast<CCheckButton*>(desc.control)) {
    const bool was = box->GetCheck() != 0;
    // The box is switched here, so the character is taken from the state before the click. The
    // text must not be empty, since its first character is replaced; ButtonClicked sees to that.
    box->SetCheck(was ? 0 : 1);
    text[0] = was ? 'N' : 'Y';
    return true;
  }
  if (auto* radio = qobject_cast<QAbstractButton*>(desc.control)) {
    // A radio button has already changed when its click arrives; one that is not checked then
    // gives no value.
    if (!radio->isChecked()) return false;
    text[0] = desc.radioValue;
    return true;
  }
  return false;
}

// Takes a click into the record: the field is written first, then the validation callback is
// asked, and a refusal puts the old character back.
void CDataForm::ButtonClicked(FieldDesc& desc) {
  if (mode == 0) {
    // In browse a click changes no data and merely returns the focus to the form.
    setFocus();
    return;
  }
  if (desc.editState == 0 || desc.field == nullptr) return;
  // The whole stored text is read and just its first character replaced, so a wider field keeps
  // the rest.
  std::string text = f4str(desc.field);
  if (text.empty()) return;
  const char old = text[0];
  const int oldDirty = dirty;
  if (!TakeButtonClick(desc, text)) return;
  // The new value is stored before the validation, so a callback that reads the field or computes
  // from it sees the click.
  f4assign(desc.field, text.c_str());
  dirty = 1;
  if (desc.validate != nullptr) {
    std::string check = TrimmedRight(text);
    CallbackCall call{&check, desc.field, this, &desc};
    if (desc.validate(call) != 1) {
      // The field is read again because the callback may have changed more of it; only the first
      // character goes back to its old value.
      text = f4str(desc.field);
      if (!text.empty()) text[0] = old;
      f4assign(desc.field, text.c_str());
      dirty = oldDirty;
      // The control still shows the refused state; the redisplay asked for here brings it back to
      // the record's value.
      RequestRedisplay();
    }
  }
  if (redisplayRequest) ShowRecord();
}
