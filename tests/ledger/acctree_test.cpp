// The account tree's rules without a window: selection with Shift and Ctrl,
// the pending collapse, drop targets, auto-scroll speed and the picker's
// place beside its field.
#include "ledger/acctree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A fully expanded little chart, rows top down:
//   S1            summary
//     P11         posting
//     P12
//     S13         summary
//       P131
//     P14
//   S2
//     P21
//   P3            posting at the top
struct Node {
  std::string name;
  std::string parent;
  bool posting;
};

class Chart : public AccTreeShape {
 public:
  Chart() {
    nodes_ = {{"S1", "", false},    {"P11", "S1", true}, {"P12", "S1", true}, {"S13", "S1", false},
              {"P131", "S13", true}, {"P14", "S1", true}, {"S2", "", false},  {"P21", "S2", true},
              {"P3", "", true}};
  }
  AccTreeItem operator()(const std::string& name) const {
    for (const Node& n : nodes_)
      if (n.name == name) return &n;
    return nullptr;
  }
  static std::string Name(AccTreeItem item) { return item ? static_cast<const Node*>(item)->name : "-"; }

  AccTreeItem Parent(AccTreeItem item) const override {
    const std::string& p = static_cast<const Node*>(item)->parent;
    return p.empty() ? nullptr : (*this)(p);
  }
  bool IsPosting(AccTreeItem item) const override { return static_cast<const Node*>(item)->posting; }
  int Row(AccTreeItem item) const override { return static_cast<int>(static_cast<const Node*>(item) - nodes_.data()); }
  AccTreeItem NextVisible(AccTreeItem item) const override {
    size_t row = static_cast<size_t>(Row(item)) + 1;
    return row < nodes_.size() ? &nodes_[row] : nullptr;
  }

 private:
  std::vector<Node> nodes_;
};

std::string Names(const AccTreeSelection& sel) {
  std::string out = Chart::Name(sel.caret) + ":";
  for (AccTreeItem i : sel.selected) out += " " + Chart::Name(i);
  return out;
}

AccTreeSelection Selected(const Chart& c, const std::string& caret, std::vector<std::string> items) {
  AccTreeSelection sel;
  sel.caret = c(caret);
  for (const auto& i : items) sel.selected.push_back(c(i));
  return sel;
}

struct ClickCase {
  const char* caret;
  std::vector<std::string> selected;
  const char* clicked;
  const char* expected;  // "caret: selection..."
};

TEST(AccTreeSelectionTest, ShiftSelectsThePostingAccountsUpToTheLastOneBetween) {
  const Chart c;
  const std::vector<ClickCase> cases = {
      {"P11", {"P11"}, "P14", "P14: P11 P12 P131 P14"},  // summary accounts between are left out
      {"P14", {"P14"}, "P11", "P14: P11 P12 P131 P14"},  // the order of caret and click does not matter
      {"P12", {"P12"}, "S13", "P12: P12"},                // ends at the last posting account, not the click
      {"S2", {"S2"}, "S2", "S2: S2"},                     // no posting account: the upper item alone
      {"S1", {"S1"}, "P11", "P11: P11"},
      {"P131", {"P131"}, "P3", "P3: P131 P14 P21 P3"},    // across parents
  };
  for (const ClickCase& k : cases) {
    AccTreeSelection sel = Selected(c, k.caret, k.selected);
    ShiftClick(c, sel, c(k.clicked));
    EXPECT_EQ(Names(sel), k.expected) << k.caret << " shift " << k.clicked;
  }
}

TEST(AccTreeSelectionTest, CtrlAddsAndRemovesPostingAccountsOnly) {
  const Chart c;
  const std::vector<ClickCase> cases = {
      // Several selected.
      {"P11", {"P11", "P12"}, "S13", "P11: P11 P12"},              // a summary account is ignored
      {"P11", {"P11", "P12"}, "P14", "P11: P11 P12 P14"},          // a posting account joins
      {"P11", {"P11", "P12", "P14"}, "P12", "P11: P11 P14"},       // a selected one leaves
      {"P11", {"P11", "P12", "P14"}, "P11", "P12: P12 P14"},       // the caret leaves: the first becomes caret
      {"P12", {"P11", "P12"}, "P12", "P11: P11"},                  // one left: it becomes the caret
      // One selected.
      {"P11", {"P11"}, "P11", "P11: P11"},                         // the caret again: nothing
      {"S13", {"S13"}, "P14", "P14: P14"},                         // a summary selection is replaced
      {"S13", {"S13"}, "S2", "S2: S2"},
      {"P11", {"P11"}, "P21", "P11: P11 P21"},                     // posting joins posting
      {"P11", {"P11"}, "S2", "P11: P11"},                          // summary ignored beside posting
  };
  for (const ClickCase& k : cases) {
    AccTreeSelection sel = Selected(c, k.caret, k.selected);
    CtrlClick(c, sel, c(k.clicked));
    EXPECT_EQ(Names(sel), k.expected) << k.caret << " ctrl " << k.clicked;
  }
}

TEST(AccTreeSelectionTest, AClickOnOneOfSeveralWaitsForTheButtonUp) {
  const Chart c;
  AccTreeSelection sel = Selected(c, "P11", {"P11", "P12", "P14"});
  PlainClick(sel, c("P12"));
  EXPECT_TRUE(sel.pendingCollapse);
  EXPECT_EQ(Names(sel), "P11: P11 P12 P14");  // a drag would take all three
  ButtonUpWithoutDrag(sel, c("P12"), true);    // a key held: still waiting
  EXPECT_EQ(Names(sel), "P11: P11 P12 P14");
  ButtonUpWithoutDrag(sel, c("P12"), false);
  EXPECT_FALSE(sel.pendingCollapse);
  EXPECT_EQ(Names(sel), "P12: P12");

  PlainClick(sel, c("S2"));  // an unselected item becomes the only one at once
  EXPECT_EQ(Names(sel), "S2: S2");
  EXPECT_FALSE(sel.pendingCollapse);
}

TEST(AccTreeSelectionTest, ExpandButtonOfAnAncestorKeepsSeveralSelected) {
  const Chart c;
  AccTreeSelection sel = Selected(c, "P11", {"P11", "P131"});
  EXPECT_FALSE(ExpandButtonClick(c, sel, c("S13")));
  EXPECT_FALSE(ExpandButtonClick(c, sel, c("S1")));
  EXPECT_EQ(Names(sel), "P11: P11 P131");
  EXPECT_TRUE(ExpandButtonClick(c, sel, c("S2")));
  EXPECT_EQ(Names(sel), "S2: S2");
}

TEST(AccTreeSelectionTest, OnlyItemsOfOneParentMayBeDraggedTogether) {
  const Chart c;
  EXPECT_TRUE(SelectionSharesParent(c, Selected(c, "P11", {"P11", "P12", "P14"})));
  EXPECT_FALSE(SelectionSharesParent(c, Selected(c, "P11", {"P11", "P131"})));
  EXPECT_TRUE(SelectionSharesParent(c, Selected(c, "S1", {"S1", "P3"})));
  EXPECT_FALSE(SelectionSharesParent(c, AccTreeSelection{}));
}

TEST(AccTreeDropTest, DropRules) {
  const Chart c;
  struct Case {
    const char* target;  // null: below the items
    const char* dragged;
    bool allowed;
  } cases[] = {
      {nullptr, "P11", true},   // to the top level
      {"P11", "P11", false},    // onto itself
      {"S1", "P11", false},     // onto its own parent
      {"P12", "P11", false},    // a posting sibling: nothing would change
      {"P131", "P11", true},    // a posting account elsewhere: under its parent
      {"S13", "P11", true},
      {"S2", "P11", true},
      {"P3", "P21", true},      // a top-level posting account: to the top level
      {"P12", "S13", false},    // summary onto a posting sibling
      {"P21", "S13", true},
      {"P131", "S13", false},   // into its own branch
      {"S13", "S13", false},
      {"S1", "S13", false},     // its parent
      {"S2", "S13", true},
      {"S2", "S1", true},
      {"P131", "S1", false},    // deep inside its own branch
  };
  for (const Case& k : cases)
    EXPECT_EQ(AccountDropAllowed(c, k.target ? c(k.target) : nullptr, c(k.dragged)), k.allowed)
        << (k.target ? k.target : "below") << " <- " << k.dragged;
}

TEST(AccTreeScrollTest, IntervalShrinksWithTheDistanceFromTheEdge) {
  // The tree spans 100..400 on the screen.
  struct Case {
    int y;
    int direction;
    int interval;
  } cases[] = {
      {105, -1, 6},  // 5 pixels inside the top edge: every 6 ticks (450 ms)
      {50, -1, 3},   // 50 pixels above it: every 3 ticks
      {10, -1, 1},   // 90 pixels beyond: every tick
      {-200, -1, 1}, // and further on, still every tick
      {110, 0, 0},   // inside the tree: no scroll
      {390, 0, 0},
      {395, 1, 6},   // 5 pixels inside the bottom edge
      {450, 1, 3},
      {490, 1, 1},
  };
  for (const Case& k : cases) {
    const AutoScrollStep s = AutoScrollFor(k.y, 100, 400);
    EXPECT_EQ(s.direction, k.direction) << k.y;
    EXPECT_EQ(s.interval, k.interval) << k.y;
  }
  EXPECT_EQ(kAutoScrollMs * AutoScrollFor(105, 100, 400).interval, 450);
}

TEST(AccPickerPlacementTest, BelowAboveOrBesideTheField) {
  // A 200 x 300 dialog on a 1024 x 768 screen (788 with the caption).
  struct Case {
    const char* what;
    PickerRect field;
    PickerPoint expected;
  } cases[] = {
      {"room below", {100, 100, 250, 120}, {100, 120}},
      {"near the bottom: above", {100, 600, 250, 620}, {100, 300}},
      {"near the right edge: below and left of it", {900, 100, 1000, 120}, {700, 120}},
      {"bottom right: above and left, moved down by the field", {900, 600, 1000, 620}, {700, 320}},
      {"tall field low on a short screen: beside it", {300, 200, 400, 500}, {100, 200}},
      {"overlapping near the left edge: to its right", {50, 200, 150, 500}, {150, 200}},
  };
  for (const Case& k : cases) {
    const PickerPoint p = PlaceAccountPicker(200, 300, k.field, 1024, 788, 1024, 768);
    EXPECT_EQ(p.x, k.expected.x) << k.what;
    EXPECT_EQ(p.y, k.expected.y) << k.what;
  }
  // A dialog too big for either side is centred on the screen.
  const PickerPoint centred = PlaceAccountPicker(600, 500, {500, 300, 600, 320}, 1024, 788, 1024, 768);
  EXPECT_EQ(centred.x, 212);
  EXPECT_EQ(centred.y, 134);
  // A place left of the screen is moved in.
  const PickerPoint p = PlaceAccountPicker(200, 300, {-500, 100, -400, 120}, 1024, 788, 1024, 768);
  EXPECT_EQ(p.x, 2);
}

}  // namespace
