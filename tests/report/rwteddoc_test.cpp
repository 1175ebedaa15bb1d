// The template editor's text rules without a window: reading and saving,
// the extra blanks after Thai marks, keys, undo, search and replace.
#include "report/rwteddoc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/tempdir.h"

namespace {

// Code page 874 bytes used below.
const std::string kKoKai = "\xA1";    // a consonant
const std::string kKhoKhai = "\xA2";  // another
const std::string kMaiEk = "\xE8";    // a tone mark
const std::string kMaiTho = "\xE9";   // another tone mark
const std::string kSaraI = "\xD4";    // an upper vowel

// Builds a document straight from file-form text, with no file involved. It cuts at '\n', expands
// each piece and joins them again, so the input may hold no '\r'. Unlike a template read from
// disk, a text without a final line end stays without one: docOf("X") holds "X".
CMdiRwtEdDoc docOf(const std::string& fileText) {
  CMdiRwtEdDoc doc;
  std::string shown;
  size_t o = 0;
  while (true) {
    size_t end = fileText.find('\n', o);
    bool last = end == std::string::npos;
    // The last piece runs to the end of the text. When the text ends in '\n', o equals its size
    // here, and substr still gives an empty string there, so the empty last line is kept.
    if (last) end = fileText.size();
    shown += ExpandTemplateLine(fileText.substr(o, end - o));
    if (last) break;
    shown += '\n';
    o = end + 1;
  }
  doc.SetText(shown);
  return doc;
}

// The file form of line 0.
std::string fileLine(const CMdiRwtEdDoc& doc, int line = 0) { return CollapseTemplateLine(doc.Line(line)); }

// Each case is written as raw bytes, read, compared with what the editor holds, then saved and
// compared again. Line ends come back as "\r\n" whatever they were, and a missing last one is
// added.
TEST(TemplateEditorText, ReadAndSaveRoundTrip) {
  struct Case {
    const char* name;
    std::string file;
    std::string shown;  // the text as the editor holds it
    std::string saved;
  };
  std::string every;
  // The counter is an int because an unsigned char could never pass 0xFF and end the loop.
  // Starting at 0x20 leaves out tab, carriage return and line feed, which do not come back as they
  // were.
  for (int c = 0x20; c <= 0xFF; ++c) every += static_cast<char>(c);
  // The reversed run gives every byte other neighbours, so marks meet blanks and box bytes from
  // the other side as well.
  std::string reversed(every.rbegin(), every.rend());
  // In "two marks" the file has one blank before X; two zero-width marks add two, so three are
  // shown and the save drops two. In "tab after a mark" the tab stands at file column 2 and fills
  // up to 4 with two blanks; the mark adds a third, and the save writes two. Tabs are not
  // restored.
  const std::vector<Case> cases = {
      {"tab", "A\tB\r\n", "A   B\n", "A   B\r\n"},
      {"tab after a mark", "A" + kMaiEk + "\tB\r\n", "A" + kMaiEk + "   B\n", "A" + kMaiEk + "  B\r\n"},
      {"tone mark", kKoKai + kMaiEk + " X\r\n", kKoKai + kMaiEk + "  X\n", kKoKai + kMaiEk + " X\r\n"},
      {"two marks", kKoKai + kSaraI + kMaiEk + " X\r\n", kKoKai + kSaraI + kMaiEk + "   X\n",
       kKoKai + kSaraI + kMaiEk + " X\r\n"},
      {"mark before a box byte", kKoKai + kMaiEk + "\x83|\r\n", kKoKai + kMaiEk + " \x83|\n",
       kKoKai + kMaiEk + "\x83|\r\n"},
      {"box byte and no-break blank", "\x83\xA0\x8A\r\n", "\x83\xA0\x8A\n", "\x83\xA0\x8A\r\n"},
      {"mark at the line end", kKoKai + kMaiEk + "\r\n", kKoKai + kMaiEk + "\n", kKoKai + kMaiEk + "\r\n"},
      {"no last line end", "AB", "AB\n", "AB\r\n"},
      {"line feeds only", "A\nB\n", "A\nB\n", "A\r\nB\r\n"},
      {"every byte", every + "\r\n", "", every + "\r\n"},
      {"every byte backwards", reversed + "\r\n", "", reversed + "\r\n"},
      {"Thai digits and bullet", "\xF0\xF3\xF9\xEF\x95\r\n", "\xF0\xF3\xF9\xEF\x95\n", "\xF0\xF3\xF9\xEF\x95\r\n"},
  };
  qvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("T.RWT");
    qvtest::WriteFile(path, c.file);
    CMdiRwtEdDoc doc;
    ASSERT_TRUE(doc.ReadTemplate(path));
    // An empty expected text means that the shown form is not compared; the two cases with every
    // byte check only what is saved.
    if (!c.shown.empty()) {
      EXPECT_EQ(doc.Text(), c.shown);
    }
    EXPECT_EQ(doc.GetTitle(), path);
    // The flag is raised by hand so that the last check shows the save lowering it; straight after
    // a read it would be down anyway.
    doc.SetModifiedFlag(true);
    ASSERT_TRUE(doc.SaveTemplate());
    EXPECT_EQ(qvtest::ReadFile(path), c.saved);
    EXPECT_FALSE(doc.IsModified());
  }
}

// Runs through all byte values in rising order, so comparing one string fixes both the marks that
// are in the set and the bytes that are not.
TEST(TemplateEditorText, ZeroWidthMarks) {
  std::string marks;
  for (int c = 0; c < 256; ++c)
    if (IsZeroWidthMark(static_cast<unsigned char>(c))) marks += static_cast<char>(c);
  // The gaps count as much as the members: 0xD2, 0xD3 and 0xDB, for example, take up a column and
  // must not bring an extra blank.
  EXPECT_EQ(marks, "\xD1\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDC\xDD\xDE\xE7\xE8\xE9\xEA\xEB\xEC\xED");
}

// Saving relies on collapse being the exact inverse of expand. Were it not, opening and saving a
// template would shift its fields.
TEST(TemplateEditorText, CollapseUndoesExpandForAnyLine) {
  // Lines of marks, blanks, box bytes, letters and no-break blanks in any
  // order come back byte for byte.
  const std::string alphabet = "A \xA1\xE8\xE9\xD4\xD1\x80\x8A\xA0\x95\xF3";
  // The seed is fixed, so a failing round number leads to the same line on the next run.
  std::mt19937 random(29);
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    // Lengths run from 0 to 23, so the empty line is covered too.
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
    std::vector<int> toShown, toFile;
    const std::string shown = ExpandTemplateLine(line, 4, &toShown);
    ASSERT_EQ(CollapseTemplateLine(shown, &toFile), line) << round;
    // Every file position lands where the file comes back to it.
    for (size_t f = 0; f <= line.size(); ++f) {
      // Example: in a consonant, a tone mark, a blank and X, the X is at file position 3 and shown
      // position 4, and 4 must lead back to 3.
      ASSERT_EQ(toFile[static_cast<size_t>(toShown[f])], static_cast<int>(f));
    }
  }
}

TEST(TemplateEditorText, ReadFailureAndSaveIntoReadOnlyFolder) {
  qvtest::TempDir dir;
  CMdiRwtEdDoc missing;
  // A path that does not exist makes the read return false; no empty document is reported as read.
  EXPECT_FALSE(missing.ReadTemplate(dir.file("NONE.RWT")));

  const std::string folder = dir.file("ro");
  const std::string path = folder + "/T.RWT";
  qvtest::WriteFile(path, "OLD\r\n");
  CMdiRwtEdDoc doc;
  ASSERT_TRUE(doc.ReadTemplate(path));
  RwtPane pane;
  ASSERT_TRUE(doc.TypeChar(pane, 'N', false));
  // Mode 0555 forbids creating or renaming entries in the folder while the file itself stays
  // writable. Permission bits do not hold back root, so the test needs an ordinary user.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  std::string why;
  EXPECT_FALSE(doc.SaveTemplate(&why));
  EXPECT_FALSE(why.empty());
  // After a failed save the document still counts as changed and keeps its text, so the user can
  // try again.
  EXPECT_TRUE(doc.IsModified());
  EXPECT_EQ(doc.Text(), "NOLD\n");
  // A close through Esc needing the save is refused, with the failure shown.
  std::string shown;
  bool closed = false;
  doc.saveFailed = [&](const std::string& m) { shown = m; };
  doc.closeFrame = [&] { closed = true; };
  // 27 is the Esc key. Result 2 says that nothing was saved, and closeFrame must not be called
  // then, or the typed text would be lost.
  EXPECT_EQ(doc.SaveTemplateIfNeeded(27), 2);
  EXPECT_FALSE(shown.empty());
  EXPECT_FALSE(closed);
  // The folder is made writable again before the next part, which needs the file's own mode to be
  // the only obstacle.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(qvtest::ReadFile(path), "OLD\r\n");
  // A read-only file is kept as well.
  chmod(path.c_str(), 0444);
  // The folder now allows replacing the file, so the refusal has to come from the file's own
  // read-only mode.
  EXPECT_FALSE(doc.SaveTemplate());
  EXPECT_EQ(qvtest::ReadFile(path), "OLD\r\n");
  chmod(path.c_str(), 0644);
  // With both modes restored, the same call on the same document saves, returns 1 and closes: the
  // earlier failures left nothing behind that blocks it.
  EXPECT_EQ(doc.SaveTemplateIfNeeded(27), 1);
  EXPECT_TRUE(closed);
  EXPECT_EQ(qvtest::ReadFile(path), "NOLD\r\n");
  // Nothing but the template is left in the folder.
  int files = 0;
  // Counts regular files only. A working file left by either failed save or by the good one would
  // make it more than 1.
  for (auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// A save that put a new file in place of the path would turn the link into a plain file and leave
// the real template old. Both ends are checked for that reason.
TEST(TemplateEditorText, SavingThroughALinkWritesItsTargetAndKeepsTheLink) {
  qvtest::TempDir dir;
  qvtest::WriteFile(dir.file("REAL.RWT"), "A\r\n");
  std::filesystem::create_symlink(dir.file("REAL.RWT"), dir.file("LINK.RWT"));
  CMdiRwtEdDoc doc;
  ASSERT_TRUE(doc.ReadTemplate(dir.file("LINK.RWT")));
  RwtPane pane;
  ASSERT_TRUE(doc.TypeChar(pane, 'B', false));
  ASSERT_TRUE(doc.SaveTemplate());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK.RWT")));
  EXPECT_EQ(qvtest::ReadFile(dir.file("REAL.RWT")), "BA\r\n");
}

TEST(TemplateEditorText, SaveIfNeededByKey) {
  qvtest::TempDir dir;
  const std::string path = dir.file("T.RWT");
  qvtest::WriteFile(path, "A\r\n");
  struct Case {
    // The key that led to the call: 120 is F9, 27 is Esc and 0 is a close begun elsewhere.
    int key;
    bool changed;
    bool confirm;
    // 1 when the template was saved, 2 when it was not, be it through Cancel or because there was
    // nothing to save.
    int result;
    bool closes;
    bool asks;
  };
  const Case cases[] = {
      {120, false, true, 1, true, true},    // F9 on an unchanged template asks, saves, closes
      {120, true, false, 2, false, true},   // F9 answered Cancel
      {27, false, true, 2, false, false},   // Esc unchanged: nothing
      {27, true, true, 1, true, false},     // Esc changed: saved without asking
      {0, true, true, 1, false, false},     // a close: saved, the caller closes
      {0, false, true, 2, false, false},
  };
  // The cases share one file. Only the flag is changed and never the text, so each save writes
  // "A\r\n" again and the order of the cases does not matter.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CMdiRwtEdDoc doc;
    ASSERT_TRUE(doc.ReadTemplate(path));
    int asked = 0;
    bool closed = false;
    doc.confirmSave = [&] {
      ++asked;
      return c.confirm;
    };
    doc.closeFrame = [&] { closed = true; };
    doc.SetModifiedFlag(c.changed);
    EXPECT_EQ(doc.SaveTemplateIfNeeded(c.key), c.result);
    // closeFrame is expected only after a save by key. With key 0 the save succeeds but the caller
    // does the closing, so a call here would close twice.
    EXPECT_EQ(closed, c.closes);
    EXPECT_EQ(asked > 0, c.asks);
  }
}

// Keys of the editing table: a word each, with its argument after ':'.
void press(CMdiRwtEdDoc& doc, RwtPane& pane, bool& overtype, const std::string& key) {
  // rfind with position 0 matches only at the start, so this is a prefix test. What follows the
  // five characters of "type:" is typed as it stands, blanks included: "type: X" types a blank and
  // an X.
  if (key.rfind("type:", 0) == 0) {
    // Thai bytes lie above 0x7F and would be negative where char is signed, hence the cast.
    for (char c : key.substr(5)) doc.TypeChar(pane, static_cast<unsigned char>(c), overtype);
  } else if (key == "ins") {
    overtype = !overtype;
  } else if (key == "left") {
    doc.Move(pane, RwtMove::Left, false);
  } else if (key == "right") {
    doc.Move(pane, RwtMove::Right, false);
  } else if (key == "down") {
    doc.Move(pane, RwtMove::Down, false);
  } else if (key == "home") {
    doc.Move(pane, RwtMove::Home, false);
  } else if (key == "end") {
    doc.Move(pane, RwtMove::End, false);
  } else if (key == "del") {
    doc.KeyDelete(pane);
  } else if (key == "bs") {
    doc.KeyBackspace(pane);
  } else if (key == "tab") {
    doc.KeyTab(pane, overtype);
  } else if (key == "enter") {
    doc.KeyEnter(pane, overtype);
  } else {
    // FAIL leaves only this function. The calling loop goes on and compares the state after a key
    // that did nothing.
    FAIL() << key;
  }
}

TEST(TemplateEditorText, KeySequences) {
  struct Step {
    std::string key;
    // Since '|' stands for a line end here, no case can hold a real '|' in its text.
    std::string file;  // the whole text in file form, lines joined by '|'
    int caretLine;
    int caretColumn;   // screen column
  };
  struct Case {
    const char* name;
    std::string file;
    std::vector<Step> steps;
  };
  const std::string ko = kKoKai, kho = kKhoKhai, ek = kMaiEk, tho = kMaiTho, i = kSaraI;
  // In the first case the file form is a consonant, a mark, a blank and X. Shown, it has five
  // bytes, of which the mark has no width, so End is at screen column 4, just where X ends in the
  // file. Right from column 0 passes letter, mark and both blanks to column 3, and Left comes back
  // to 1.
  const std::vector<Case> cases = {
      {"a tone mark adds a blank, taking it back removes it, the field keeps its file column",
       ko + " X",
       {{"right", ko + " X", 0, 1},
        {"type:" + ek, ko + ek + " X", 0, 1},
        {"end", ko + ek + " X", 0, 4},
        {"home", ko + ek + " X", 0, 0},
        {"right", ko + ek + " X", 0, 3},
        {"left", ko + ek + " X", 0, 1},
        {"bs", ko + " X", 0, 1},
        {"end", ko + " X", 0, 3}}},
      {"right past two marks and back",
       ko + i + ek + " X",
       {{"right", ko + i + ek + " X", 0, 4}, {"left", ko + i + ek + " X", 0, 1}, {"right", ko + i + ek + " X", 0, 4}}},
      {"delete takes a marked letter whole and its blank",
       ko + ek + " X",
       {{"del", " X", 0, 0}}},
      {"overtype replaces letters, a blank on a blank moves, Enter goes down",
       "ABC|" + ko + ek + " Z",
       {{"ins", "ABC|" + ko + ek + " Z", 0, 0},
        {"type:X", "XBC|" + ko + ek + " Z", 0, 1},
        {"enter", "XBC|" + ko + ek + " Z", 1, 0},
        {"type:Y", "XBC|Y Z", 1, 1},
        {"type: ", "XBC|Y Z", 1, 2}}},
      {"overtype Tab moves to the next stop",
       "ABCDEFGH",
       {{"ins", "ABCDEFGH", 0, 0}, {"right", "ABCDEFGH", 0, 1}, {"tab", "ABCDEFGH", 0, 4}}},
      {"Tab counts file columns after a mark",
       ko + ek,
       {{"end", ko + ek, 0, 1}, {"tab", ko + ek + "  ", 0, 4}, {"type:Z", ko + ek + "  Z", 0, 5}}},
      {"Enter splits a marked word and Delete joins it again",
       ko + ek + kho + tho + " X",
       {{"right", ko + ek + kho + tho + " X", 0, 1},
        {"enter", ko + ek + "|" + kho + tho + " X", 1, 0},
        {"end", ko + ek + "|" + kho + tho + " X", 1, 4},
        {"home", ko + ek + "|" + kho + tho + " X", 1, 0},
        {"left", ko + ek + "|" + kho + tho + " X", 0, 1},
        {"del", ko + ek + kho + tho + " X", 0, 1}}},
      {"typing at a marked word's end keeps the blank after it",
       ko + ek,
       {{"end", ko + ek, 0, 1}, {"type: X", ko + ek + " X", 0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = c.file;
    for (char& ch : file)
      if (ch == '|') ch = '\n';
    CMdiRwtEdDoc doc = docOf(file);
    RwtPane pane;
    // Insert mode lives outside the document. It starts off in each case and is carried from step
    // to step, where "ins" flips it.
    bool overtype = false;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.key);
      press(doc, pane, overtype, s.key);
      std::string all;
      // Every line is collapsed before joining, so the table shows what would be saved and not the
      // extra blanks on the screen.
      for (int l = 0; l < doc.LineCount(); ++l) all += (l ? "|" : "") + fileLine(doc, l);
      EXPECT_EQ(all, s.file);
      EXPECT_EQ(doc.LineFromChar(pane.caret), s.caretLine);
      EXPECT_EQ(doc.ColumnOf(pane.caret), s.caretColumn);
      // The screen column of every byte is its file column.
      for (int l = 0; l < doc.LineCount(); ++l) {
        std::vector<int> toShown;
        std::string f = fileLine(doc, l);
        // Collapsing a line and expanding it again must give the very same line. A missing or
        // surplus blank after an edit shows up here, even when the file form happens to be right.
        ASSERT_EQ(ExpandTemplateLine(f, 4, &toShown), std::string(doc.Line(l)));
      }
    }
  }
}

TEST(TemplateEditorText, CopyLeavesOutTheFirstWordsExtraBlanksAndPasteGivesThemBack) {
  const std::string line = kKoKai + kMaiEk + " X " + kKhoKhai + kMaiTho + " Y";
  CMdiRwtEdDoc doc = docOf(line + "\nnext\n");
  RwtPane pane;
  // With nothing selected, copy takes the caret's whole line and its line end. The extra blank
  // after the first word is left out, while the one after the second word stays, hence two blanks
  // before Y.
  const std::string copied = doc.CopyText(pane);
  EXPECT_EQ(copied, kKoKai + kMaiEk + " X " + kKhoKhai + kMaiTho + "  Y\n");
  RwtPane second;
  second.Place(doc.LineStart(1));
  ASSERT_TRUE(doc.Paste(second, copied));
  // The pasted line has the file form of the original, so the blank that copy left out was added
  // again and the one it kept was not doubled.
  EXPECT_EQ(fileLine(doc, 1), line);
  EXPECT_EQ(second.caret, doc.LineStart(2));
  // Cut is copy and delete.
  RwtPane sel;
  sel.anchor = doc.LineStart(2);
  sel.caret = doc.LineStart(3);
  std::string cut;
  ASSERT_TRUE(doc.Cut(sel, &cut));
  EXPECT_EQ(cut, "next\n");
  EXPECT_EQ(doc.LineCount(), 3);
  // A paste is one undo step.
  ASSERT_TRUE(doc.Undo(sel));
  // The first undo brought back the cut line; this one must remove the whole pasted line at once.
  ASSERT_TRUE(doc.Undo(sel));
  EXPECT_EQ(doc.Text(), ExpandTemplateLine(line) + "\nnext\n");
}

TEST(TemplateEditorText, LinesTooLongRefuseTheEdit) {
  // A template line holds 1,318 bytes.
  CMdiRwtEdDoc doc = docOf(std::string(1318, 'A') + "\nB");
  RwtPane pane;
  doc.Move(pane, RwtMove::End, false);
  EXPECT_FALSE(doc.TypeChar(pane, 'Z', false));
  EXPECT_FALSE(doc.TypeChar(pane, ' ', false));
  // Delete at the line end joins the next line: 1318 bytes and the B would make 1319.
  EXPECT_FALSE(doc.KeyDelete(pane));  // joining B would pass it too
  EXPECT_EQ(doc.LineLength(0), 1318);
  // A refused edit leaves no trace: no undo step, no changed flag and the same length.
  EXPECT_EQ(doc.UndoManager().UndoCount(), 0);
  EXPECT_FALSE(doc.IsModified());
  // 1,500 columns on the screen, though fewer bytes in the file.
  std::string marked;
  // In the file this is 600 times 2 bytes plus " X", 1202 in all and under the byte limit. On the
  // screen each mark brings one more blank, which makes 1802, so only the editor's own width limit
  // can refuse the next letter.
  for (int k = 0; k < 600; ++k) marked += kKoKai + kMaiEk;
  CMdiRwtEdDoc wide = docOf(marked + " X");
  ASSERT_GT(wide.LineLength(0), kMaxEditColumns - 2);
  RwtPane p;
  wide.Move(p, RwtMove::End, false);
  EXPECT_FALSE(wide.TypeChar(p, 'Z', false));
  // A line within the limits takes it.
  EXPECT_TRUE(doc.KeyEnter(pane, false));
}

TEST(TemplateEditorUndo, StepsAndMerges) {
  // 501 separate actions: 500 can be taken back, the first stays.
  CMdiRwtEdDoc doc = docOf("");
  RwtPane pane;
  // Each Enter is a step of its own, unlike letters typed in a row, so 501 of them overrun the
  // list by one and push out the oldest.
  for (int k = 0; k < 501; ++k) ASSERT_TRUE(doc.KeyEnter(pane, false));
  EXPECT_EQ(doc.UndoManager().UndoCount(), 500);
  while (doc.Undo(pane)) {
  }
  EXPECT_EQ(doc.Text(), "\n");
  EXPECT_EQ(doc.UndoManager().RedoCount(), 500);

  // Three typed letters: one step of one insertion.
  CMdiRwtEdDoc typed = docOf("X");
  RwtPane t;
  ASSERT_TRUE(typed.TypeText(t, "abc"));
  ASSERT_EQ(typed.UndoManager().UndoCount(), 1);
  const RwtUndoStep* step = typed.UndoManager().TopUndo();
  ASSERT_EQ(step->records.size(), 1u);
  EXPECT_EQ(step->records[0].text, "abc");
  // The step stores the caret as well as the text, so redo can put it back behind "abc" at 3 and
  // undo at 0.
  EXPECT_EQ(step->caretAfter, 3);
  // Undo, redo, and a new keystroke after undo empties the redo list.
  ASSERT_TRUE(typed.Undo(t));
  EXPECT_EQ(typed.Text(), "X");
  EXPECT_EQ(t.caret, 0);
  ASSERT_TRUE(typed.Redo(t));
  EXPECT_EQ(typed.Text(), "abcX");
  EXPECT_EQ(t.caret, 3);
  ASSERT_TRUE(typed.Undo(t));
  EXPECT_EQ(typed.UndoManager().RedoCount(), 1);
  ASSERT_TRUE(typed.TypeChar(t, 'q', false));
  EXPECT_EQ(typed.UndoManager().RedoCount(), 0);
  // A typed mark never merges with the next letter.
  CMdiRwtEdDoc marked = docOf(kKoKai + " Z");
  RwtPane m;
  marked.Move(m, RwtMove::Right, false);
  // The mark changes two places, its own and the blank further along the line, so it is kept as a
  // separate step from the letter after it.
  ASSERT_TRUE(marked.TypeChar(m, 0xE8, false));
  ASSERT_TRUE(marked.TypeChar(m, 'a', false));
  EXPECT_EQ(marked.UndoManager().UndoCount(), 2);
  marked.Undo(m);
  marked.Undo(m);
  EXPECT_EQ(marked.Text(), kKoKai + " Z");
}

TEST(TemplateEditorUndo, ManagerLimitAndTransfer) {
  CRwtUndoManager undo;
  // The two numbers after the record are the caret before and after the edit, and true opens a new
  // step. With k up to 500, the step of position 0 is the one dropped.
  for (int k = 0; k < 501; ++k) undo.AddRecord({1, k, 1, "a"}, k, k + 1, true, kUndoSingle);
  EXPECT_EQ(undo.UndoCount(), 500);
  EXPECT_EQ(undo.TopUndo()->records[0].position, 500);
  undo.MoveUndoToRedo();
  EXPECT_EQ(undo.RedoCount(), 1);
  // The step for k = 500 was made with a caret after of k + 1 = 501, and moving it between the
  // lists keeps that.
  EXPECT_EQ(undo.TopRedo()->caretAfter, 501);
  undo.MoveRedoToUndo();
  EXPECT_EQ(undo.UndoCount(), 500);
  // Typing of one kind extends the last insertion only where it ended.
  CRwtUndoManager t;
  t.AddRecord({1, 0, 1, "a"}, 0, 1, true, kUndoTyping);
  t.AddRecord({1, 1, 1, "b"}, 1, 2, false, kUndoTyping);
  t.AddRecord({1, 7, 1, "c"}, 7, 8, false, kUndoTyping);
  ASSERT_EQ(t.TopUndo()->records.size(), 2u);
  // "b" goes in at 1, where "a" ended, and joins its record. "c" at 7 does not follow on, so it
  // becomes a second record, though in the same step because it was added with false.
  EXPECT_EQ(t.TopUndo()->records[0].text, "ab");
}

TEST(TemplateEditorSearch, FindWrapAndReplace) {
  CMdiRwtEdDoc doc = docOf("alias=ARMAS\nFile=armas.dbf\nx");
  RwtPane pane;
  // Lower case finds capitals.
  ASSERT_TRUE(doc.FindInText(pane, "armas", 0, 0, CMdiRwtEdDoc::kFindDown));
  EXPECT_EQ(pane.SelStart(), 6);
  // Down from past the last one wraps to the first.
  bool wrapped = false;
  ASSERT_TRUE(doc.FindText(pane, "ARMAS", pane.SelEnd(), CMdiRwtEdDoc::kFindDown | CMdiRwtEdDoc::kFindWrap, &wrapped));
  EXPECT_FALSE(wrapped);
  EXPECT_EQ(pane.SelStart(), 17);
  ASSERT_TRUE(doc.FindText(pane, "ARMAS", pane.SelEnd(), CMdiRwtEdDoc::kFindDown | CMdiRwtEdDoc::kFindWrap, &wrapped));
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(pane.SelStart(), 6);
  // Up, and a word that is nowhere.
  ASSERT_TRUE(doc.FindText(pane, "armas", pane.SelStart(), CMdiRwtEdDoc::kFindWrap, &wrapped));
  EXPECT_EQ(pane.SelStart(), 17);
  EXPECT_TRUE(wrapped);
  RwtPane before = pane;
  EXPECT_FALSE(doc.FindText(pane, "zzz", 0, CMdiRwtEdDoc::kFindDown | CMdiRwtEdDoc::kFindWrap, &wrapped));
  // A search without a hit leaves the caret alone, even after going round the whole text.
  EXPECT_EQ(pane.caret, before.caret);
  // The word enters the history although it was not found. Only the front is checked, since
  // earlier searches may have left words behind.
  EXPECT_EQ(SearchHistory().Words().front(), "zzz");
}

TEST(TemplateEditorSearch, ReplaceOnceSelectsThenReplaces) {
  CMdiRwtEdDoc doc = docOf("a cat and a cat");
  RwtPane pane;
  const int flags = CMdiRwtEdDoc::kFindDown | CMdiRwtEdDoc::kFindWrap;
  // Starts as true so that the false after the first call shows that the function wrote it.
  bool replaced = true;
  EXPECT_EQ(doc.ReplaceOnce(pane, "cat", "dog", flags, &replaced), 1);
  EXPECT_FALSE(replaced);
  EXPECT_EQ(doc.Text(), "a cat and a cat");
  EXPECT_EQ(pane.SelStart(), 2);
  // The match is now selected, so this call replaces it and goes on to select the next one at 12.
  EXPECT_EQ(doc.ReplaceOnce(pane, "cat", "dog", flags, &replaced), 1);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(doc.Text(), "a dog and a cat");
  EXPECT_EQ(pane.SelStart(), 12);
  EXPECT_EQ(ReplaceHistory().Words().front(), "dog");
}

TEST(TemplateEditorSearch, ReplaceAllIsOneUndoStep) {
  std::string text;
  for (int k = 0; k < 10; ++k) text += "ARMAS->CUSCOD x\n";
  CMdiRwtEdDoc doc = docOf(text + "end");
  const std::string before = doc.Text();
  RwtPane pane;
  // A replacement holding the word cannot loop.
  EXPECT_EQ(doc.ReplaceAll(pane, "armas", "ARMASX", false), 10);
  EXPECT_EQ(doc.UndoManager().UndoCount(), 1);
  EXPECT_EQ(doc.Line(9), "ARMASX->CUSCOD x");
  EXPECT_EQ(doc.m_strSearchWord, "armas");
  ASSERT_TRUE(doc.Undo(pane));
  EXPECT_EQ(doc.Text(), before);
  // Within the selection only.
  RwtPane sel;
  sel.anchor = 0;
  sel.caret = doc.LineStart(3);
  EXPECT_EQ(doc.ReplaceAll(sel, "CUSCOD", "C", true), 3);
  EXPECT_EQ(doc.Line(3), "ARMAS->CUSCOD x");
  // One made too long is not made; those before it stay and count.
  CMdiRwtEdDoc longer = docOf("Q\nQ\n" + std::string(1317, 'A') + "Q\nQ");
  RwtPane p;
  // The third Q ends a line of 1318 bytes, and doubling it would make 1319. Replacing stops there,
  // so the last Q stays although it would fit.
  EXPECT_EQ(longer.ReplaceAll(p, "Q", "QQ", false), 2);
  EXPECT_EQ(longer.Line(1), "QQ");
  EXPECT_EQ(longer.Line(3), "Q");
  EXPECT_EQ(longer.UndoManager().UndoCount(), 1);
}

TEST(TemplateEditorSearch, HistoryKeepsFifteenNewestFirst) {
  CWordHistory h;
  // Sixteen words for fifteen places: w0, the oldest, drops out and w1 becomes the last.
  for (int k = 0; k < 16; ++k) h.Add("w" + std::to_string(k));
  ASSERT_EQ(h.Words().size(), 15u);
  EXPECT_EQ(h.Words().front(), "w15");
  EXPECT_EQ(h.Words().back(), "w1");
  h.Add("w5");
  // An empty word is not taken in; if it were, it would be at the front instead of w5.
  h.Add("");
  EXPECT_EQ(h.Words().front(), "w5");
  EXPECT_EQ(h.Words().size(), 15u);
}

}  // namespace

namespace {
TEST(TemplateEditorText, DropCopiesOrMovesTheSelection) {
  CMdiRwtEdDoc doc = docOf("abc def");
  RwtPane pane;
  pane.anchor = 0;
  pane.caret = 3;
  // Position 7 is the end of "abc def", and true asks for a copy. The dropped text is selected
  // afterwards, which the move below relies on.
  ASSERT_TRUE(doc.DropText(pane, 7, true));
  EXPECT_EQ(doc.Text(), "abc defabc");
  EXPECT_EQ(pane.SelStart(), 7);
  EXPECT_EQ(pane.SelEnd(), 10);
  ASSERT_TRUE(doc.DropText(pane, 0, false));
  EXPECT_EQ(doc.Text(), "abcabc def");
  // The copy is one step and the move is another; the move's removal and insertion count together.
  EXPECT_EQ(doc.UndoManager().UndoCount(), 2);
  ASSERT_TRUE(doc.Undo(pane));
  EXPECT_EQ(doc.Text(), "abc defabc");
  // Inside the selection nothing happens.
  pane.anchor = 0;
  pane.caret = 3;
  EXPECT_FALSE(doc.DropText(pane, 1, true));
}
}  // namespace

namespace {
// Random editing: after every operation each line is shown as its file
// form would be, and undoing everything gives the text back.
TEST(TemplateEditorText, RandomEditsKeepTheRuleAndUndoToTheStart) {
  const std::string alphabet = "ab \xA1\xA2\xE8\xE9\xD4\x83\xA0";
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    CMdiRwtEdDoc doc = docOf("\xA1\xE8 X \xA2\xD4\xE9 Y\n\x80\xA1\xE8\x81 Z");
    const std::string start = doc.Text();
    RwtPane pane;
    for (int step = 0; step < 150; ++step) {
      // Results of the operations are ignored on purpose: a refused edit must keep the rules just
      // as a successful one does.
      const int op = static_cast<int>(random() % 12);
      switch (op) {
        case 0:
        case 1:
        case 2: doc.TypeChar(pane, static_cast<unsigned char>(alphabet[random() % alphabet.size()]), random() % 4 == 0); break;
        case 3: doc.KeyDelete(pane, random() % 8 == 0); break;
        case 4: doc.KeyBackspace(pane); break;
        case 5: doc.KeyEnter(pane, false); break;
        case 6: doc.KeyTab(pane, random() % 2 == 0); break;
        case 7: doc.Move(pane, static_cast<RwtMove>(random() % 10), random() % 3 == 0); break;
        case 8: doc.Move(pane, random() % 2 ? RwtMove::Left : RwtMove::Right, false); break;
        case 9: doc.Undo(pane); break;
        case 10: doc.Redo(pane); break;
        case 11: doc.Paste(pane, doc.CopyText(pane)); break;
      }
      ASSERT_LE(pane.caret, doc.TextLength());
      ASSERT_LE(pane.anchor, doc.TextLength());
      for (int l = 0; l < doc.LineCount(); ++l) {
        const std::string shown(doc.Line(l));
        // Holds for every line after each operation, not only the edited one, because joins,
        // splits and pastes can shift marks and blanks on neighbouring lines.
        ASSERT_EQ(ExpandTemplateLine(CollapseTemplateLine(shown)), shown) << round << " " << step << " op " << op;
      }
    }
    // At most 150 operations run, fewer than the 500 steps kept, so no early step is lost and undo
    // can reach the start.
    while (doc.Undo(pane)) {
    }
    EXPECT_EQ(doc.Text(), start) << round;
  }
}
}  // namespace
