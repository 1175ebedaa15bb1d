// The chart's rules on the tables: moves carry level, group and side
// through the branch, the level check, deletes and their refusals, the
// department use passed down, a record another user holds, and the account
// callbacks of the global screen table.
#include "ledger/glacc.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "forms/screendef.h"
#include "chart_fixture.h"
#include "qvtable_glacc.h"

namespace qvtest {
namespace {

// The starting chart: 1000 > 1100 > {1110 > {1111, 1112}, 1120}, then 2000 > 2100 > 2110, and 4000
// alone. The third argument of account() tells a summary account (true) from a posting one. Only
// the top accounts name a group here, so levels and groups in the tests can be worked out from
// this tree.
class GlaccTest : public ChartFixture {
 public:
  void SetUp() override {
    ChartFixture::SetUp();
    account("1000", "", true, '1');
    account("1100", "1000", true);
    account("1110", "1100", true);
    account("1111", "1110", false);
    account("1112", "1110", false);
    account("1120", "1100", false);
    account("2000", "", true, '2');
    account("2100", "2000", true);
    account("2110", "2100", false);
    account("4000", "", true, '4');
    openChart();
  }
};

// The first move keeps the branch's depth and changes its group; the second lifts it one level, so
// both kinds of change are seen to reach the deepest accounts.
TEST_F(GlaccTest, MovingABranchCarriesLevelGroupAndSideThroughIt) {
  MoveUndo undo;
  // The new parent comes before the account that moves. The empty braces give no group, so the
  // branch takes the group of 2000. A result of 1 means the move was made.
  ASSERT_EQ(MoveAccount(&db, "2000", "1100", {}, &undo), 1);
  // The undo record holds what the account had before the move: 1100 was a summary account (type
  // '1') in group 1.
  EXPECT_EQ(undo.group, '1');
  EXPECT_EQ(undo.type, '1');
  auto c = chart();
  EXPECT_EQ(c["1100"].parent, "2000");
  for (const char* n : {"1100", "1110", "1111", "1112", "1120"}) {
    EXPECT_EQ(c[n].group, '2') << n;
    EXPECT_EQ(c[n].side, '1') << n;
  }
  // 1000 and 2000 are both at level 1, so 1100 stays at level 2 and 1111, two steps further down,
  // stays at 4.
  EXPECT_EQ(c["1100"].level, 2);
  EXPECT_EQ(c["1111"].level, 4);
  EXPECT_EQ(treeFaults(), "");

  // To the top level: one level up, the group given (or kept) and its side.
  ASSERT_EQ(MoveAccount(&db, "", "1100", {'5', 0}), 1);
  // The chart is a snapshot, so it has to be read again after each move.
  c = chart();
  EXPECT_EQ(c["1100"].parent, "");
  EXPECT_EQ(c["1100"].level, 1);
  // 1100 went from level 2 to 1, and the same step of one is taken off the whole branch: 1111 goes
  // from 4 to 3.
  EXPECT_EQ(c["1111"].level, 3);
  EXPECT_EQ(c["1111"].group, '5');
  // The side follows the group: '1' while the branch was in group 2, '0' now that it is in group
  // 5.
  EXPECT_EQ(c["1111"].side, '0');
  EXPECT_EQ(treeFaults(), "");
}

// A posting account cannot have children, so a drop on 2110 lands beside it, under 2100. A summary
// account is its own answer, and an empty target stays empty, which stands for the top level.
TEST_F(GlaccTest, DropParentOfAPostingTargetIsItsParent) {
  EXPECT_EQ(Trim(DropParent(&db, "2110")), "2100");
  EXPECT_EQ(Trim(DropParent(&db, "2100")), "2100");
  EXPECT_EQ(Trim(DropParent(&db, "")), "");
}

TEST_F(GlaccTest, NoMoveTakesAnAccountBelowLevelNine) {
  // A chain 1000 > 1100 > 1110 > C4 > ... > C8: C8 is at level 8.
  std::string parent = "1110";
  // 1110 is at level 3, so C4 starts at level 4 and each account becomes the parent of the next.
  for (int level = 4; level <= 8; ++level) {
    const std::string n = "C" + std::to_string(level);
    account(n, parent, true);
    parent = n;
  }
  account("C9", "C8", false);
  // The deepest level after a move is the level of the receiving parent plus the height of the
  // dragged branch, and it may not pass 9. 2100 with its child 2110 is two high: under C7 it
  // reaches 7 + 2 = 9, under C8 it would reach 10.
  struct Case {
    const char* target;
    const char* dragged;
    bool allowed;
  } cases[] = {
      {"C8", "2110", true},   // a posting account to level 9
      {"C8", "2100", false},  // a summary with a child: the child would be at 10
      {"C7", "2100", true},   // 8 and 9
      {"C9", "2100", false},  // a posting target means its parent, C8
      {"", "2100", true},
      {"1000", "C4", true},   // a target above the dragged one is always fine
  };
  for (const Case& k : cases) EXPECT_EQ(MoveLevelAllowed(&db, k.target, k.dragged), k.allowed) << k.target << " " << k.dragged;
}

TEST_F(GlaccTest, DeleteIsRefusedForChildrenAndPostingsButNotAZeroOpening) {
  // 1110 still has 1111 and 1112 below it. The refusal is the number of the message to show, and 0
  // means the delete may go ahead.
  EXPECT_EQ(AccountDeleteRefusal(&db, "1110"), kMsgAccountHasChildren);
  appendRecord(data() + "/GLJNLIT.DBF", {{"ACCNUM", "1111"}, {"VOUCHER", "JV1"}, {"AMOUNT", "10"}});
  EXPECT_EQ(AccountDeleteRefusal(&db, "1111"), kMsgAccountHasPostings);
  // An opening balance of 5 counts as a posting, even with no journal line for the account.
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1112"}, {"BEGLY", "5"}});
  EXPECT_EQ(AccountDeleteRefusal(&db, "1112"), kMsgAccountHasPostings);
  // 1120 gets two zero openings, one for department D1 and one without a department. Neither may
  // stop the delete, and both have to go with the account.
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1120"}, {"DEPCOD", "D1"}, {"BEGLY", "0"}});
  appendRecord(data() + "/GLBAL.DBF", {{"ACCNUM", "1120"}, {"BEGLY", "0"}});
  // Here the account's number appears only as a document number, which is not a use of the
  // account.
  appendRecord(data() + "/ARTRNRM.DBF", {{"DOCNUM", "1120"}});
  EXPECT_EQ(AccountDeleteRefusal(&db, "1120"), 0);
  ASSERT_EQ(DeleteAccount(&db, "1120"), 0);
  EXPECT_EQ(chart().count("1120"), 0u);
  Writer w;
  DATA4* bal = w.open(data() + "/GLBAL.DBF");
  int live = 0;
  // The walk can land on records marked deleted, so the live ones are counted by testing each
  // mark.
  for (int rc = d4top(bal); rc == 0 && !d4eof(bal); rc = d4skip(bal, 1))
    if (!d4deleted(bal)) ++live;
  EXPECT_EQ(live, 1);  // only 1112's
}

// The held record lies two steps below the account being moved. A move that locked as it wrote
// could change 1100 before finding 1112 taken, so the test compares the stored accounts before and
// after.
TEST_F(GlaccTest, AHeldRecordInTheBranchStopsTheMoveBeforeAnyWrite) {
  const auto before = chart();
  Writer other;
  DATA4* d = other.open(data() + "/GLACC.DBF");
  ASSERT_NE(d, nullptr);
  // The break leaves the file standing on 1112, which is the record the lock below takes.
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (Trim(f4str(d4field(d, "ACCNUM"))) == "1112") break;
  ASSERT_EQ(d4lock(d, d4recNo(d)), 0);
  EXPECT_EQ(MoveAccount(&db, "2000", "1100", {}), 0);
  // The messages are compared before the department call, so this list holds only what the refused
  // move reported.
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRecordInUse});
  // Passing the department use down meets the same held record under 1000 and answers -1, with no
  // account changed.
  EXPECT_EQ(PassDepartmentUse(&db, "1000", 'Y'), -1);
  const auto after = chart();
  for (const auto& [n, a] : before) {
    EXPECT_EQ(after.at(n).level, a.level) << n;
    EXPECT_EQ(after.at(n).group, a.group) << n;
    EXPECT_EQ(after.at(n).useDep, a.useDep) << n;
  }
  d4unlock(d);
  // The result counts the accounts changed below 1000: 1100, 1110, 1111, 1112 and 1120. The
  // account named in the call is not among them.
  EXPECT_EQ(PassDepartmentUse(&db, "1000", 'Y'), 5);
  const auto passed = chart();
  for (const char* n : {"1100", "1110", "1111", "1112", "1120"}) EXPECT_EQ(passed.at(n).useDep, 'Y') << n;
  EXPECT_NE(passed.at("2110").useDep, 'Y');
}

TEST_F(GlaccTest, NewAccountGoesBelowASummaryCaretAndBesideAPostingOne) {
  NewAccountPlace p;
  // The caret is on a summary account at level 3, so the new account becomes its child at level 4.
  ASSERT_TRUE(PlaceNewAccount(&db, "1110", &p));
  EXPECT_EQ(p.level, 4);
  EXPECT_EQ(Trim(p.parent), "1110");
  // The caret is on a posting account at level 3, so the new account becomes its sibling: same
  // level, same parent 2100.
  ASSERT_TRUE(PlaceNewAccount(&db, "2110", &p));
  EXPECT_EQ(p.level, 3);
  EXPECT_EQ(Trim(p.parent), "2100");
  // With no account under the caret the new one goes to the top level.
  ASSERT_TRUE(PlaceNewAccount(&db, "", &p));
  EXPECT_EQ(p.level, 1);
  EXPECT_EQ(Trim(p.parent), "");
  std::string parent = "1110";
  // D9 is a summary account at level 9. A child of it would be at level 10, so no place is given.
  for (int level = 4; level <= 9; ++level) {
    account("D" + std::to_string(level), parent, true);
    parent = "D" + std::to_string(level);
  }
  EXPECT_FALSE(PlaceNewAccount(&db, "D9", &p));
}

// Uses a real second process with its own database session. One pipe brings back whether the child
// holds its lock, the other keeps the child waiting until the parent has tried the move.
TEST_F(GlaccTest, AnotherProgramEditingAnAccountOfTheBranchRefusesTheMove) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string glacc = data() + "/GLACC.DBF";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other program edits 1111: locked, renamed, held until told.
    close(ready[0]);
    // The child must close its copy of this write end. Otherwise the pipe would stay open after
    // the parent closes its own, and the read below would not return.
    close(release[1]);
    // The child starts its own session instead of using the one it inherited through the fork.
    CODE4 cb{};
    code4init(&cb, nullptr, kEngineVersion, kCode4Size);
    DATA4* d = d4open(&cb, glacc.c_str());
    int ok = 0;
    for (int rc = d != nullptr ? d4top(d) : -1; rc == 0 && !d4eof(d); rc = d4skip(d, 1)) {
      // Field text is padded with blanks to the field's width, so only the beginning is compared.
      if (std::string(f4str(d4field(d, "ACCNUM"))).rfind("1111", 0) != 0) continue;
      ok = d4lock(d, d4recNo(d)) == 0 ? 1 : 0;
      f4assign(d4field(d, "ACCNAM"), "Edited elsewhere");
      // The record is written while the lock stays on, so the new name is already in the file when
      // the parent tries its move.
      ok = ok && d4write(d, d4recNo(d), 0) == 0;
      break;
    }
    const char byte = static_cast<char>(ok);
    if (write(ready[1], &byte, 1) != 1) _exit(3);
    char go;
    (void)!read(release[0], &go, 1);
    // _exit leaves at once, so the child does not run the test's teardown or the exit handlers on
    // its copy of the parent's state.
    _exit(ok ? 0 : 4);
  }
  // With its own write end closed, the parent's read returns 0 bytes if the child dies early, and
  // the assertion fails instead of hanging.
  close(ready[1]);
  close(release[0]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(MoveAccount(&db, "2000", "1100", {}), 0);
  EXPECT_EQ(messages.numbers(), std::vector<int>{kMsgRecordInUse});
  // Closing the pipe ends the child's wait. The parent then waits for its exit, so the lock is
  // gone before the move is tried again.
  close(release[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(chart().at("1100").parent, "1000");
  EXPECT_EQ(treeFaults(), "");
  // Once the edit is saved the move goes through, and the edit stays.
  ASSERT_EQ(MoveAccount(&db, "2000", "1100", {}), 1);
  EXPECT_EQ(treeFaults(), "");
  Writer w;
  DATA4* d = w.open(glacc);
  // 1111 was rewritten by the move for its new group, so finding the other program's name there
  // shows the move did not write back an older copy of the record.
  bool kept = false;
  for (int rc = d4top(d); rc == 0 && !d4eof(d); rc = d4skip(d, 1))
    if (Trim(f4str(d4field(d, "ACCNUM"))) == "1111") kept = Trim(f4str(d4field(d, "ACCNAM"))) == "Edited elsewhere";
  EXPECT_TRUE(kept);
}

// A form for the callbacks: its mode and last key.
class CallbackForm : public FormScreen {
 public:
  int GetLastKey() const override { return key; }
  int key = 13;
};

TEST_F(GlaccTest, AccountCallbacksRefuseWithTheirMessages) {
  CallbackForm form;
  form.db = &db;
  // Looks the callback up by its name on the screen, calls it with the text as the field's
  // contents and returns its result with the number of the last box shown, or 0 if none was.
  auto run = [&](const char* name, std::string text) {
    CallbackCall call;
    call.text = &text;
    call.form = &form;
    ScreenCallback f = FindCallback(kAccountCallbacks, name);
    EXPECT_NE(f, nullptr) << name;
    // Cleared for each call, so a box left from an earlier one is not taken for this one's.
    messages.boxes.clear();
    const int rc = f(call);
    const int box = messages.boxes.empty() ? 0 : messages.boxes.back().number;
    return std::make_pair(rc, box);
  };
  using R = std::pair<int, int>;
  form.mode = 1;
  EXPECT_EQ(run("v_accnum", "   "), R(0, kMsgAccountRequired));
  EXPECT_EQ(run("v_accnum", "1111"), R(0, kLibMsgAccountExists));
  EXPECT_EQ(run("v_accnum", "1113"), R(1, 0));
  // The parent: a summary account below level 9.
  EXPECT_EQ(run("v_parent", "1111"), R(0, kMsgParentNotSummary));
  // The callbacks work on the current record of the chart file, so each group of checks first
  // seeks the account it needs.
  ASSERT_TRUE(SeekAccount(&db, "4000"));
  // An accepted parent also fills in the record: 2100 is at level 2 in group 2, so the account
  // gets level 3 and group '2'.
  EXPECT_EQ(run("v_parent", "2100"), R(1, 0));
  EXPECT_EQ(f4long(GetFldGLACC(db)->level), 3);
  EXPECT_EQ(f4str(GetFldGLACC(db)->group)[0], '2');
  EXPECT_EQ(run("v_parent", ""), R(1, 0));
  EXPECT_EQ(f4long(GetFldGLACC(db)->level), 1);
  // The group follows the parent below the top.
  ASSERT_TRUE(SeekAccount(&db, "1111"));
  // 1111 lies in group 1. '6' is refused without a box, '2' is refused as not the parent's group,
  // and '1' passes.
  EXPECT_EQ(run("v_group", "6"), R(0, 0));
  EXPECT_EQ(run("v_group", "2"), R(0, kMsgGroupNotParents));
  EXPECT_EQ(run("v_group", "1"), R(1, 0));
  // The type of an account in use stays.
  form.mode = 2;
  appendRecord(data() + "/GLJNLIT.DBF", {{"ACCNUM", "1111"}, {"VOUCHER", "JV1"}, {"AMOUNT", "10"}});
  ASSERT_TRUE(SeekAccount(&db, "1111"));
  // 1111 now has a journal line, so it cannot become a summary account. 1112 has none, so the same
  // change is accepted further down.
  EXPECT_EQ(run("v_acctyp", "1"), R(0, kMsgPostingAccountInUse));
  EXPECT_EQ(run("v_acctyp", "2"), R(0, 0));
  ASSERT_TRUE(SeekAccount(&db, "1112"));
  EXPECT_EQ(run("v_acctyp", "1"), R(1, 0));
  ASSERT_TRUE(SeekAccount(&db, "1110"));
  EXPECT_EQ(run("v_acctyp", "0"), R(0, kMsgSummaryHasChildren));
  // The level, when the field is left forward.
  EXPECT_EQ(run("v_level", "0"), R(0, kMsgBadLevel));
  EXPECT_EQ(run("v_level", "x"), R(0, kMsgBadLevel));
  form.key = 38;  // up: no check
  EXPECT_EQ(run("v_level", "0"), R(1, 0));
  form.key = 9;
  EXPECT_EQ(run("v_level", "1"), R(1, 0));
  // Level 1 is the top, so accepting it also empties the parent, which was 1100 for this record.
  EXPECT_EQ(Trim(f4str(GetFldGLACC(db)->parent)), "");
}

// A random run of adds, moves, undos and deletes over a chart of 300
// accounts: after each step the stored chart keeps the tree's rules.
TEST_F(GlaccTest, RandomRunKeepsTheTreeRules) {
  // A fixed seed gives the same run each time, so a failure can be repeated from its step number.
  std::mt19937 rng(30);
  std::vector<std::string> summaries = {"1000", "1100", "1110", "2000", "2100", "4000"};
  int next = 0;
  auto fresh = [&] { return "R" + std::to_string(++next); };
  while (written_.size() < 300) {
    const std::string& parent = summaries[rng() % summaries.size()];
    // A child of a level 9 account would be at level 10, so such a parent is passed over and
    // another one drawn.
    if (written_.at(parent).level >= 9) continue;
    const bool summary = rng() % 3 == 0;
    const std::string n = fresh();
    account(n, parent, summary);
    // Added only after the last use of parent, which refers into this vector: growing it may move
    // its elements.
    if (summary) summaries.push_back(n);
  }
  ASSERT_EQ(treeFaults(), "");
  struct Undo {
    std::string account, oldParent;
    MoveUndo attributes;
  };
  std::vector<Undo> undos;
  for (int step = 0; step < 150; ++step) {
    const auto c = chart();
    std::vector<std::string> names;
    for (const auto& [n, a] : c) names.push_back(n);
    const std::string& pick = names[rng() % names.size()];
    const std::string& target = names[rng() % names.size()];
    // Two of the four outcomes are moves, so about half the steps try one.
    switch (rng() % 4) {
      case 0: {  // add
        NewAccountPlace place;
        if (!PlaceNewAccount(&db, pick, &place)) break;
        written_ = c;  // the parents as the moves left them
        const std::string parent = Trim(place.parent);
        if (parent.empty())
          account(fresh(), "", rng() % 2 == 0, '3');
        else
          account(fresh(), parent, rng() % 2 == 0);
        break;
      }
      case 1:
      case 2: {  // move by the drop rules of the tree
        const StoredAccount& d = c.at(pick);
        std::string parent = Trim(DropParent(&db, target));
        bool inBranch = false;
        // Climbs from the receiving parent to the top. Meeting the picked account on the way means
        // the drop is inside its own branch, which would put the account under itself.
        for (std::string p = parent; !p.empty(); p = c.at(p).parent)
          if (p == pick) inBranch = true;
        if (inBranch || parent == d.parent || !MoveLevelAllowed(&db, target, pick)) break;
        Undo u{pick, d.parent, {}};
        // The parent is already resolved here, and the old group and type are kept with the move
        // for a later undo.
        ASSERT_EQ(MoveAccount(&db, parent, pick, {}, &u.attributes), 1);
        undos.push_back(u);
        break;
      }
      case 3: {  // undo the last move, or delete
        if (!undos.empty() && rng() % 2 == 0) {
          Undo u = undos.back();
          undos.pop_back();
          // Later steps may have deleted the moved account since, or deleted its old parent, or
          // put that parent too deep. The undo is dropped in each case.
          if (c.count(u.account) == 0) break;
          if (!u.oldParent.empty() && (c.count(u.oldParent) == 0 || !MoveLevelAllowed(&db, u.oldParent, u.account)))
            break;
          bool inBranch = false;
          // The old parent may itself have been moved below the account in the meantime, so the
          // climb is made again for the undo.
          for (std::string p = u.oldParent; !p.empty(); p = c.at(p).parent)
            if (p == u.account) inBranch = true;
          if (inBranch) break;
          // The saved group and type are handed back. An account returning to the top level has no
          // parent to take its group from.
          ASSERT_EQ(MoveAccount(&db, u.oldParent, u.account, {u.attributes.group, u.attributes.type}), 1);
        } else if (AccountDeleteRefusal(&db, pick) == 0) {
          ASSERT_EQ(DeleteAccount(&db, pick), 0);
        }
        break;
      }
    }
    // Checked after each step, including those that were skipped, so the first broken rule is
    // reported with the step that broke it.
    ASSERT_EQ(treeFaults(), "") << "step " << step;
  }
}

}  // namespace
}  // namespace qvtest
