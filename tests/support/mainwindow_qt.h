// The program's main window for a test, as a user at 1024 x 768 sees it:
// menus loaded, shown and active.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <memory>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <gtest/gtest.h>

#include "shell/mainframe_qt.h"
#include "shell/resources_qt.h"

namespace qvtest {

std::unique_ptr<CMainFrame> ShowMainWindow();

// Opens a window the way the user does, through its menu command (showing
// the main window first if need be), and maximizes it; the window, or null
// (with a test failure) when the command is missing or opens something else.
template <class Frame>
Frame* OpenFromMenu(std::unique_ptr<CMainFrame>& main, unsigned command) {
  const auto settle = [] {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  };
  if (main == nullptr) main = ShowMainWindow();
  QAction* entry = FindMenuCommand(main->menuBar(), static_cast<int>(command));
  EXPECT_NE(entry, nullptr) << command;
  if (entry == nullptr) return nullptr;
  entry->trigger();
  settle();
  auto* frame = dynamic_cast<Frame*>(main->mdiClient()->activeSubWindow());
  EXPECT_NE(frame, nullptr) << command;
  if (frame == nullptr) return nullptr;
  frame->showMaximized();
  settle();
  return frame;
}

}  // namespace qvtest
