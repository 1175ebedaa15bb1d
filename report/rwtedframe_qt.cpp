/*
 * Builds the window around a CMdiRwtEdDoc: a toolbar, a search box, two stacked panes on the same
 * document and a status bar. The constructor hooks the frame into the document, so text changes,
 * failed saves and close requests come back to it, and the destructor unhooks it again. Frames
 * enter themselves in a shared list, which the functions at the end use to find an editor by path,
 * open a new one or close those that match. RegisterTemplateEditor supplies the main window used
 * when no owner is given and hands the same functions to other code as hooks.
 */
#include "report/rwtedit_qt.h"

#include "forms/templatedoors.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "base/messages.h"
#include "data/company.h"
#include "forms/dataform_qt.h"
#include "report/rwtfinddlg_qt.h"
#include "report/rwtpreview_qt.h"
#include "shell/msgbox_qt.h"
#include "shell/uitext_qt.h"

namespace {

// Only 'E' selects English; with any other session language the Thai text is shown.
QString tr2(const char* thai, const char* english) {
  return QString::fromUtf8(SessionLanguage() == 'E' ? english : thai);
}

// Yes, No, or Cancel (or 0 for Esc) to saving a changed template.
int askSaveChanges(const std::string& path) {
  MessageBoxRequest box;
  box.icon = kIconQuestion;
  // The path is joined in as plain bytes, so the texts around it are turned into CP874 first;
  // mixing in UTF-8 would garble the message.
  box.text = ToCp874(tr2("บันทึกการเปลี่ยนแปลงของ ", "Save changes to ")) + path +
             ToCp874(tr2(" หรือไม่?", "?"));
  box.buttons = {kButtonYes, kButtonNo, kButtonCancel};
  box.defaultButton = 0;
  return ShowBoxRequest(box);
}

// The list does not own the frames: the constructor adds a frame and the destructor removes it.
// Being static inside a function, it is made on first use and does not depend on the order of
// global initialisation.
std::vector<CMdiRwtEdFrame*>& openFrames() {
  static std::vector<CMdiRwtEdFrame*> frames;
  return frames;
}

// Empty until RegisterTemplateEditor fills it, so callers test it before calling it.
std::function<QWidget*()>& parentProvider() {
  static std::function<QWidget*()> provider;
  return provider;
}

bool sameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // The casts to unsigned char are required: Thai bytes lie above 0x7F, and passing a negative
  // char to tolower is undefined.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// The search box.

void CRwtComboBox::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  emit focusGained();
}

void CRwtComboBox::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  emit focusLost();
}

void CRwtComboBox::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // These keys are taken before QComboBox sees them. F3 passes true when Shift is held, meaning
  // search upwards.
  if (e->key() == Qt::Key_F3) {
    emit keyF3(e->modifiers() & Qt::ShiftModifier);
    return;
  }
  if (ctrl && (e->key() == Qt::Key_F || e->key() == Qt::Key_H)) {
    // The argument is true for Ctrl+H, which asks for replace, and false for Ctrl+F.
    emit keyFind(e->key() == Qt::Key_H);
    return;
  }
  QComboBox::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// The frame.

CMdiRwtEdFrame::CMdiRwtEdFrame(std::shared_ptr<CMdiRwtEdDoc> doc, QWidget* parent)
    : QWidget(parent), m_pDoc(std::move(doc)) {
  // An accepted close also deletes the frame, so code that closes one and then goes on must hold
  // it in a QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(m_pDoc->GetTitle()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_pToolBar = new QToolBar(this);
  struct Button {
    int id;
    QStyle::StandardPixmap icon;
    const char* thai;
    const char* english;
  };
  // Id 0 stands for a separator, and SP_CustomBase marks a button that has no icon and shows a
  // word instead.
  const Button buttons[] = {
      {kCmdEdSaveF9, QStyle::SP_DialogSaveButton, "บันทึก  <F9>", "Save  <F9>"},
      {kCmdEdReturn, QStyle::SP_ArrowBack, "บันทึกและกลับหน้าต่างที่เรียก", "Save and Return"},
      {0, QStyle::SP_CustomBase, nullptr, nullptr},
      {kCmdEdPrintScript, QStyle::SP_FileIcon, "พิมพ์คำสั่งของรายงาน", "Print Report Script"},
      {0, QStyle::SP_CustomBase, nullptr, nullptr},
      {kCmdEdCut, QStyle::SP_CustomBase, "ตัด  <Ctrl+X>", "Cut  <Ctrl+X>"},
      {kCmdEdCopy, QStyle::SP_CustomBase, "คัดลอก  <Ctrl+C>", "Copy  <Ctrl+C>"},
      {kCmdEdPaste, QStyle::SP_CustomBase, "วาง  <Ctrl+V>", "Paste  <Ctrl+V>"},
      {kCmdEdClear, QStyle::SP_DialogDiscardButton, "ลบ  <Del>", "Clear  <Del>"},
      {kCmdEdUndo, QStyle::SP_ArrowLeft, "ยกเลิกการแก้ไข  <Ctrl+Z>", "UnDo  <Ctrl+Z>"},
      {kCmdEdRedo, QStyle::SP_ArrowRight, "ทำซ้ำ  <Ctrl+Y>", "ReDo  <Ctrl+Y>"},
      {kCmdEdFind, QStyle::SP_FileDialogContentsView, "ค้นหา  <Ctrl+F>", "Find  <Ctrl+F>"},
      {kCmdEdReplace, QStyle::SP_BrowserReload, "ค้นหาและแทนที่  <Ctrl+H>", "Find+Replace  <Ctrl+H>"},
  };
  for (const Button& b : buttons) {
    if (b.id == 0) {
      m_pToolBar->addSeparator();
      continue;
    }
    const QString tip = tr2(b.thai, b.english);
    // The label is the tip up to its first blank: "Cut  <Ctrl+X>" gives "Cut".
    QAction* a = b.icon == QStyle::SP_CustomBase ? m_pToolBar->addAction(tip.section(QLatin1Char(' '), 0, 0))
                                                 : m_pToolBar->addAction(style()->standardIcon(b.icon), QString());
    // Action() and UpdateCommands() recognise a button by this id. Separators and the two boxes
    // carry no data, which reads as 0.
    a->setData(b.id);
    a->setToolTip(tip);
    // The id is copied because b is gone once the loop ends. The pane is looked up at the click,
    // not here, so the command goes to the pane in use at that moment.
    connect(a, &QAction::triggered, this, [this, id = b.id] {
      ActiveView()->RunCommand(id);
      ActiveView()->setFocus();
    });
  }
  m_pSearchBox = new CRwtComboBox(m_pToolBar);
  m_pSearchBox->setEditable(true);
  m_pSearchBox->setProperty("qvControlId", kEdSearchBoxId);
  m_pSearchBox->setFixedWidth(250);
  m_pSearchBox->setMaxVisibleItems(8);
  // Enter must not add items by itself; the list is filled from SearchHistory().
  m_pSearchBox->setInsertPolicy(QComboBox::NoInsert);
  m_pSearchBox->setFont(EditorFont(14));
  m_pSearchBox->setToolTip(tr2("คำที่ค้นหา  <F3>", "Search word  <F3>"));
  m_pToolBar->addWidget(m_pSearchBox);
  m_pFontSizeBox = new QComboBox(m_pToolBar);
  m_pFontSizeBox->setProperty("qvControlId", kEdFontSizeBoxId);
  m_pFontSizeBox->setFixedWidth(60);
  QFont small(QStringLiteral("Tahoma"));
  small.setPixelSize(12);
  m_pFontSizeBox->setFont(small);
  m_pFontSizeBox->setToolTip(tr2("ขนาดตัวอักษร", "Font size"));
  for (int size : {6, 8, 10, 12, 14, 16, 18, 20, 22, 24}) m_pFontSizeBox->addItem(QString::number(size));
  // Chosen before currentTextChanged is connected, because the handler walks m_views and the panes
  // are not created yet.
  m_pFontSizeBox->setCurrentText(QStringLiteral("14"));
  m_pToolBar->addWidget(m_pFontSizeBox);
  layout->addWidget(m_pToolBar);

  m_pSplitter = new QSplitter(Qt::Vertical, this);
  m_pSplitter->setChildrenCollapsible(true);
  for (int row = 0; row < 2; ++row) {
    m_views[row] = new CMdiRwtEdView(m_pDoc, this, m_pSplitter);
    // m_pInfo is created further down; the lambda reads it only when it runs, so no status may be
    // emitted before that label exists.
    connect(m_views[row], &CMdiRwtEdView::statusChanged, this, [this](const QString& text) { m_pInfo->setText(text); });
  }
  // The second pane lies collapsed under the first: dragging the bar at
  // the bottom up splits the editor, dragging it back unsplits it.
  m_pSplitter->setCollapsible(0, true);
  m_pSplitter->setCollapsible(1, true);
  m_pSplitter->setSizes({1000, 0});
  layout->addWidget(m_pSplitter, 1);
  connect(m_pSplitter, &QSplitter::splitterMoved, this, [this] { splitterMoved(); });
  // Handle 1 is the bar between the panes; Qt keeps handle 0 hidden.
  m_pSplitter->handle(1)->installEventFilter(this);

  auto* status = new QStatusBar(this);
  status->setSizeGripEnabled(false);
  m_pMessage = new QLabel(this);
  m_pInfo = new QLabel(this);
  m_pInfo->setFixedWidth(300);
  m_pInfo->setProperty("qvControlId", kEdInfoPaneId);
  m_pOvr = new QLabel(QStringLiteral("OVR"), this);
  m_pCaps = new QLabel(QStringLiteral("CAP"), this);
  m_pNum = new QLabel(QStringLiteral("NUM"), this);
  m_pScroll = new QLabel(QStringLiteral("TBL"), this);
  m_pScroll->setToolTip(tr2("โหมดตีตาราง (Scroll Lock)", "Table-drawing mode (Scroll Lock)"));
  status->addWidget(m_pMessage, 1);
  for (QLabel* l : {m_pInfo, m_pOvr, m_pCaps, m_pNum, m_pScroll}) status->addPermanentWidget(l);
  // An indicator that is off is greyed, not hidden, so the status bar keeps its layout.
  m_pCaps->setEnabled(false);
  m_pNum->setEnabled(false);
  m_pScroll->setEnabled(false);
  layout->addWidget(status);

  // Every change of the text reaches both panes; each keeps its place.
  m_pDoc->textChanged = [this](int pos, int removed, int inserted) {
    // The document has room for just one textChanged hook, so the frame takes it and passes the
    // change on to both panes, including a collapsed one.
    for (CMdiRwtEdView* v : m_views) v->TextChanged(pos, removed, inserted);
  };
  m_pDoc->closeFrame = [this] { CloseFrame(); };
  m_pDoc->saveFailed = [this](const std::string& why) {
    ShowLibErrorBox(9151, m_pDoc->GetTitle().c_str(), why.c_str());
  };

  connect(m_pFontSizeBox, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // toInt gives 0 for text that is no number, and such text leaves the font alone.
    const int size = text.toInt();
    if (size <= 0) return;
    for (CMdiRwtEdView* v : m_views) v->SetEditFont(size);
  });
  connect(m_pSearchBox, &CRwtComboBox::focusGained, this, [this] { m_bSearchBoxFocus = true; });
  connect(m_pSearchBox, &CRwtComboBox::focusLost, this, [this] { searchBoxLeft(); });
  connect(m_pSearchBox, &CRwtComboBox::keyF3, this, [this](bool up) {
    // Shift+F3 passes 256 (wrap only), plain F3 passes 272, which is 16 for down plus 256 for
    // wrap.
    ActiveView()->FindNextWord((up ? 0 : CMdiRwtEdDoc::kFindDown) | CMdiRwtEdDoc::kFindWrap);
  });
  connect(m_pSearchBox, &CRwtComboBox::keyFind, this, [this](bool replace) { ActiveView()->OpenFindDialog(replace); });
  FillSearchBox();
  openFrames().push_back(this);
  m_views[0]->setFocus();
  m_views[0]->UpdateStatus();
  UpdateCommands();
}

CMdiRwtEdFrame::~CMdiRwtEdFrame() {
  auto& frames = openFrames();
  frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
  // The document is shared and may outlive the frame. Its hooks hold a bare this pointer, so they
  // must be emptied here or a later edit would call into a deleted frame.
  m_pDoc->textChanged = nullptr;
  m_pDoc->closeFrame = nullptr;
  m_pDoc->saveFailed = nullptr;
}

CMdiRwtEdView* CMdiRwtEdFrame::ActiveView() const {
  // focusWidget() still names the lower pane when the keyboard focus has moved to another window.
  // In every other case the upper pane is the active one.
  if (IsSplit() && (m_views[1]->hasFocus() || focusWidget() == m_views[1])) return m_views[1];
  return m_views[0];
}

bool CMdiRwtEdFrame::IsSplit() const {
  const QList<int> sizes = m_pSplitter->sizes();
  // A pane under 10 pixels counts as closed: heights 592 and 8 are not a split, 300 and 292 are.
  return sizes.size() == 2 && sizes[0] >= 10 && sizes[1] >= 10;
}

void CMdiRwtEdFrame::splitterMoved() {
  const bool split = IsSplit();
  // A drag sends many signals; only the one that crosses the limit between split and unsplit does
  // any work.
  if (split == m_bWasSplit) return;
  const QList<int> sizes = m_pSplitter->sizes();
  if (split) {
    // The new lower pane starts where the upper one stands.
    m_views[1]->SetPane(m_views[0]->Pane());
  } else if (sizes[0] < 10) {
    // The upper pane went: the lower one's place becomes the only pane's.
    m_views[0]->SetPane(m_views[1]->Pane());
    // The upper pane is always the one that stays, so it gets the whole height back: 4 and 596
    // become 600 and 0. When the lower pane was the one closed, nothing needs copying.
    m_pSplitter->setSizes({sizes[0] + sizes[1], 0});
    m_views[0]->setFocus();
  }
  m_bWasSplit = split;
  UpdateCommands();
}

void CMdiRwtEdFrame::SetSplit(bool split) {
  if (split == IsSplit()) return;
  // The floor of 40 asks for at least 20 pixels per pane, above the 10 that IsSplit wants, even if
  // the splitter has no real height yet.
  const int h = std::max(40, m_pSplitter->height());
  if (split) {
    m_views[1]->SetPane(m_views[0]->Pane());
    // Subtracting gives the odd pixel to the lower pane: 301 becomes 150 and 151.
    m_pSplitter->setSizes({h / 2, h - h / 2});
  } else {
    // The active pane must be read before the sizes change; once the lower pane is collapsed,
    // ActiveView() can only answer the upper one.
    CMdiRwtEdView* keep = ActiveView();
    if (keep != m_views[0]) m_views[0]->SetPane(keep->Pane());
    m_pSplitter->setSizes({h, 0});
    m_views[0]->setFocus();
  }
  // setSizes does not emit splitterMoved, so the new state is recorded here; otherwise the next
  // drag would be compared with an old one.
  m_bWasSplit = IsSplit();
  UpdateCommands();
}

QAction* CMdiRwtEdFrame::Action(int command) const {
  // Returns null for an unknown command. Command 0 would match a separator, so it is no usable id.
  for (QAction* a : m_pToolBar->actions())
    if (a->data().toInt() == command) return a;
  return nullptr;
}

QString CMdiRwtEdFrame::MessageText() const { return m_pMessage->text(); }
QString CMdiRwtEdFrame::InfoText() const { return m_pInfo->text(); }

QLabel* CMdiRwtEdFrame::Pane(int id) const {
  switch (id) {
    case 0: return m_pMessage;
    case kEdInfoPaneId: return m_pInfo;
    case 59140: return m_pOvr;
    case 59137: return m_pCaps;
    case 59138: return m_pNum;
    case 59139: return m_pScroll;
    default: return nullptr;
  }
}

void CMdiRwtEdFrame::SetMessage(const QString& text) { m_pMessage->setText(text); }

void CMdiRwtEdFrame::UpdateCommands() {
  CMdiRwtEdView* v = ActiveView();
  // The assignment inside the condition skips id 0, that is the separators and the two boxes,
  // which stay enabled.
  for (QAction* a : m_pToolBar->actions())
    if (int id = a->data().toInt()) a->setEnabled(v->CommandEnabled(id));
  m_pOvr->setEnabled(v->Overtype());
  m_pScroll->setEnabled(m_bTableMode);
}

void CMdiRwtEdFrame::SetTableMode(bool on) {
  m_bTableMode = on;
  UpdateCommands();
}

void CMdiRwtEdFrame::FillSearchBox() {
  FillHistoryBox(m_pSearchBox, SearchHistory().Words(), m_bSearchBoxFocus);
  if (!m_bSearchBoxFocus && m_pSearchBox->count() > 0) m_pSearchBox->setCurrentIndex(0);
}

void CMdiRwtEdFrame::searchBoxLeft() {
  // The word is kept in CP874, the byte form the document searches in.
  const std::string word = ToCp874(m_pSearchBox->currentText());
  if (!word.empty()) {
    SearchHistory().Add(word);
    m_pDoc->m_strSearchWord = word;
    FillHistoryBox(m_pSearchBox, SearchHistory().Words(), false);
    // The history is newest first, so item 0 is the word just typed.
    m_pSearchBox->setCurrentIndex(0);
  } else if (m_pSearchBox->count() > 0) {
    // A box left empty shows the newest word again; m_strSearchWord keeps its earlier value.
    m_pSearchBox->setCurrentIndex(0);
  }
}

void CMdiRwtEdFrame::CloseFrame() {
  // Saved already: the close asks nothing more.
  m_bClosing = true;
  // Closing may delete the frame, so the flag is reset only if it still exists. After a refused
  // close the reset matters: later closes must check for unsaved changes again.
  QPointer<CMdiRwtEdFrame> self(this);
  // Closing the sub-window closes the frame inside it too, so closeEvent runs either way.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
  else close();
  if (self) m_bClosing = false;
}

void CMdiRwtEdFrame::closeEvent(QCloseEvent* event) {
  // A changed template is saved on any close; a failed save keeps it open.
  if (!m_bClosing && m_pDoc->IsModified() && m_pDoc->SaveTemplateIfNeeded(0) != 1) {
    // Ignoring the event makes close() return false, which CloseTemplateEditors reports as 0.
    // SaveTemplateIfNeeded also answers 2 when there is nothing to save, but IsModified was tested
    // first, so an unchanged template is not held open by that.
    event->ignore();
    return;
  }
  for (CMdiRwtEdView* v : m_views)
    if (v->FindDialog()) v->FindDialog()->close();
  event->accept();
}

bool CMdiRwtEdFrame::eventFilter(QObject* watched, QEvent* event) {
  // A double click on the bar splits or joins the panes.
  if (event->type() == QEvent::MouseButtonDblClick && watched == m_pSplitter->handle(1)) {
    SetSplit(!IsSplit());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CMdiRwtEdFrame::SetReturnCommand(QWidget* window, int command) {
  // The calling window may be destroyed while the editor is open; the QPointer then turns null and
  // the command returns false.
  QPointer<QWidget> target(window);
  m_pDoc->SetReturnCommand([target, command]() -> bool {
    if (!target) return false;  // its window has gone
    target->activateWindow();
    target->setFocus();
    // The command goes to the window itself if it is a CDataForm, else to a CDataForm found inside
    // it, else to an invokable OnCommand(int). Without any of these invokeMethod returns false.
    CDataForm* form = qobject_cast<CDataForm*>(target.data());
    if (!form) form = target->findChild<CDataForm*>();
    if (form) return form->RunCommand(command);
    return QMetaObject::invokeMethod(target.data(), "OnCommand", Q_ARG(int, command));
  });
}

// ---------------------------------------------------------------------------
// The doors.

int OpenTemplateEditor(QWidget* owner, const std::string& path, QWidget* returnWindow, int command) {
  for (CMdiRwtEdFrame* frame : openFrames()) {
    // A template that is already open is brought forward, so two documents never edit the same
    // path. Paths that differ only in letter case count as the same.
    if (!sameNoCase(frame->Doc().GetTitle(), path)) continue;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->parentWidget())) {
      if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
    } else {
      frame->activateWindow();
    }
    frame->ActiveView()->setFocus();
    return 1;
  }
  auto doc = std::make_shared<CMdiRwtEdDoc>();
  // The file is read before any window is made, so an unreadable one returns 0 and leaves nothing
  // behind.
  if (!doc->ReadTemplate(path)) return 0;
  auto* frame = new CMdiRwtEdFrame(doc);
  QWidget* parent = owner ? owner : (parentProvider() ? parentProvider()() : nullptr);
  QMdiArea* area = nullptr;
  // Looks for the MDI area first upwards from the parent, then among the parent's children, and
  // last inside the main window from the provider.
  for (QWidget* w = parent; w && !area; w = w->parentWidget()) area = qobject_cast<QMdiArea*>(w);
  if (!area && parent) area = parent->findChild<QMdiArea*>();
  if (!area && parentProvider()) {
    if (QWidget* main = parentProvider()()) area = main->findChild<QMdiArea*>();
  }
  if (area) {
    QMdiSubWindow* sub = area->addSubWindow(frame);
    // The sub-window must go with its frame; without this attribute a closed one would only be
    // hidden and stay in the area.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(frame->windowTitle());
    // At most 800 by 600, but no larger than the area: an area of 640 by 900 gives 640 by 600.
    sub->resize(std::min(area->width(), 800), std::min(area->height(), 600));
    sub->show();
  } else {
    frame->resize(800, 600);
    frame->show();
  }
  // With no return window the command is still set, but it returns false when run.
  frame->SetReturnCommand(returnWindow, command);
  frame->View(0)->setFocus();
  return 1;
}

int CloseTemplateEditors(const std::string& text) {
  // Works on a copy, because a deleted frame removes itself from openFrames() and would upset a
  // loop over the list itself.
  const std::vector<CMdiRwtEdFrame*> frames = openFrames();
  const std::string wanted = upper(text);
  for (CMdiRwtEdFrame* frame : frames) {
    // Matches any part of the path without regard to case; an empty text matches every editor.
    if (upper(frame->Doc().GetTitle()).find(wanted) == std::string::npos) continue;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame->parentWidget())) {
      if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
      // The first editor that refuses to close ends the loop with 0. Those closed before it stay
      // closed.
      if (!sub->close()) return 0;
    } else if (!frame->close()) {
      return 0;
    }
  }
  return 1;
}

std::vector<CMdiRwtEdFrame*> TemplateEditors() { return openFrames(); }

void RegisterTemplateEditor(std::function<QWidget*()> parent) {
  parentProvider() = std::move(parent);
  // The framework's print maintenance reaches the editors through its doors.
  TemplateEditorHooks hooks;
  // The list is built anew at each call. The caller may keep it while windows disappear, so its
  // functions hold QPointers.
  hooks.openDocuments = [] {
    std::vector<OpenDocumentWindow> windows;
    // A frame in an MDI area is activated and closed through its sub-window.
    auto add = [&windows](QWidget* frame, const std::string& path) {
      QPointer<QWidget> alive(frame);
      OpenDocumentWindow w;
      w.path = path;
      w.activate = [alive] {
        if (!alive) return;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(alive->parentWidget())) {
          if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
        } else {
          alive->activateWindow();
        }
      };
      w.saveAndClose = [alive] {
        // A window that has already gone counts as closed.
        if (!alive) return true;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(alive->parentWidget())) return sub->close();
        return alive->close();
      };
      windows.push_back(std::move(w));
    };
    for (CShowFrame* preview : ReportPreviews()) add(preview, preview->Doc().m_path);
    for (CMdiRwtEdFrame* frame : openFrames()) {
      add(frame, frame->Doc().GetPathName());
      // A changed template is asked about before the close.
      QPointer<CMdiRwtEdFrame> alive(frame);
      // The plain close is copied into the new function before that function replaces it, so the
      // question runs first and the same close after it.
      windows.back().saveAndClose = [alive, close = windows.back().saveAndClose] {
        if (alive && alive->Doc().IsModified()) {
          const int answer = askSaveChanges(alive->Doc().GetPathName());
          if (answer == kButtonYes) {
            if (alive->Doc().SaveTemplateIfNeeded(0) != 1) return false;
          } else if (answer == kButtonNo) {
            // Clearing the flag drops the changes: closeEvent would otherwise save a modified
            // template on the way out.
            alive->Doc().SetModifiedFlag(false);
          } else {
            // Cancel and Esc both end here, and the window stays open.
            return false;
          }
        }
        return close();
      };
    }
    return windows;
  };
  // The report writer belongs to the caller: the editor keeps no pointer to it.
  hooks.open = [](const std::string& path, void*, void* returnWindow, int command) {
    // No owner is passed, so the parent comes from the registered provider. The return window
    // travels as void* and must have been a QWidget* when converted, because the cast back adjusts
    // nothing.
    return OpenTemplateEditor(nullptr, path, static_cast<QWidget*>(returnWindow), command) == 1;
  };
  SetTemplateEditorHooks(std::move(hooks));
}
