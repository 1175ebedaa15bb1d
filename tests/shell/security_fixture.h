// An installation with its security tables open in the global database
// object, users and rights records added by helpers, the login dialog and
// the message boxes scripted.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/cp874literal.h"
#include "base/messages.h"
#include "data/company.h"
#include "qvtable_scacclv.h"
#include "qvtable_scuser.h"
#include "shell/modules.h"
#include "shell/rights.h"
#include "support/installation.h"

namespace qvtest {

// Types the queued entries into the dialog, one per OK, until it closes.
class ScriptedLoginPrompt : public LoginPrompt {
 public:
  bool run(LoginDialogLogic& logic) override {
    requests.push_back(logic.request());
    if (logic.request().mode == LoginMode::kLevelPassed) return logic.submit({}).action == LoginStep::kClose;
    while (!entries.empty()) {
      LoginEntry entry = entries.front();
      entries.pop_front();
      LoginStep step = logic.submit(entry);
      steps.push_back(step);
      if (step.action == LoginStep::kClose) return true;
      if (step.action == LoginStep::kCancel) return false;
    }
    return false;  // the user pressed Cancel
  }
  void type(const std::string& id, const std::string& password, const std::string& fresh = "",
            const std::string& repeated = "") {
    entries.push_back({id, password, fresh, repeated});
  }

  std::deque<LoginEntry> entries;
  std::vector<LoginRequest> requests;
  std::vector<LoginStep> steps;
};

// Remembers the numbers of the numbered boxes shown and answers OK. (The
// installation has no message files: their "cannot open" boxes are plain.)
class RecordingPresenter : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override {
    if (request.number != 0) numbers.push_back(request.number);
    return kButtonOk;
  }
  void setStatusText(const std::string&) override {}
  void beep() override {}
  std::vector<int> numbers;
};

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install.ok());
    std::memset(static_cast<void*>(&qv), 0, sizeof qv);
    ASSERT_EQ(InitDatabase(&qv.cb4), 0);
    ResetUserProfile();
    SetCurrentCompanyCode("DAT");
    SetMessagePresenter(&boxes);
    SetLoginPrompt(&prompt);
  }
  void TearDown() override {
    SetLoginPrompt(nullptr);
    SetMessagePresenter(nullptr);
    ResetUserProfile();
    SetCurrentCompanyCode("");
    SetCurrentCommand(0);
    SetMenuDocType(nullptr);
    code4initUndo(&qv.cb4);
  }

  struct User {
    std::string id;
    std::string password = "pass1";
    int level = 2;
    std::string group = "";
    char secure = '1';
    char status = ' ';
    char language = 'T';
    bool passwordDate = true;  // blank: set by an administrator
  };

  void addUser(const User& u) {
    DATA4* d = UseSCUSER(qv);
    ASSERT_NE(d, nullptr);
    SCUSER_FLD* f = GetFldSCUSER(qv);
    d4blank(d);
    f4assign(f->rectyp, "U");
    f4assign(f->reccod, u.id.c_str());
    f4assign(f->connectgrp, u.group.c_str());
    f4assignChar(f->secure, u.secure);
    f4assignChar(f->status, u.status);
    f4assignChar(f->language, u.language);
    f4assignChar(f->authlev, '0' + u.level);
    if (u.passwordDate) f4assign(f->pwddat, "20260105");
    ASSERT_EQ(CodePassword(kPasswordStore, u.password.c_str(), f->passwd), 1);
    ASSERT_EQ(d4append(d), 0);
  }

  // letters: access, add, edit, delete, print, cancel, approve.
  void addRights(const char* company, const char* module, const char* id, const char* sub, const char* letters) {
    DATA4* d = UseSCACCLV(qv);
    ASSERT_NE(d, nullptr);
    SCACCLV_FLD* f = GetFldSCACCLV(qv);
    d4blank(d);
    f4assign(f->compcod, company);
    f4assign(f->filename, module);
    f4assign(f->accessid, id);
    f4assign(f->submod, sub);
    FIELD4* rights[] = {f->rgtaccess, f->rgtadd,   f->rgtedit,  f->rgtdelete,
                        f->rgtprint,  f->rgtcancel, f->rgtapprove};
    for (int i = 0; i < 7 && letters[i] != 0; ++i) f4assignChar(rights[i], letters[i]);
    ASSERT_EQ(d4append(d), 0);
  }

  // The profile of a user as the login leaves it.
  void loginAs(const char* id, const char* password) {
    ASSERT_EQ(CheckLogin(id, password), LoginResult::kAccepted);
    ASSERT_EQ(LoadUserProfile(nullptr), 1);
    SetAuthorizingUser(CurrentUser().userId);
  }

  static std::vector<int> bytes(const char* rights) { return std::vector<int>(rights, rights + kRightsSize); }

  Installation install;
  RecordingPresenter boxes;
  ScriptedLoginPrompt prompt;
};

}  // namespace qvtest
