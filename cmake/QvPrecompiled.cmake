# Precompiled headers: the standard, Qt and GoogleTest headers that nearly
# every source parses again (several seconds each) are compiled once per
# kind of target and reused by the other targets of the same kind, which
# share its compile options.
#
#   qv_precompile(<target> PLAIN|WIDGETS|TESTS|UI_TESTS)
#
# The first target of a kind compiles the header; the later ones reuse it.
# Configure with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to check that each
# source still includes what it uses.
set(QV_PCH_PLAIN <algorithm> <cstdio> <cstdlib> <cstring> <functional> <map> <memory>
    <string> <vector>)
set(QV_PCH_WIDGETS ${QV_PCH_PLAIN} <QApplication> <QComboBox> <QDialog> <QKeyEvent>
    <QLabel> <QLineEdit> <QMdiArea> <QPainter> <QPointer> <QPushButton> <QTimer>
    <QVBoxLayout> <QWidget>)
set(QV_PCH_TESTS ${QV_PCH_PLAIN} <filesystem> <fstream> <sstream> <gtest/gtest.h>)
set(QV_PCH_UI_TESTS ${QV_PCH_TESTS} ${QV_PCH_WIDGETS} <QMdiSubWindow> <QMenuBar> <QTest>)

function(qv_precompile target kind)
  get_property(donor GLOBAL PROPERTY QV_PCH_DONOR_${kind})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    target_precompile_headers(${target} PRIVATE ${QV_PCH_${kind}})
    set_property(GLOBAL PROPERTY QV_PCH_DONOR_${kind} ${target})
  endif()
endfunction()
