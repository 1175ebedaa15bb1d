// The doors to the template editor, on a stand-in editor: a file already
// open comes forward (whatever its case or separators), another one opens
// in the editor; closing by path stops at the first refused save.
#include "forms/templatedoors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TemplateDoorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TemplateEditorHooks hooks;
    hooks.openDocuments = [this] {
      std::vector<OpenDocumentWindow> open;
      for (size_t i = 0; i < paths.size(); ++i) {
        // Closed entries are skipped, not erased, so the index captured by each callback keeps
        // pointing at the same path.
        if (closed[i]) continue;
        open.push_back({paths[i], [this, i] { events.push_back("activate " + std::to_string(i)); },
                        [this, i] {
                          events.push_back("save " + std::to_string(i));
                          if (refuse[i]) return false;
                          closed[i] = true;
                          return true;
                        }});
      }
      return open;
    };
    hooks.open = [this](const std::string& path, void* report, void*, int command) {
      events.push_back("open " + path + " " + std::to_string(command));
      // Failure is triggered by "BAD" in the path or by a null report.
      return path.find("BAD") == std::string::npos && report != nullptr;
    };
    SetTemplateEditorHooks(hooks);
  }
  // The installed hooks capture this fixture, so they must be replaced before it is destroyed.
  void TearDown() override { SetTemplateEditorHooks({}); }

  std::vector<std::string> paths = {"/dat/DOCF.RR1", "/dat/DOCF.RF1", "/tmp/preview.txt"};
  std::vector<bool> closed = {false, false, false};
  std::vector<bool> refuse = {false, true, false};
  std::vector<std::string> events;
  // Only its address matters, as a non-null report pointer.
  int report = 0;
};

TEST_F(TemplateDoorsTest, AnOpenFileComesForwardElseTheEditorOpensIt) {
  // Differs from paths[0] in case and slashes, yet must match it without an "open" event.
  EXPECT_EQ(EditReportTemplate(&report, "\\dat\\docf.rr1", nullptr, 9), 1);
  EXPECT_EQ(events, std::vector<std::string>{"activate 0"});
  events.clear();
  EXPECT_EQ(EditReportTemplate(&report, "/dat/DOCF.RR2", nullptr, 9), 1);
  EXPECT_EQ(events, std::vector<std::string>{"open /dat/DOCF.RR2 9"});
  EXPECT_EQ(EditReportTemplate(&report, "/dat/BAD.RR2", nullptr, 9), 0);
}

TEST_F(TemplateDoorsTest, ClosingByPathStopsAtARefusedSave) {
  // A fragment is enough: "docf.rr" matches DOCF.RR1 but not DOCF.RF1.
  EXPECT_EQ(CloseDocumentsByPath("docf.rr"), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"activate 0", "save 0"}));
  EXPECT_TRUE(closed[0]);
  events.clear();
  // Document 0 is already closed, so the first match is document 1, whose refusal gives 0.
  EXPECT_EQ(CloseDocumentsByPath("/dat/"), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"activate 1", "save 1"}));
  EXPECT_FALSE(closed[2]);
  EXPECT_EQ(CloseDocumentsByPath("preview"), 1);
  EXPECT_TRUE(closed[2]);
}

}  // namespace
