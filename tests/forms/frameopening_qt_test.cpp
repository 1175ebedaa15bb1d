// How a module window comes up in the main window's area: the list modules
// fill it on a small screen or over a maximised window, the one-record
// settings are centred on a small screen, the others stay where placed.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMdiSubWindow>

#include "forms/dataform_qt.h"
#include "shell/mainframe_qt.h"
#include "support/qt_app.h"

namespace {

using Opening = CDataFrame::Opening;

void Settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// A window opened as the launcher opens one: into the area, shown, active.
template <class Window>
Window* openIn(CMdiClient& area, Window* w) {
  w->setWidget(new QLabel(QStringLiteral("form")));
  w->resize(300, 200);
  area.addSubWindow(w);
  w->show();
  area.setActiveSubWindow(w);
  Settle();
  return w;
}

CDataFrame* frame(Opening opening) {
  auto* f = new CDataFrame;
  f->SetOpening(opening);
  return f;
}

TEST(FrameOpeningTest, MaximisedCentredOrAsPlaced) {
  qvtest::app();
  enum Other { kNone, kNormal, kMaximised };
  struct Case {
    const char* name;
    Opening opening;
    bool small;
    Other other;
    bool maximised;
    bool centred;
  } cases[] = {
      {"list, alone", Opening::kMaximiseWhenDue, false, kNone, false, false},
      {"list, beside a normal window", Opening::kMaximiseWhenDue, false, kNormal, false, false},
      {"list, over a maximised window", Opening::kMaximiseWhenDue, false, kMaximised, true, false},
      {"list, small screen", Opening::kMaximiseWhenDue, true, kNone, true, false},
      {"list, small screen beside a normal window", Opening::kMaximiseWhenDue, true, kNormal, true, false},
      {"settings, small screen", Opening::kCentreOnSmallScreen, true, kNone, false, true},
      {"settings, large screen", Opening::kCentreOnSmallScreen, false, kNone, false, false},
      {"as placed, small screen", Opening::kAsPlaced, true, kNone, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMdiClient area;
    area.resize(1000, 700);
    area.SetSmallScreen(c.small);
    area.show();
    Settle();
    if (c.other != kNone) {
      QMdiSubWindow* other = openIn(area, new QMdiSubWindow);
      if (c.other == kMaximised) other->showMaximized();
      Settle();
    }
    EXPECT_EQ(OpensMaximised(&area, nullptr), c.small || c.other == kMaximised);
    CDataFrame* f = openIn(area, frame(c.opening));
    EXPECT_EQ(f->isMaximized(), c.maximised);
    const QSize room = area.viewport()->size();
    const QPoint centre((room.width() - f->width()) / 2, (room.height() - f->height()) / 2);
    if (!c.maximised) {
      EXPECT_EQ(f->pos() == centre, c.centred) << f->pos().x() << "," << f->pos().y();
    }
    // Only the first showing decides: restored, the window stays restored
    // when shown again.
    if (c.maximised) {
      f->showNormal();
      f->hide();
      f->show();
      Settle();
      EXPECT_FALSE(f->isMaximized());
    }
  }
}

// Areas other than the main window's know no small screen.
TEST(FrameOpeningTest, OnlyTheMainAreaCarriesTheSmallScreenFlag) {
  qvtest::app();
  QMdiArea plain;
  EXPECT_FALSE(IsSmallScreenArea(&plain));
  EXPECT_FALSE(IsSmallScreenArea(nullptr));
  CMdiClient client;
  client.SetSmallScreen(true);
  EXPECT_TRUE(IsSmallScreenArea(&client));
}

}  // namespace
