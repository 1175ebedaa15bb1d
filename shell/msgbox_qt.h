// The message box on screen: a modal dialog with the icon, the message's
// rich text and its buttons, laid out in dialog units of its font, and the
// presenter that routes the program's boxes, beeps and status texts to Qt.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "base/messages.h"

class QLabel;
class QPushButton;
class QTextEdit;

// A code page 874 text for Qt.
QString FromCp874(const std::string& text);

// The rich text of a message (code page 874) as HTML for Qt's text widgets.
// Qt reads no RTF, so the part the messages use is turned into HTML: groups,
// \par and \line, \b, \i, \ul (and their 0 forms, \ulnone), \cf with the
// colour table, \tab, \'hh, \~ and the escaped \\ \{ \}; the font table,
// other destinations and other control words are dropped.
QString RichTextToHtml(const std::string& rich);

// The box of one request. exec() returns the id of the button that closed
// it, 0 for Esc, Ctrl+Break or closing, and for an authorisation box 1 when
// the check it runs on opening grants it.
class CMsgBoxDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CMsgBoxDlg(const MessageBoxRequest& request, QWidget* parent = nullptr);

  QTextEdit* textView() const { return text_; }
  QLabel* iconLabel() const { return icon_; }
  QPushButton* button(int id) const;
  const std::vector<QPushButton*>& buttons() const { return buttons_; }
  QPushButton* defaultButton() const { return default_; }

  // Dialog units in pixels of this box's font, truncated as the system does.
  int unitsToPixelsX(int units) const { return units * scale_x_ / 1000; }
  int unitsToPixelsY(int units) const { return units * scale_y_ / 1000; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QSize measureText(const QString& html) const;
  void layOut();
  void checkAuthorization();

  MessageBoxRequest request_;
  int scale_x_ = 0;
  int scale_y_ = 0;
  QTextEdit* text_ = nullptr;
  QLabel* icon_ = nullptr;
  std::vector<QPushButton*> buttons_;
  QPushButton* default_ = nullptr;
  bool authorization_pending_ = false;
};

// Shows the program's boxes as CMsgBoxDlg and beeps with the system's bell;
// the main frame gives it the status-bar text and the pending Save queue.
class QtMessagePresenter : public MessagePresenter {
 public:
  int showBox(const MessageBoxRequest& request) override;
  void setStatusText(const std::string& text) override;
  void setModuleText(const std::string& text) override {
    if (module_) module_(text);
  }
  void beep() override;
  void dropPendingSave() override;

  void setStatusCallback(std::function<void(const std::string&)> show) { status_ = std::move(show); }
  void setModuleCallback(std::function<void(const std::string&)> show) { module_ = std::move(show); }
  void setDropPendingSave(std::function<void()> drop) { drop_save_ = std::move(drop); }

 private:
  std::function<void(const std::string&)> status_;
  std::function<void(const std::string&)> module_;
  std::function<void()> drop_save_;
};
