/*
 * Builds and takes down the surroundings in which a receivables window runs: texts in a temporary
 * language directory, scripted presenters, and the global qv opened afresh for each test. Test
 * data is appended and read back through the installed files, not through qv's open tables.
 */
#include "receivables/window_fixture.h"

namespace qvtest {

void ArWindowTest::SetUp() {
  qvtest::app();
  InstallBuiltInResources();
  ASSERT_TRUE(install.ok());
  boxes.answers[kAskDelete] = kButtonOk;
  SetMessagePresenter(&boxes);
  SetLockWaitPresenter(&noWait);
  SetLanguageDir(lang.path().c_str());
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/resources/lang/ENG"))
    std::filesystem::copy_file(entry.path(), lang.file(entry.path().filename().string()));
  RegisterTableGrid();
  InstallScreenCallbackFamilies({kSharedValidatorCallbacks, kSharedEntryCallbacks});
  // qv outlives a single test, so it is zeroed before InitDatabase sets up its engine again.
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  qvtest::LogInSupervisor();
}

void ArWindowTest::TearDown() {
  // The presenters and the language path belong to this fixture, so the program must let go of
  // them before they are destroyed.
  SetMessagePresenter(nullptr);
  SetLockWaitPresenter(nullptr);
  SetLanguageDir(nullptr);
  CloseAllTables(&qv);
  code4initUndo(&qv.cb4);
  ResetUserProfile();
}

void ArWindowTest::UseThaiTexts() {
  const std::string thai = std::string(QV_SOURCE_DIR) + "/resources/lang/THAI";
  for (const auto& entry : std::filesystem::directory_iterator(thai)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Files other than .TBL are converted from UTF-8; a .TBL file is copied byte for byte.
    if (entry.path().extension() != ".TBL")
      text = ToCp874(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    std::ofstream(lang.file(entry.path().filename().string()), std::ios::binary | std::ios::trunc) << text;
  }
}

void ArWindowTest::append(const char* table, const std::vector<std::pair<const char*, std::string>>& values) {
  std::vector<std::pair<std::string, std::string>> named(values.begin(), values.end());
  install.append(table, named);
}

std::string ArWindowTest::stored(const char* table, const char* keyField, const std::string& key, const char* field) {
  std::string out = "<none>";
  ForEachStoredRecord(install.data() + "/" + table, [&](DATA4* d) {
    // Deleted records are passed over, and of several matches the last one wins.
    if (!d4deleted(d) && TrimmedRight(f4str(d4field(d, keyField))) == key) out = Trimmed(f4str(d4field(d, field)));
  });
  return out;
}

void ArWindowTest::Settle() {
  // Handling one event can post another, hence several passes.
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

}  // namespace qvtest
