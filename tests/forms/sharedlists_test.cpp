// The shared lists over the schema's tables with the shipped lookups: each
// opens its lookup on its table with its key width and prefix; the bank
// lists hide void and returned cheques and give BKTRN its filter back; the
// message and link lists replace a link only when the user agrees, and the
// message list tells the remark editor its note type; a code
// added from a list while another user added it first is refused.
#include "forms/sharedlists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/filter.h"
#include "forms/remarks.h"
#include "shared_fixture.h"
#include "support/processes.h"
#include "qvtable_arship.h"
#include "qvtable_bktrn.h"
#include "qvtable_isacc.h"
#include "qvtable_istab.h"
#include "qvtable_oeslm.h"

namespace {

using sharedtest::Call;
using sharedtest::SharedFixture;

class ListTest : public SharedFixture {
 protected:
  void SetUp() override {
    SharedFixture::SetUp();
    for (auto use : {&UseISACC, &UseOESLM, &UseARSHIP, &UseBKTRN}) ASSERT_NE(use(db), nullptr);
    // What the scripted list sees: the keys of the rows it would show.
    SetSelectListRunner([this](LookupDesc& lookup, FieldDesc*, std::string* text, int width) {
      sharedtest::ListRun run;
      run.title = lookup.title;
      run.prefix = lookup.keys->keys[0].prefix;
      run.width = width;
      runs.push_back(run);
      DATA4* table = *lookup.table;
      shown.clear();
      for (int rc = GoTopDbf(table); rc == 0 && !d4eof(table); rc = SkipDbf(table, 1))
        shown.push_back(TrimmedRight(f4str(d4fieldJ(table, 3))));
      if (pick.empty()) return 0;
      *text = pick;
      return 1;
    });
  }

  int Open(const char* callback, const char* args = "") {
    FieldDesc& desc = Field(callback, args);
    std::string text;
    return Call(ResolveCallback(nullptr, callback), form, desc, &text);
  }
  FieldDesc& Field(const char* callback, const char* args) {
    auto desc = std::make_unique<FieldDesc>();
    desc->name = "FIELD";
    desc->width = 10;
    desc->selectListText = std::string(callback) + "(" + args + ")";
    form.fields.push_back(std::move(desc));
    return *form.fields.back();
  }
  void AddBankRecord(const char* number, const char* status) {
    DATA4* t = db.BKTRN_data;
    d4blank(t);
    f4assign(d4field(t, "BKTRNTYP"), "QR");
    f4assign(d4field(t, "CHQNUM"), number);
    f4assign(d4field(t, "CHQSTAT"), status);
    ASSERT_EQ(d4append(t), 0);
  }

  std::vector<std::string> shown;
};

TEST_F(ListTest, TheSevenListsOpenTheirLookups) {
  struct Case {
    const char* callback;
    const char* args;
    const char* title;
    const char* prefix;
    int width;
  };
  const Case cases[] = {
      {"isaccsl", "F", "Account Sets", "F", 10},
      {"isaccsl", "S", "Stock Account Sets", "S", 10},
      {"isaccsl_st", "", "Stock Account Sets", "S", 10},
      {"oeslmsl", "", "Salesmen", "", 10},
      {"oeslmxsl", "", "Salesmen", "", 10},
      {"arshipsl", "", "Ship-to Addresses", "", 10},
      {"bktrnsl", "", "Bank Transactions", "", 12},
      {"bktrnslP", "", "Bank Transactions", "", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.callback) + "(" + c.args + ")");
    runs.clear();
    EXPECT_FALSE(IsUnavailableScreenCallback(ResolveCallback(nullptr, c.callback)));
    EXPECT_EQ(Open(c.callback, c.args), 0);  // cancelled
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, c.title);
    EXPECT_EQ(runs[0].prefix, c.prefix);
    EXPECT_EQ(runs[0].width, c.width);
    EXPECT_TRUE(boxes.boxes.empty());
  }
  // The account-set type is put in the key only for the run.
  FieldDesc& desc = *form.fields[0];
  EXPECT_EQ(desc.lookup->entries[0].keys->keys[0].prefix, "");
  pick = "X1";
  std::string text;
  EXPECT_EQ(Call(ResolveCallback(nullptr, "isaccsl"), form, desc, &text), 1);
  EXPECT_EQ(text, "X1");
}

int g_previous_calls = 0;
int PreviousFilter(void*) {
  ++g_previous_calls;
  return 30;
}

TEST_F(ListTest, BankListsHideVoidAndReturnedChequesAndGiveTheFilterBack) {
  AddBankRecord("A-OPEN", "00");
  AddBankRecord("B-VOID", "20");
  AddBankRecord("C-RETURN", "21");
  AddBankRecord("D-CLEARED", "10");
  DATA4* bank = db.BKTRN_data;
  TAG4* tag = d4tag(bank, "BKTRN6");
  d4tagSelect(bank, tag);
  for (const char* name : {"bktrnsl", "bktrnslP"}) {
    SCOPED_TRACE(name);
    int marker = 0;
    SetDbfFilter(bank, &PreviousFilter, &marker);
    EXPECT_EQ(Open(name), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"A-OPEN", "D-CLEARED"}));
    ASSERT_NE(bank->pFilter, nullptr);
    EXPECT_EQ(bank->pFilter->routine, &PreviousFilter);
    EXPECT_EQ(bank->pFilter->data, &marker);
    EXPECT_EQ(d4tagSelected(bank), tag);
    ClearDbfFilter(bank);
    EXPECT_EQ(Open(name), 0);
    EXPECT_EQ(bank->pFilter, nullptr);  // none before, none after
  }
}

TEST_F(ListTest, MessageListFillsTheFieldOnF6AndProtectsALink) {
  DATA4* t = db.ISTAB_data;
  d4blank(t);
  f4assign(d4field(t, "TABTYP"), "51");
  f4assign(d4field(t, "TYPCOD"), "RM  ");
  f4assign(d4field(t, "SHORTNAM"), "THANKS");
  f4assign(d4field(t, "TYPDES"), "Thank you for your order");
  ASSERT_EQ(d4append(t), 0);
  // What an Add from the open list would use: the remark editor's note type.
  std::vector<std::string> noteTypes;
  RemarkEditor().noteType = "XX  ";
  RemarkEditor().currentLine = 3;
  SetSelectListRunner([this, &noteTypes](LookupDesc& lookup, FieldDesc*, std::string* text, int) {
    runs.push_back({lookup.title, lookup.keys->keys[0].prefix, 0});
    noteTypes.push_back(RemarkEditor().noteType + "|" + std::to_string(RemarkEditor().currentLine));
    if (pick.empty()) return 0;
    d4seek(*lookup.table, (lookup.keys->keys[0].prefix + pick).c_str());
    *text = pick;
    return 1;
  });
  FieldDesc& desc = Field("", "");
  desc.validArgs = "RM";
  desc.width = 30;
  ScreenCallback vmsg = ResolveCallback(nullptr, "v_msg");
  std::string text = "typed";
  form.lastKey = 9;  // Tab: no list
  EXPECT_EQ(Call(vmsg, form, desc, &text), 1);
  EXPECT_TRUE(runs.empty());

  struct Case {
    const char* before;
    const char* pick;
    int answer;  // to the replace question, 0 none asked
    const char* after;
  };
  const Case cases[] = {
      {"typed", "THANKS", 0, "Thank you for your order"},
      {"typed", "", 0, "typed"},
      {"www.example.com", "THANKS", kButtonNo, "www.example.com"},
      {"www.example.com", "THANKS", kButtonYes, "Thank you for your order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " " + c.pick);
    runs.clear();
    boxes.boxes.clear();
    boxes.answer = c.answer;
    pick = c.pick;
    form.lastKey = kKeyF6;
    text = c.before;
    EXPECT_EQ(Call(vmsg, form, desc, &text), 0);  // the message is shown, not yet accepted
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].title, "Standard Messages");
    EXPECT_EQ(runs[0].prefix, "RM  ");
    EXPECT_EQ(TrimmedRight(text), c.after);
    EXPECT_EQ(text.size(), 30u);
    EXPECT_EQ(boxes.numbers(), c.answer != 0 ? std::vector<int>{4659} : std::vector<int>{});
    EXPECT_EQ(form.lastKey, 0);
  }
  EXPECT_EQ(noteTypes, std::vector<std::string>(std::size(cases), "RM  |0"));
  // Not blank first: v_msg_nb refuses a blank field before any list opens.
  runs.clear();
  boxes.boxes.clear();
  boxes.answer = 0;
  form.lastKey = kKeyF6;
  text = "";
  EXPECT_EQ(Call(ResolveCallback(nullptr, "v_msg_nb"), form, desc, &text), 0);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(boxes.numbers(), std::vector<int>{2642});
}

TEST_F(ListTest, LinkListStoresAChosenPathThatFits) {
  std::string chosen;
  std::string asked;
  SetLinkFileChooser([&](const std::string& initial, std::string* out) {
    asked = initial;
    if (chosen.empty()) return false;
    *out = chosen;
    return true;
  });
  FieldDesc& desc = Field("", "");
  desc.width = 12;
  ScreenCallback vlnk = ResolveCallback(nullptr, "v_lnk");
  struct Case {
    const char* before;
    const char* chosen;
    const char* asked;
    const char* after;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {"", "/tmp/a.pdf", "./dat/*.*", "/tmp/a.pdf", {}},
      {"", "/tmp/abcd.pdf", "./dat/*.*", "", {104}},        // one over the width
      {"", "/tmp/abc.pdf", "./dat/*.*", "/tmp/abc.pdf", {}},  // exactly the width
      {"/gone/x.pdf", "/tmp/a.pdf", "/gone/x.pdf", "/tmp/a.pdf", {}},  // no file: no question
      {"/tmp/a.pdf", "", "/tmp/a.pdf", "/tmp/a.pdf", {}},  // cancelled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.chosen);
    boxes.boxes.clear();
    chosen = c.chosen;
    form.lastKey = kKeyF7;
    std::string text = c.before;
    d4blank(db.ISFLD_data);
    EXPECT_EQ(Call(vlnk, form, desc, &text), 0);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(text, c.after);
    EXPECT_EQ(boxes.numbers(), c.messages);
    // A choice or a cancel clears the key: a second check right afterwards accepts.
    if (c.messages.empty()) { EXPECT_EQ(Call(vlnk, form, desc, &text), 1); }
  }
  SetLinkFileChooser(nullptr);
}

TEST_F(SharedFixture, ACodeAnotherUserAddedFirstIsRefused) {
  // A second user with an engine of its own on the same tables.
  CQVData other{};
  ASSERT_EQ(InitFormDatabase(other, nullptr), 0);
  ASSERT_NE(UseISTAB(other), nullptr);
  // Both fill the same new code from their lists; the other one stores first.
  for (CQVData* d : {&db, &other}) {
    d4blank(d->ISTAB_data);
    f4assign(d4field(d->ISTAB_data, "TABTYP"), "21");
    f4assign(d4field(d->ISTAB_data, "TYPCOD"), "BOX");
    f4assign(d4field(d->ISTAB_data, "TYPDES2"), d == &db ? "mine" : "theirs");
    SetCodeKindWidth(d->ISTAB_data, 4);
  }
  EXPECT_EQ(AppendCodeEntry(&other), 0);
  EXPECT_EQ(AppendCodeEntry(&db), -1);
  EXPECT_EQ(boxes.numbers(), std::vector<int>{1029});
  EXPECT_EQ(d4recCount(db.ISTAB_data), 1);
  EXPECT_EQ(GetCodeTextIn(&db, "21", "BOX", 0, 'E', true), "theirs");
  EXPECT_EQ(TrimmedRight(f4str(d4field(db.ISTAB_data, "CODEKIND"))), "");  // the work byte is never stored
  // Unlocked: the other user can add the next code.
  d4blank(other.ISTAB_data);
  f4assign(d4field(other.ISTAB_data, "TABTYP"), "21");
  f4assign(d4field(other.ISTAB_data, "TYPCOD"), "CASE");
  EXPECT_EQ(AppendCodeEntry(&other), 0);
  CloseFormDatabase(other);
}

TEST_F(SharedFixture, TwoProcessesAddingOneCodeFromTheirListsStoreItOnce) {
  for (const char* code : {"BOX", "CASE", "PACK"}) {
    SCOPED_TRACE(code);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Each child is another user with an engine of its own: 10 stored, 11
    // refused with LIB 1029, anything else a failure.
    std::vector<pid_t> children = qvtest::ForkWaiting(go, 2, [&](int) {
      CQVData mine{};
      if (InitFormDatabase(mine, nullptr) != 0 || UseISTAB(mine) == nullptr) return 12;
      d4blank(mine.ISTAB_data);
      f4assign(d4field(mine.ISTAB_data, "TABTYP"), "21");
      f4assign(d4field(mine.ISTAB_data, "TYPCOD"), code);
      boxes.boxes.clear();
      const int rc = AppendCodeEntry(&mine);
      CloseFormDatabase(mine);
      if (rc == 0 && boxes.boxes.empty()) return 10;
      if (rc == -1 && boxes.numbers() == std::vector<int>{1029}) return 11;
      return 13;
    });
    close(go[0]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);
    std::vector<int> codes;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      codes.push_back(WEXITSTATUS(status));
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{10, 11}));
  }
  // Three codes, each stored once.
  EXPECT_EQ(d4recCount(db.ISTAB_data), 3);
}

}  // namespace
