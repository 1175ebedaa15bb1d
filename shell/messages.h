// Numbered messages: texts of "IS.TXT" (the application) and "LIB.TXT" (the
// framework) in the language folder, shown as boxes, beeps or status-bar
// texts. Boxes go through a replaceable presenter, so tests script answers
// and the widget layer shows real dialogs.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

struct CQVData;

// Flags of ShowMessage / ShowLibMessage.
constexpr int kMsgError = 1;
constexpr int kMsgWarning = 2;
constexpr int kMsgBeep = 4;
constexpr int kMsgStatus = 16;

// Icons and buttons: resource ids that are also the buttons' results.
constexpr int kIconError = 28416;
constexpr int kIconWarning = 28490;
constexpr int kIconInformation = 28489;
constexpr int kIconQuestion = 28418;
constexpr int kIconAuthorization = 28493;
constexpr int kButtonOk = 28416;
constexpr int kButtonYes = 28417;
constexpr int kButtonNo = 28418;
constexpr int kButtonCancel = 28419;

enum class MessageFileKind { Application, Library };  // IS.TXT, LIB.TXT

// Text lookup (no formatting).
void GetMessageText(int number, char* buffer);     // at least 300 bytes
void GetLibMessageText(int number, char* buffer);  // at least 300 bytes
std::string MessageText(MessageFileKind file, int number);

// What a box is asked to show; rich is the rich text built from the message.
struct MessageBoxRequest {
  int icon = 0;                  // 0: none
  std::vector<int> buttons;      // button ids in order
  int defaultButton = -1;        // index into buttons, -1 none
  int requiredLevel = -1;        // authorisation boxes
  int number = 0;                // message number, 0 for a plain text box
  std::string caption;
  std::string text;              // formatted plain text (code page 874)
  std::string rich;              // the same as rich text
};

// Shows boxes and status texts. The program installs the widget presenter;
// tests install a script. Without one, boxes answer their default button.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Returns the id of the button that closed the box, 0 for Esc/close, 1 for
  // a granted authorisation.
  virtual int showBox(const MessageBoxRequest& request) = 0;
  virtual void setStatusText(const std::string& text) = 0;
  virtual void beep() = 0;
  // Drops a Save command the user already asked for (an error stops it).
  virtual void dropPendingSave() {}
};
void SetMessagePresenter(MessagePresenter* presenter);
MessagePresenter* GetMessagePresenter();

void ShowMessage(int flags, int number, ...);
void ShowLibMessage(int flags, int number, ...);
void ShowMessageV(int flags, int number, va_list args);
void ClearStatusMessage();
const std::string& StatusMessage();

void ShowErrorBox(int number, ...);
void ShowLibErrorBox(int number, ...);
void ShowWarningBox(int number, ...);
void ShowLibWarningBox(int number, ...);
void ShowInfoBox(int number, ...);
void ShowLibInfoBox(int number, ...);
bool AskMessageBox(int number, ...);
bool AskMessage(int number);
bool AskLibMessage(int number, ...);
bool ConfirmLibMessage(int number, ...);
bool AskYesNoMessage(int number, ...);
bool ConfirmMessage(int number);
int AskMessageDefault(int number, bool cancelDefault);
int AskMessageText(int number);
int ConfirmMessageF(int number, ...);
int AskMessageF(int number, ...);
int AskText(const char* text, bool okOnly, bool cancelDefault);
bool ConfirmText(const char* text);
int ShowTextBox(const char* text);
int ShowTextMessage(int ignored, const char* text);
int AskAuthorization(CQVData* db, int level, int number, ...);
