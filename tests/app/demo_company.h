// The demonstration company made by its generator in an installation, the
// program's engine and the test's language folder opened again afterwards
// (the generator closes the company it opened).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "base/textutil.h"
#include "data/qvdata.h"
#include "support/installation.h"
#include "tools/qvdemo/demo.h"

namespace qvtest {

inline void GenerateDemoCompanyInto(const Installation& install, const std::string& languageFolder) {
  // Its saves take their texts from the installed language folders.
  for (const char* language : {"THAI", "ENG"})
    std::filesystem::copy(std::string(QV_SOURCE_DIR) + "/resources/lang/" + language,
                          install.program() + "/" + language, std::filesystem::copy_options::recursive);
  std::ostringstream log;
  ASSERT_EQ(qvdemo::GenerateDemoCompany(install.program(), install.data(), log).outcome,
            qvdemo::DemoOutcome::kGenerated)
      << log.str();
  std::memset(static_cast<void*>(&qv), 0, sizeof qv);
  ASSERT_EQ(InitDatabase(&qv.cb4), 0);
  SetLanguageDir(languageFolder.c_str());
}

}  // namespace qvtest
