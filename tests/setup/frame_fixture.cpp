/*
 * Builds and removes the surroundings the set-up screen tests share. SetUp puts the presenters and
 * a private copy of the language files in place before it opens the database in qv and logs in;
 * TearDown detaches them and closes the tables before the engine.
 */
#include "setup/frame_fixture.h"

namespace qvtest {

void SetupScreenTest::SetUp() {
  qvtest::app();
  InstallBuiltInResources();
  ASSERT_TRUE(install.ok());
  boxes.answers[kAskDelete] = kButtonOk;
  SetMessagePresenter(&boxes);
  SetLockWaitPresenter(&noWait);
  SetLanguageDir(lang.path().c_str());
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG")) {
    std::filesystem::copy_file(entry.path(), lang.file(entry.path().filename().string()));
    // Texts the program reads by their Thai codes are code page 874 in an
    // installation, as the installer writes them.
    if (entry.path().extension() == ".TXT") WriteAsCp874(lang.file(entry.path().filename().string()));
  }
  RegisterTableGrid();
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
  // Clears what an earlier test left in the global before the engine starts in it.
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  qvtest::LogInSupervisor();
}

void SetupScreenTest::TearDown() {
  // The presenters are members of the fixture, so the program must let go of them before they are
  // destroyed.
  SetMessagePresenter(nullptr);
  SetLockWaitPresenter(nullptr);
  SetLanguageDir(nullptr);
  CloseAllTables(&qv);
  code4initUndo(&qv.cb4);
  ResetUserProfile();
}

void SetupScreenTest::append(const char* table, const std::vector<std::pair<const char*, std::string>>& values) {
  std::vector<std::pair<std::string, std::string>> named(values.begin(), values.end());
  install.append(table, named);
}

void SetupScreenTest::Settle() {
  // Handling one event can post another, hence several passes.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

CGridCtrl* SetupScreenTest::firstGrid(CDataForm* form) {
  FormGrid* g = form != nullptr ? form->Grid(0) : nullptr;
  return g != nullptr ? g->Ctrl() : nullptr;
}

void WriteAsCp874(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream utf8;
  utf8 << in.rdbuf();
  // The same path is truncated below, so the text must be read in full first.
  in.close();
  const std::string text = utf8.str();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << ToCp874(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

}  // namespace qvtest
