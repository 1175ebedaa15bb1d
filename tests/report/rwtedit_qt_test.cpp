// The template editor as a user meets it: opened by path, typed into with
// Thai marks, split, searched and replaced, its pickers over a dictionary,
// saved where it may not be written, printed to a PDF.
#include "report/rwtedit_qt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "base/messages.h"
#include "base/resources.h"
#include "data/qvdata.h"
#include "engine/xbase.h"
#include "forms/templatedoors.h"
#include "report/rwtfinddlg_qt.h"
#include "report/rwtpicker_qt.h"
#include "report/rwtpreview_qt.h"
#include "shell/resources_qt.h"
#include "support/files.h"
#include "support/qt_app.h"
#include "support/tempdir.h"
#include "support/modalboxes_qt.h"

namespace {

// Boxes answered by the test, their numbers and texts kept.
class Boxes : public qvtest::ModalBoxes {
 public:
  // Stands in for the user. Cancel and No are given only to boxes with number 0, the questions;
  // anything else gets its default button. Cancel wins if both answers are set, and a box without
  // buttons returns 0.
  int decide(const MessageBoxRequest& r) override {
    numbers.push_back(r.number);
    texts.push_back(r.text);
    if (r.number == 0 && answerCancel) return kButtonCancel;
    if (r.number == 0 && answerNo) return kButtonNo;
    // A negative default means that none was chosen, and the first button is taken. With both
    // answers off, a save question is therefore answered by its default.
    return r.buttons.empty() ? 0 : r.buttons[r.defaultButton < 0 ? 0 : static_cast<size_t>(r.defaultButton)];
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;
  std::vector<std::string> texts;
  bool answerCancel = false;
  bool answerNo = false;
};

// Typed text, one key event per character (Thai included).
void typeText(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    // The key code is 0, so the widget can go only by the text of the event. sendEvent delivers at
    // once and straight to the widget, without need of focus or an event loop.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
  }
}

// Code page 874 bytes as the keyboard gives them.
QString thai(const std::string& bytes) {
  QString s;
  // The Thai bytes follow the order of the Unicode block, so one offset does: 0xE8 is 0x47 above
  // 0xA1 and becomes U+0E48. Bytes outside the range keep their number as the character.
  for (unsigned char c : bytes) s += c >= 0xA1 && c <= 0xFB ? QChar(0x0E01 + (c - 0xA1)) : QChar(c);
  return s;
}

// Each test starts with the message boxes caught and the editor registered, and ends with all
// editors and previews deleted, since those lists outlive a single test.
class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application has to exist before any widget is made.
    qvtest::app();
    SetMessagePresenter(&boxes);
    // The editor is reached through the framework's doors, as print
    // maintenance reaches it.
    RegisterTemplateEditor();
  }
  void TearDown() override {
    for (CMdiRwtEdFrame* f : TemplateEditors()) {
      // The flag is lowered first, so an editor left over from a failed test has no change to ask
      // about or to save while it goes.
      f->Doc().SetModifiedFlag(false);
      delete f;
    }
    for (CShowFrame* f : ReportPreviews()) delete f;
    SetTemplateEditorHooks({});
    // The presenter is a member of this fixture and is about to be destroyed, so it must not stay
    // installed.
    SetMessagePresenter(nullptr);
  }
  static int edit(const std::string& path) { return EditReportTemplate(nullptr, path.c_str(), nullptr, 0); }
  // Writes the bytes and opens them through the same door as the program. The new editor is the
  // last in the list, which holds only if the path is not open already; otherwise no editor is
  // added and the wrong one could be returned.
  CMdiRwtEdFrame* open(const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    qvtest::WriteFile(path, bytes);
    if (!edit(path)) return nullptr;
    CMdiRwtEdFrame* frame = TemplateEditors().back();
    frame->resize(700, 400);
    return frame;
  }
  static std::string fileLine(CMdiRwtEdView* v, int line) { return CollapseTemplateLine(v->Doc().Line(line)); }

  Boxes boxes;
  qvtest::TempDir dir;
};

TEST_F(EditorWindow, OneEditorPerPathTitledByIt) {
  CMdiRwtEdFrame* frame = open("A.RWT", "x\r\n");
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->windowTitle().toStdString(), dir.file("A.RWT"));
  std::string other = dir.file("a.rwt");
  // The whole path is put in capitals, folders included, so the comparison with open editors has
  // to ignore case throughout.
  for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The same path in other letters finds the open one.
  EXPECT_EQ(edit(other), 1);
  EXPECT_EQ(TemplateEditors().size(), 1u);
  EXPECT_EQ(edit(dir.file("MISSING.RWT")), 0);
  EXPECT_EQ(TemplateEditors().size(), 1u);
  // Closing by path saves a changed one first.
  typeText(frame->View(0), "y");
  // The bare file name is enough; the folder is not given.
  EXPECT_EQ(CloseTemplateEditors("A.RWT"), 1);
  // Pending events run before the list is read, so that a close finished through the event loop is
  // counted.
  QApplication::processEvents();
  EXPECT_TRUE(TemplateEditors().empty());
  EXPECT_EQ(qvtest::ReadFile(dir.file("A.RWT")), "yx\r\n");
}

// Closing the windows of a file about to be rewritten: a changed editor
// asks first; Cancel keeps it (and its text) and stops, No drops the
// change, Yes saves it.
TEST_F(EditorWindow, ClosingByPathAsksBeforeClosingAChangedEditor) {
  CMdiRwtEdFrame* changed = open("FORM.RF1", "x\r\n");
  ASSERT_NE(changed, nullptr);
  ASSERT_NE(open("OTHER.RWT", "o\r\n"), nullptr);
  // Only the first editor is changed. The second is there to show that closing by name leaves
  // other files alone.
  typeText(changed->View(0), "y");

  boxes.answerCancel = true;
  // Returns 0 when a window stayed open, which tells the caller not to rewrite the file.
  EXPECT_EQ(CloseDocumentsByPath("form.rf1"), 0);
  QApplication::processEvents();
  ASSERT_EQ(boxes.numbers.size(), 1u);
  EXPECT_NE(boxes.texts[0].find(dir.file("FORM.RF1")), std::string::npos) << boxes.texts[0];
  ASSERT_EQ(TemplateEditors().size(), 2u);
  EXPECT_TRUE(changed->Doc().IsModified());
  EXPECT_EQ(changed->Doc().Text(), "yx\n");
  EXPECT_EQ(qvtest::ReadFile(dir.file("FORM.RF1")), "x\r\n");

  boxes.answerCancel = false;
  // With no special answer set, the box gives its default button, which is the one that saves.
  EXPECT_EQ(CloseDocumentsByPath("FORM.RF1"), 1);
  QApplication::processEvents();
  EXPECT_EQ(boxes.numbers.size(), 2u);
  EXPECT_EQ(qvtest::ReadFile(dir.file("FORM.RF1")), "yx\r\n");
  ASSERT_EQ(TemplateEditors().size(), 1u);
  EXPECT_EQ(TemplateEditors()[0]->Doc().GetPathName(), dir.file("OTHER.RWT"));

  // No closes it with the file as it was.
  typeText(TemplateEditors()[0]->View(0), "z");
  boxes.answerNo = true;
  // The name without its extension matches OTHER.RWT too.
  EXPECT_EQ(CloseDocumentsByPath("OTHER"), 1);
  QApplication::processEvents();
  EXPECT_EQ(boxes.numbers.size(), 3u);
  EXPECT_TRUE(TemplateEditors().empty());
  EXPECT_EQ(qvtest::ReadFile(dir.file("OTHER.RWT")), "o\r\n");

  // An unchanged editor closes without a question.
  ASSERT_EQ(edit(dir.file("OTHER.RWT")), 1);
  EXPECT_EQ(CloseDocumentsByPath("OTHER"), 1);
  QApplication::processEvents();
  // Still three, the count after the last changed editor, so this close brought up no box.
  EXPECT_EQ(boxes.numbers.size(), 3u);
  EXPECT_TRUE(TemplateEditors().empty());
}

// Every document window counts, previews included: editing a path already
// shown brings that window forward instead of opening a second.
TEST_F(EditorWindow, EditingAPathAlreadyShownActivatesItsWindow) {
  QMdiArea area;
  area.resize(900, 700);
  area.show();
  // Registers again, now with a function that names the area as the host, so editors become its
  // sub-windows. The plain registration of SetUp gave none.
  RegisterTemplateEditor([&area]() -> QWidget* { return &area; });
  const std::string shown = dir.file("SHOWN.TXT");
  qvtest::WriteFile(shown, "printed\r\n");
  CShowFrame* preview = ShowReportPreview(shown, 1, -1, 0, -1, 0, &area);
  ASSERT_NE(preview, nullptr);
  qvtest::WriteFile(dir.file("E.RWT"), "e\r\n");
  ASSERT_EQ(edit(dir.file("E.RWT")), 1);
  ASSERT_EQ(TemplateEditors().size(), 1u);
  CMdiRwtEdFrame* editor = TemplateEditors()[0];
  ASSERT_NE(area.activeSubWindow(), nullptr);
  EXPECT_EQ(area.activeSubWindow()->widget(), editor);

  std::string upper = shown;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Returns 1 as if an editor had been opened, yet only the preview comes to the front; the counts
  // below show that no window was added.
  EXPECT_EQ(edit(upper), 1);
  EXPECT_EQ(area.activeSubWindow()->widget(), preview);
  EXPECT_EQ(TemplateEditors().size(), 1u);
  EXPECT_EQ(ReportPreviews().size(), 1u);
  EXPECT_EQ(area.subWindowList().size(), 2);

  EXPECT_EQ(edit(dir.file("E.RWT")), 1);
  EXPECT_EQ(area.activeSubWindow()->widget(), editor);
  EXPECT_EQ(area.subWindowList().size(), 2);

  // A preview has nothing to save: closing by path just closes it.
  EXPECT_EQ(CloseDocumentsByPath("shown.txt"), 1);
  QApplication::processEvents();
  EXPECT_TRUE(ReportPreviews().empty());
  EXPECT_EQ(TemplateEditors().size(), 1u);
  // No box came up in the whole test: neither switching windows nor closing the preview asks
  // anything.
  EXPECT_TRUE(boxes.numbers.empty());
}

TEST_F(EditorWindow, KeySequences) {
  const std::string ko = "\xA1", kho = "\xA2", ek = "\xE8", tho = "\xE9", sarai = "\xD4";
  struct Step {
    std::function<void(CMdiRwtEdView*)> key;
    std::string file;  // lines joined by '|'
    int line;
    int column;
  };
  // Returns a function for the table. Key and modifiers are captured by value because the step
  // runs long after this call has returned.
  auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [k, m](CMdiRwtEdView* v) { QTest::keyClick(v, static_cast<Qt::Key>(k), m); };
  };
  auto type = [](const std::string& bytes) { return [bytes](CMdiRwtEdView* v) { typeText(v, thai(bytes)); }; };
  struct Case {
    const char* name;
    std::string file;
    std::vector<Step> steps;
  };
  // In "overtype" the last Tab goes from column 1 to 3 and not to the stop at 4, because "Y Z" is
  // only three columns long and overtype adds nothing. In the split case Tab inserts four blanks
  // and one Ctrl+Z removes them together.
  const std::vector<Case> cases = {
      {"a typed tone mark adds one blank after its word and taking it back removes it",
       ko + " X",
       {{key(Qt::Key_Right), ko + " X", 0, 1},
        {type(ek), ko + ek + " X", 0, 1},
        {key(Qt::Key_End), ko + ek + " X", 0, 4},
        {key(Qt::Key_Home), ko + ek + " X", 0, 0},
        {key(Qt::Key_Right), ko + ek + " X", 0, 3},
        {key(Qt::Key_Left), ko + ek + " X", 0, 1},
        {key(Qt::Key_Backspace), ko + " X", 0, 1},
        {key(Qt::Key_End), ko + " X", 0, 3}}},
      {"right past two marks", ko + sarai + ek + " X", {{key(Qt::Key_Right), ko + sarai + ek + " X", 0, 4}}},
      {"overtype", "ABC|" + ko + ek + " Z",
       {{key(Qt::Key_Insert), "ABC|" + ko + ek + " Z", 0, 0},
        {type("X"), "XBC|" + ko + ek + " Z", 0, 1},
        {key(Qt::Key_Return), "XBC|" + ko + ek + " Z", 1, 0},
        {type("Y"), "XBC|Y Z", 1, 1},
        {key(Qt::Key_Tab), "XBC|Y Z", 1, 3}}},
      {"tab, enter and delete split and join marked words", ko + ek + kho + tho + " X",
       {{key(Qt::Key_Right), ko + ek + kho + tho + " X", 0, 1},
        {key(Qt::Key_Return), ko + ek + "|" + kho + tho + " X", 1, 0},
        {key(Qt::Key_Tab), ko + ek + "|    " + kho + tho + " X", 1, 4},
        {key(Qt::Key_Z, Qt::ControlModifier), ko + ek + "|" + kho + tho + " X", 1, 0},
        {key(Qt::Key_Up), ko + ek + "|" + kho + tho + " X", 0, 0},
        {key(Qt::Key_End), ko + ek + "|" + kho + tho + " X", 0, 1},
        {key(Qt::Key_Delete), ko + ek + kho + tho + " X", 0, 1}}},
      {"typing is ignored while Ctrl is held", "AB", {{key(Qt::Key_B, Qt::ControlModifier), "AB", 0, 0}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = c.file;
    for (char& ch : file)
      if (ch == '|') ch = '\n';
    // Each case gets a file name of its own. With a shared name the still open editor of the case
    // before would be found instead of a new one opened.
    CMdiRwtEdFrame* frame = open("K" + std::to_string(n++) + ".RWT", file + "\r\n");
    ASSERT_NE(frame, nullptr);
    frame->show();
    CMdiRwtEdView* v = frame->View(0);
    v->setFocus();
    for (const Step& s : c.steps) {
      s.key(v);
      std::string all;
      // The file ends with a line end, so the document has one more, empty line that the table
      // leaves out.
      const int lines = v->Doc().LineCount() - 1;  // the empty line after the last end
      for (int l = 0; l < lines; ++l) all += (l ? "|" : "") + fileLine(v, l);
      EXPECT_EQ(all, s.file);
      EXPECT_EQ(v->Doc().LineFromChar(v->Pane().caret), s.line);
      EXPECT_EQ(v->Doc().ColumnOf(v->Pane().caret), s.column);
    }
    // The status line follows the caret.
    EXPECT_TRUE(frame->InfoText().startsWith(
        QStringLiteral("Line %1, Col ").arg(v->Doc().LineFromChar(v->Pane().caret))));
  }
}

TEST_F(EditorWindow, CopyLeavesTheFirstWordsExtraBlankAndAFullLineRefusesTyping) {
  const std::string line = "\xA1\xE8 X \xA2\xE9 Y";
  CMdiRwtEdFrame* frame = open("C.RWT", line + "\r\n" + std::string(1318, 'A') + "\r\n");
  CMdiRwtEdView* v = frame->View(0);
  QTest::keyClick(v, Qt::Key_C, Qt::ControlModifier);
  // Only the second marked word keeps its extra blank, so two blanks stand before Y and one before
  // X, just as in the document's own copy.
  EXPECT_EQ(QApplication::clipboard()->text(), thai("\xA1\xE8 X \xA2\xE9  Y\n"));
  QTest::keyClick(v, Qt::Key_Down);
  QTest::keyClick(v, Qt::Key_End);
  // Both a letter and a blank are tried on the full line of 1318 bytes, and neither may change it.
  typeText(v, QStringLiteral("Z "));
  EXPECT_EQ(v->Doc().LineLength(1), 1318);
  EXPECT_FALSE(v->Doc().IsModified());
}

TEST_F(EditorWindow, CtrlDragCopiesAndAPlainDragMoves) {
  CMdiRwtEdFrame* frame = open("D.RWT", "abc def\r\n");
  frame->show();
  // The drag works with pixel positions, so the window must really be on the screen and laid out
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  CMdiRwtEdView* v = frame->View(0);
  RwtPane sel;
  sel.anchor = 0;
  sel.caret = 3;
  v->SetPane(sel);
  QWidget* vp = v->viewport();
  // Offset 1 lies inside the selection from 0 to 3. A press there can start a drag; outside it
  // would only place the caret. The added pixels keep the point within the letter and halfway down
  // the line.
  const QPoint from = v->PointOf(1) + QPoint(2, v->LineHeight() / 2);
  const QPoint to = v->PointOf(7) + QPoint(1, v->LineHeight() / 2);
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, from);
  // The pointer first moves 20 pixels and then on to the target, so the drag is under way before
  // the drop point is reached.
  QTest::mouseMove(vp, from + QPoint(20, 0));
  QTest::mouseMove(vp, to);
  // Ctrl is down only at the release, so that is the moment which decides between copy and move.
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, to);
  EXPECT_EQ(v->Doc().Text(), "abc defabc\n");
  // Moved without Ctrl.
  sel.anchor = 7;
  sel.caret = 10;
  v->SetPane(sel);
  // Points are asked for again, since the copy has changed the text and the selection now lies at
  // 7 to 10.
  const QPoint inSel = v->PointOf(8) + QPoint(2, v->LineHeight() / 2);
  const QPoint start = v->PointOf(0) + QPoint(1, v->LineHeight() / 2);
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, inSel);
  QTest::mouseMove(vp, inSel - QPoint(20, 0));
  QTest::mouseMove(vp, start);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, start);
  EXPECT_EQ(v->Doc().Text(), "abcabc def\n");
  // One undo takes the move back.
  QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(v->Doc().Text(), "abc defabc\n");
}

TEST_F(EditorWindow, SplitPanesKeepTextAndCaretAndTheFontSizeBoxSetsTheFont) {
  std::string text;
  for (int k = 0; k < 60; ++k) text += "line " + std::to_string(k) + "\r\n";
  CMdiRwtEdFrame* frame = open("S.RWT", text);
  frame->show();
  CMdiRwtEdView* upper = frame->View(0);
  for (int k = 0; k < 30; ++k) QTest::keyClick(upper, Qt::Key_Down);
  QTest::keyClick(upper, Qt::Key_End);
  const int caret = upper->Pane().caret;
  frame->SetSplit(true);
  ASSERT_TRUE(frame->IsSplit());
  CMdiRwtEdView* lower = frame->View(1);
  EXPECT_EQ(lower->Pane().caret, caret);
  // An edit in one pane shows in the other, which keeps its own caret.
  lower->setFocus();
  QTest::keyClick(lower, Qt::Key_Home, Qt::ControlModifier);
  typeText(lower, QStringLiteral("new "));
  EXPECT_EQ(upper->Doc().Line(0), "new line 0");
  // Four bytes went in before this caret, so it moves by 4 and stays behind the same letter. Were
  // it left alone, it would drift into other text.
  EXPECT_EQ(upper->Pane().caret, caret + 4);
  EXPECT_EQ(lower->Pane().caret, 4);
  // F6 goes to the other pane.
  QTest::keyClick(lower, Qt::Key_F6);
  // The frame's own focus widget is asked, which does not depend on whether the window is active
  // on the desktop.
  EXPECT_EQ(frame->focusWidget(), upper);
  frame->SetSplit(false);
  EXPECT_FALSE(frame->IsSplit());
  EXPECT_EQ(frame->View(0)->Pane().caret, caret + 4);
  EXPECT_EQ(frame->View(0)->Doc().Line(30), "line 30");
  // Dragging the bar at the bottom up splits; dragging it down again joins.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  // Handle 1 lies between the two panes; in Qt handle 0 belongs to the first widget and is always
  // hidden.
  QSplitterHandle* bar = frame->Splitter()->handle(1);
  const QPoint grip(bar->width() / 2, bar->height() / 2);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
  QTest::mouseMove(bar, grip - QPoint(0, 150));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grip - QPoint(0, 150));
  EXPECT_TRUE(frame->IsSplit());
  // Splitting by the bar gives the lower pane the caret of the upper one, as SetSplit does.
  EXPECT_EQ(frame->View(1)->Pane().caret, frame->View(0)->Pane().caret);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
  // 400 pixels is the full height given to the frame, so the bar is sure to reach the bottom and
  // join the panes.
  QTest::mouseMove(bar, grip + QPoint(0, 400));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grip + QPoint(0, 400));
  EXPECT_FALSE(frame->IsSplit());
  // A double click on the bar switches between split and joined, whichever is the case.
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_TRUE(frame->IsSplit());
  QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, grip);
  EXPECT_FALSE(frame->IsSplit());
  // "18" in the font-size box.
  frame->FontSizeBox()->setCurrentText(QStringLiteral("18"));
  EXPECT_EQ(frame->View(0)->FontHeight(), 18);
  EXPECT_EQ(frame->View(0)->font().pixelSize(), 18);
}

TEST_F(EditorWindow, F3WrapsWithThePaneMessageAndReplaceAllCounts) {
  std::string text = "Alias=A\r\n";
  for (int k = 0; k < 10; ++k) text += "Bo: ARMAS->CUSCOD " + std::to_string(k) + "\r\n";
  CMdiRwtEdFrame* frame = open("F.RWT", text);
  frame->show();
  CMdiRwtEdView* v = frame->View(0);
  // The caret on a word: F3 (Ctrl+F3 takes the word at the caret) down.
  QTest::keyClick(v, Qt::Key_Down);
  // "Bo: " takes four columns, so five steps put the caret just inside ARMAS.
  for (int k = 0; k < 5; ++k) QTest::keyClick(v, Qt::Key_Right);
  const std::string word = v->Doc().WordAt(v->Pane().caret);
  ASSERT_EQ(word, "ARMAS");
  QTest::keyClick(v, Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(v->Doc().LineFromChar(v->Pane().SelStart()), 2);
  EXPECT_TRUE(frame->MessageText().isEmpty());
  for (int k = 0; k < 8; ++k) QTest::keyClick(v, Qt::Key_F3);
  EXPECT_EQ(v->Doc().LineFromChar(v->Pane().SelStart()), 10);
  QTest::keyClick(v, Qt::Key_F3);
  EXPECT_EQ(v->Doc().LineFromChar(v->Pane().SelStart()), 1);
  EXPECT_EQ(frame->MessageText(), QStringLiteral("* Passed the end of file *"));
  // A word that is nowhere.
  v->Doc().m_strSearchWord.clear();
  RwtPane at;
  at.Place(v->Doc().LineStart(0) + 1);
  v->SetPane(at);
  boxes.texts.clear();
  v->FindNextWord(CMdiRwtEdDoc::kFindDown | CMdiRwtEdDoc::kFindWrap);  // "Alias" is there
  EXPECT_TRUE(boxes.texts.empty());

  // Replace All through the dialog: ten, counted in the message pane, one undo.
  QTest::keyClick(v, Qt::Key_H, Qt::ControlModifier);
  auto* dialog = qobject_cast<CRwtReplaceDlg*>(v->FindDialog());
  // The cast gives null if another kind of dialog is open, so this also proves that Ctrl+H opened
  // the replace dialog.
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->WholeFile()->isChecked());
  EXPECT_TRUE(dialog->Down()->isChecked());
  dialog->FindBox()->setEditText(QStringLiteral("armas->cuscod"));
  dialog->ReplaceBox()->setEditText(QStringLiteral("ARMAS->CUSNAM"));
  // The button is picked by its place among the dialog's children, so adding or reordering buttons
  // there changes what is clicked.
  QTest::mouseClick(dialog->findChildren<QPushButton*>()[2], Qt::LeftButton);
  // The text must match the program's message letter for letter, spelling included.
  EXPECT_EQ(frame->MessageText(), QStringLiteral("10 occurence(s) have been replaced"));
  EXPECT_EQ(v->Doc().Line(5), "Bo: ARMAS->CUSNAM 4");
  EXPECT_EQ(v->Doc().UndoManager().UndoCount(), 1);
  dialog->close();
  QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(v->Doc().Line(5), "Bo: ARMAS->CUSCOD 4");
}

TEST_F(EditorWindow, ReplaceWithNothingSelectedFirstSelects) {
  CMdiRwtEdFrame* frame = open("R.RWT", "cat dog cat\r\n");
  frame->show();
  CMdiRwtEdView* v = frame->View(0);
  QTest::keyClick(v, Qt::Key_H, Qt::ControlModifier);
  auto* dialog = qobject_cast<CRwtReplaceDlg*>(v->FindDialog());
  ASSERT_NE(dialog, nullptr);
  // The choice is off because nothing was selected when the dialog opened.
  EXPECT_FALSE(dialog->Selection()->isEnabled());
  dialog->FindBox()->setEditText(QStringLiteral("cat"));
  dialog->ReplaceBox()->setEditText(QStringLiteral("cow"));
  // The first call only selects the match at 0 and the text stays. The second replaces it and
  // selects the next at 8, since "cow" is as long as "cat".
  dialog->Replace();
  EXPECT_EQ(v->Doc().Text(), "cat dog cat\n");
  EXPECT_EQ(v->Pane().SelStart(), 0);
  dialog->Replace();
  EXPECT_EQ(v->Doc().Text(), "cow dog cat\n");
  EXPECT_EQ(v->Pane().SelStart(), 8);
  dialog->close();
}

TEST_F(EditorWindow, SaveIntoAReadOnlyFolderKeepsTheEditorAndTheFile) {
  const std::string folder = dir.file("ro");
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/T.RWT";
  qvtest::WriteFile(path, "OLD\r\n");
  ASSERT_EQ(edit(path), 1);
  CMdiRwtEdFrame* frame = TemplateEditors().back();
  frame->show();
  CMdiRwtEdView* v = frame->View(0);
  typeText(v, QStringLiteral("N"));
  // From here on the save fails although the editor is already open with a change in it.
  chmod(folder.c_str(), 0555);
  QTest::keyClick(v, Qt::Key_Escape);
  QApplication::processEvents();
  // Closing by path is refused too (Yes to the question, the save fails),
  // and so is the return to the caller.
  EXPECT_EQ(CloseDocumentsByPath("T.RWT"), 0);
  // The return must report failure as well, or the caller would carry on with the old file while
  // the change is still unsaved.
  EXPECT_FALSE(v->Doc().ReturnToCaller());
  // The mode is restored before the first ASSERT, so a failure there cannot leave behind a folder
  // that the cleanup is unable to empty.
  chmod(folder.c_str(), 0755);
  ASSERT_EQ(TemplateEditors().size(), 1u);
  ASSERT_FALSE(boxes.numbers.empty());
  // The last box must be the one that reports the failed save; the questions carry number 0.
  EXPECT_EQ(boxes.numbers.back(), 9151);
  EXPECT_TRUE(v->Doc().IsModified());
  EXPECT_EQ(qvtest::ReadFile(path), "OLD\r\n");
  // F9 asks, saves and closes.
  QTest::keyClick(v, Qt::Key_F9);
  QApplication::processEvents();
  EXPECT_EQ(qvtest::ReadFile(path), "NOLD\r\n");
  // Once the folder is writable the same editor saves and goes, so the refused attempts did not
  // harm it.
  EXPECT_TRUE(TemplateEditors().empty());
}

TEST_F(EditorWindow, F9OnAnUnchangedTemplateAsksSavesCloses) {
  CMdiRwtEdFrame* frame = open("U.RWT", "same");
  frame->show();
  boxes.answerCancel = true;
  QTest::keyClick(frame->View(0), Qt::Key_F9);
  // After Cancel the editor stays open and can be asked again.
  EXPECT_EQ(TemplateEditors().size(), 1u);
  // The string may be missing from the resources of a test run, and then the built-in English text
  // is expected.
  std::string question = LoadResourceString(28452);
  EXPECT_EQ(boxes.texts.back(), question.empty() ? "Please confirm to save this file" : question);
  boxes.answerCancel = false;
  QTest::keyClick(frame->View(0), Qt::Key_F9);
  QApplication::processEvents();
  EXPECT_TRUE(TemplateEditors().empty());
  // The file had no line end and was not edited, yet the confirmed save wrote one, so F9 saves
  // even without a change.
  EXPECT_EQ(qvtest::ReadFile(dir.file("U.RWT")), "same\r\n");
}

TEST_F(EditorWindow, TheReturnCommandSavesAndDoesNothingWhenItsWindowHasGone) {
  CMdiRwtEdFrame* frame = open("RET.RWT", "x\r\n");
  auto* caller = new QWidget;
  frame->SetReturnCommand(caller, 53592);
  typeText(frame->View(0), QStringLiteral("y"));
  // The window meant to receive the command is gone before it is sent. The frame has to notice
  // this and must not use the old pointer, while the save still takes place.
  delete caller;
  EXPECT_TRUE(frame->View(0)->RunCommand(kCmdEdReturn));
  EXPECT_EQ(qvtest::ReadFile(dir.file("RET.RWT")), "yx\r\n");
}

TEST_F(EditorWindow, PrintedToPdfWithPagesAndHeaders) {
  std::string text;
  for (int k = 0; k < 150; ++k) text += "Bo:line " + std::to_string(k) + "\r\n";
  CMdiRwtEdFrame* frame = open("P.RWT", text);
  const QString pdf = QString::fromStdString(dir.file("p.pdf"));
  // Prints from a frame that was never shown, so paging cannot depend on the size of the window.
  ASSERT_TRUE(frame->View(0)->PrintToPdf(pdf));
  QProcess p;
  // Needs the pdftotext program on the machine. The "-" sends the text to standard output, where
  // it is read below.
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  // Also false when the program could not be started, so a missing tool fails here and not in the
  // text checks.
  ASSERT_TRUE(p.waitForFinished(20000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QStringLiteral("File: ") + QString::fromStdString(dir.file("P.RWT"))));
  EXPECT_TRUE(out.contains(QStringLiteral("Page: 1")));
  EXPECT_TRUE(out.contains(QStringLiteral("Page: 2")));
  // The last line must be there; a paging error of even one line at the end would lose it.
  EXPECT_TRUE(out.contains(QStringLiteral("Bo:line 149")));
}

TEST_F(EditorWindow, ScrollLockDrawsTableBytesAndThaiDigitsStayDigits) {
  CMdiRwtEdFrame* frame = open("TBL.RWT", "\r\n");
  frame->show();
  CMdiRwtEdView* v = frame->View(0);
  EXPECT_FALSE(frame->Pane(59139)->isEnabled());
  QTest::keyClick(v, Qt::Key_ScrollLock);
  EXPECT_TRUE(frame->Pane(59139)->isEnabled());
  EXPECT_EQ(frame->Pane(59139)->text(), QStringLiteral("TBL"));
  // With the table mode on, keypad 7, minus and 9 give the bytes 0x80, 0x85 and 0x81.
  for (Qt::Key k : {Qt::Key_7, Qt::Key_Minus, Qt::Key_9}) QTest::keyClick(v, k, Qt::KeypadModifier);
  QTest::keyClick(v, Qt::Key_ScrollLock);
  // The mode is off again, so the same key gives a plain 7.
  QTest::keyClick(v, Qt::Key_7, Qt::KeypadModifier);
  // U+0E53 is 0x52 above U+0E01, which makes byte 0xF3. It must be saved as that byte and not as
  // the digit 3.
  typeText(v, QString(QChar(0x0E53)));  // Thai digit three
  typeText(v, QString(QChar(0x4E2D)));  // no code page 874 form: not typed
  QTest::keyClick(v, Qt::Key_F9);
  QApplication::processEvents();
  // The literal is cut in two because a hex escape would otherwise take the 7 as one more digit.
  EXPECT_EQ(qvtest::ReadFile(dir.file("TBL.RWT")), "\x80\x85\x81" "7\xF3\r\n");
}

TEST_F(EditorWindow, InsertShowsOvertypeAndTheContextMenuFollowsTheState) {
  CMdiRwtEdFrame* frame = open("M.RWT", "abc\r\n");
  CMdiRwtEdView* v = frame->View(0);
  EXPECT_FALSE(frame->Pane(59140)->isEnabled());
  QTest::keyClick(v, Qt::Key_Insert);
  EXPECT_TRUE(frame->Pane(59140)->isEnabled());
  QMenu* menu = v->ContextMenu();
  // Captures menu by reference, so the checks further down look at the second menu once the
  // variable is set again. A command that is not in the menu counts as disabled.
  auto enabled = [&](int command) {
    QAction* a = FindMenuCommand(menu, command);
    return a && a->isEnabled();
  };
  // No edit has been made and nothing is selected, so Undo and Cut are off, while finding and
  // inserting a field need neither.
  EXPECT_FALSE(enabled(kCmdEdUndo));
  EXPECT_FALSE(enabled(kCmdEdCut));
  EXPECT_TRUE(enabled(kCmdEdFind));
  EXPECT_TRUE(enabled(kCmdEdInsertField));
  QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
  typeText(v, QStringLiteral("x"));
  menu = v->ContextMenu();
  EXPECT_TRUE(enabled(kCmdEdUndo));
  // Ctrl+A takes the last line end too, so the text is left without one. Replacing the selection
  // is a single step, hence "Undo 1" below.
  EXPECT_EQ(v->Doc().Text(), "x");
  EXPECT_TRUE(frame->InfoText().endsWith(QStringLiteral("Undo 1, Redo 0")));
}

TEST_F(EditorWindow, TheSearchBoxKeepsItsWordsAndF3SearchesTheBoxWord) {
  CMdiRwtEdFrame* frame = open("SB.RWT", "one two\r\ntwo one\r\n");
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  CMdiRwtEdView* v = frame->View(0);
  frame->activateWindow();
  frame->SearchBox()->setFocus();
  QApplication::processEvents();
  frame->SearchBox()->setEditText(QStringLiteral("TWO"));
  // F3 is sent to the box and not to the text, so it has to search for the word in the box; the
  // match in the text is at 4, found whatever its case.
  QTest::keyClick(frame->SearchBox(), Qt::Key_F3);
  EXPECT_EQ(v->Pane().SelStart(), 4);
  // Leaving the box is part of the test: afterwards its word heads the list and is the document's
  // search word, which the next F3 in the text uses.
  v->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(frame->SearchBox()->itemText(0), QStringLiteral("TWO"));
  EXPECT_EQ(v->Doc().m_strSearchWord, "TWO");
  QTest::keyClick(v, Qt::Key_F3);
  // The first line is 7 bytes and a line end, so the "two" opening the second line is at 8.
  EXPECT_EQ(v->Pane().SelStart(), 8);
}

// ---------------------------------------------------------------------------
// The pickers over a dictionary of two tables.

class EditorPickers : public EditorWindow {
 protected:
  // Adds a program folder with a dictionary listing two tables, and a data folder in which only
  // ARMAS exists. The base SetUp runs first because it provides the application and the message
  // boxes.
  void SetUp() override {
    EditorWindow::SetUp();
    std::filesystem::create_directories(dir.file("prog"));
    std::filesystem::create_directories(dir.file("dat"));
    // The paths are global buffers of fixed size; snprintf cuts a longer path and still ends it
    // with a zero.
    std::snprintf(prog_path, kPathSize, "%s", dir.file("prog").c_str());
    std::snprintf(is_path, kPathSize, "%s", dir.file("dat").c_str());
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    cb.safety = 0;
    // The field list ends with an entry whose name is null; without it d4create would read past
    // the array.
    const FIELD4INFO dict[] = {{"DBFNAME", 'C', 20, 0, 0}, {"ENGDES", 'C', 50, 0, 0}, {"THADES", 'C', 50, 0, 0}, {nullptr, 0, 0, 0, 0}};
    DATA4* d = d4create(&cb, (dir.file("prog") + "/DBINF").c_str(), dict, nullptr);
    // A fatal failure in SetUp keeps the test body from running, so no test works on half a
    // dictionary.
    ASSERT_NE(d, nullptr);
    for (auto [file, thai] : {std::pair{"ARMAS.DBF", "Customers"}, std::pair{"STMAS.DBF", "Items"}}) {
      // Blanks the record first, so ENGDES, which is not assigned, is empty and does not carry
      // over from the table before.
      d4blank(d);
      f4assign(d4field(d, "DBFNAME"), file);
      f4assign(d4field(d, "THADES"), thai);
      d4append(d);
    }
    // Closed before the tests run, so the records are written out and the pickers can open the
    // dictionary themselves.
    d4close(d);
    const FIELD4INFO armas[] = {{"CUSCOD", 'C', 10, 0, 0}, {"CUSNAM", 'C', 60, 0, 0}, {"ADDR01", 'C', 50, 0, 0}, {nullptr, 0, 0, 0, 0}};
    DATA4* a = d4create(&cb, (dir.file("dat") + "/ARMAS").c_str(), armas, nullptr);
    ASSERT_NE(a, nullptr);
    d4close(a);
    code4initUndo(&cb);
  }
  void TearDown() override {
    // An open popup is closed before the base TearDown deletes the editor it belongs to.
    if (CPopup* p = CPopup::Current()) p->Close(false, false);
    QApplication::processEvents();
    // These globals outlive the test and would otherwise point later tests to a folder that has
    // been removed.
    prog_path[0] = '\0';
    is_path[0] = '\0';
    EditorWindow::TearDown();
  }
};

TEST_F(EditorPickers, ArrowAfterATableListsItsFieldsAndEnterTypesOne) {
  CMdiRwtEdFrame* frame = open("K.RWT", "\r\n");
  frame->show();
  CMdiRwtEdView* v = frame->View(0);
  // The list opens with the last character, once the "->" after a table name is complete.
  typeText(v, QStringLiteral("ARMAS->"));
  CPopup* popup = CPopup::Current();
  ASSERT_NE(popup, nullptr);
  CRwtListBox* list = popup->Control();
  ASSERT_EQ(list->count(), 3);
  // The fields are listed by name and not in table order, where ADDR01 comes last. Row 2 is
  // therefore CUSNAM.
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("ADDR01"));
  list->setCurrentRow(2);
  QTest::keyClick(list, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(CPopup::Current(), nullptr);
  EXPECT_EQ(v->Doc().Line(0), "ARMAS->CUSNAM");

  // Esc inserts nothing.
  typeText(v, QStringLiteral(" armas->"));
  ASSERT_NE(CPopup::Current(), nullptr);
  QTest::keyClick(CPopup::Current()->Control(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(CPopup::Current(), nullptr);
  // The arrow typed after a small-letter name opened the list as well, so table names are matched
  // without regard to case.
  EXPECT_EQ(v->Doc().Line(0), "ARMAS->CUSNAM armas->");
  // A click elsewhere (the popup hidden) inserts nothing either.
  typeText(v, QStringLiteral(" ARMAS->"));
  ASSERT_NE(CPopup::Current(), nullptr);
  // Hiding the popup is what a click elsewhere amounts to, so it can be tried without a real
  // pointer.
  CPopup::Current()->hide();
  QApplication::processEvents();
  EXPECT_EQ(CPopup::Current(), nullptr);
  EXPECT_EQ(v->Doc().Line(0), "ARMAS->CUSNAM armas-> ARMAS->");
  // A table the dictionary does not list opens nothing.
  typeText(v, QStringLiteral(" XYZ->"));
  EXPECT_EQ(CPopup::Current(), nullptr);
}

TEST_F(EditorPickers, AnAliasLetterNamesItsFileInTheTemplate) {
  // The letter A is no table in the dictionary; only the File and Alias lines in this text connect
  // it with ARMAS.
  CMdiRwtEdFrame* frame = open("A.RWT", "[Master File]\r\nFile=ARMAS.DBF\r\nAlias=A\r\n\r\n");
  CMdiRwtEdView* v = frame->View(0);
  QTest::keyClick(v, Qt::Key_End, Qt::ControlModifier);
  // Ctrl+End stops on the empty line after the last line end, and Up goes to the blank line before
  // it.
  QTest::keyClick(v, Qt::Key_Up);
  typeText(v, QStringLiteral("a->"));
  ASSERT_NE(CPopup::Current(), nullptr);
  // Three fields, the number ARMAS has, show that the alias led to that table.
  EXPECT_EQ(CPopup::Current()->Control()->count(), 3);
}

TEST_F(EditorPickers, InsertFieldTypesAndSelectsTheName) {
  CMdiRwtEdFrame* frame = open("I.RWT", "x\r\n");
  CMdiRwtEdView* v = frame->View(0);
  bool seen = false;
  // RunCommand does not return while the dialog is open, so the checks are queued first and run
  // from the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<CFieldPickDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen = true;
    EXPECT_EQ(dialog->FileBox()->count(), 2);
    // Each entry is the file name followed by the THADES text of its dictionary record.
    EXPECT_EQ(dialog->FileBox()->itemText(0), QStringLiteral("ARMAS.DBF Customers"));
    ASSERT_EQ(dialog->FieldList()->count(), 3);
    dialog->FieldList()->setCurrentRow(1);
    // The click has to close the dialog, as RunCommand below returns only then. Row 1 of the
    // sorted list is CUSCOD.
    qobject_cast<QPushButton*>(dialog->Control(1))->click();
  });
  v->RunCommand(kCmdEdInsertField);
  // Without this the test could pass with no dialog opened, as the checks above would never have
  // run.
  EXPECT_TRUE(seen);
  EXPECT_EQ(v->Doc().Line(0), "CUSCODx");
  // The inserted name is left selected from 0 to 6, the length of CUSCOD, so typing would replace
  // it.
  EXPECT_EQ(v->Pane().SelStart(), 0);
  EXPECT_EQ(v->Pane().SelEnd(), 6);
}

}  // namespace
