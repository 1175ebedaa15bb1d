// Numbered messages: texts of "IS.TXT" (the application) and "LIB.TXT" (the
// framework) in the language folder, shown as boxes, beeps or status-bar
// texts. Boxes go through a replaceable presenter, so tests script answers
// and the widget layer shows real dialogs.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

struct CODE4;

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

// A formatted message holds at most kMessageTextMax characters.
constexpr int kMessageTextMax = 299;

// Text lookup (no formatting). The files are read from the language folder
// at every lookup. A missing file gives "Cannot open '<path>' (<errno>/<errno>)",
// a missing number "(<N>) no message found..".
void GetMessageText(int number, char* buffer);     // at least 300 bytes
void GetLibMessageText(int number, char* buffer);  // at least 300 bytes
std::string MessageText(MessageFileKind file, int number);  // the whole text

// The rich text of a box: body inside the fixed header, its line breaks made
// paragraph ends. Backslashes and braces of body stay control words and
// groups.
std::string BuildRichText(const std::string& body);
// Formats a message text with printf arguments, at most kMessageTextMax
// characters ("%n" writes nothing). With rich_body, also the body of its
// rich text: the text's own backslashes stay control words, while
// backslashes and braces that come from arguments are escaped, so data never
// turns into formatting. A null args leaves the conversions as they stand.
std::string FormatMessageText(const std::string& text, va_list* args, std::string* rich_body = nullptr);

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
  // Captions of the buttons by position (code page 874); a missing or empty
  // one is the box's own caption of the id.
  std::vector<std::string> buttonTexts;
  // A button of a box built by its caller (the choice boxes): id, caption
  // and whether it is the default (the last one so marked wins).
  void AddButton(int id, const std::string& caption, bool isDefault) {
    if (isDefault) defaultButton = static_cast<int>(buttons.size());
    buttons.push_back(id);
    buttonTexts.resize(buttons.size() - 1);
    buttonTexts.push_back(caption);
  }
};

// Texts of the box's string resources (buttons kButtonOk..kButtonCancel and
// kStringCannotOpenFile), code page 874, in the resource language: Thai
// unless SetMessageBoxEnglish(true). Null for another id.
constexpr int kStringCannotOpenFile = 28420;  // "Can't open file:  %s"
const char* MessageBoxString(int id);
void SetMessageBoxEnglish(bool english);

// Shows boxes and status texts. The program installs the widget presenter;
// tests install a script. Without one, boxes answer their default button.
class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Returns the id of the button that closed the box, 0 for Esc/close, 1 for
  // a granted authorisation.
  virtual int showBox(const MessageBoxRequest& request) = 0;
  virtual void setStatusText(const std::string& text) = 0;
  // The status bar's module pane: the active form's module, "---" for none.
  virtual void setModuleText(const std::string& text) {}
  virtual void beep() = 0;
  // Drops a Save command the user already asked for (an error stops it).
  virtual void dropPendingSave() {}
};
void SetMessagePresenter(MessagePresenter* presenter);
// Shows a box its caller built (an empty caption becomes the program's
// name); without a presenter the default button answers (0 when none).
int ShowBoxRequest(const MessageBoxRequest& request);
MessagePresenter* GetMessagePresenter();

// The numbered box: buttons ids up to -1 (with kIconAuthorization the third
// value is the required level, no button), then the message number and its
// arguments. defaultButton indexes that list (-1: none).
int ShowMessageBox(MessageFileKind file, int icon, int defaultButton, ...);

void ShowMessage(int flags, int number, ...);
void ShowLibMessage(int flags, int number, ...);
void ShowMessageV(int flags, int number, va_list args);
void ClearStatusMessage();
const std::string& StatusMessage();

// The boxes of a numbered message. AskMessage, ConfirmMessage,
// AskMessageDefault and AskMessageText take no arguments and show their text
// unformatted ("%" as it stands).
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
// The table engine's error box: the engine's title ("Error No :%4d (%ld)")
// as its caption, its text as it stands, the error icon and OK. Like an
// error message it drops a Save the user already asked for. The program
// installs it as the engine's reporter at start-up (InstallEngineErrorBox).
void ShowEngineErrorBox(CODE4* cb, const char* title, const char* text);
void InstallEngineErrorBox(bool on);
// An engine whose failures its user reports in words of its own (a probe of
// files that may be damaged) shows no engine box while this lives.
class QuietEngineErrors {
 public:
  explicit QuietEngineErrors(CODE4* cb);
  ~QuietEngineErrors();
  QuietEngineErrors(const QuietEngineErrors&) = delete;
  QuietEngineErrors& operator=(const QuietEngineErrors&) = delete;

 private:
  CODE4* cb_;
};
// The authorisation box of an application message asking for level: 0 when
// authorised, -1 otherwise (OK and Cancel only close the box). The module it
// asks under is the data layer's (AskAuthorization in data/qvdata.h).
int ShowAuthorizationBoxV(int level, int number, va_list* args);

// The check an authorisation box runs once it is open; the login code
// installs the real one, tests script it. Unset members refuse.
struct AuthorizationHooks {
  // Whether the logged-in user's level reaches level.
  std::function<bool(int level)> levelReached;
  // The "level passed" notice, its top at window_top.
  std::function<void(int level, int window_top)> showLevelPassed;
  // A supervisor's approval; above 0 when granted.
  std::function<int(int level, int message_parameter, int window_top)> authorizeApprove;
  // The module code the status bar shows; unset keeps the one from before
  // the box.
  std::function<const char*()> statusModuleCode;
};
void SetAuthorizationHooks(AuthorizationHooks hooks);
const AuthorizationHooks& GetAuthorizationHooks();
// Run by the presenter on the box's first idle moment: 1 when granted (the
// user's own level, or a supervisor's approval), else 0. window_top is the
// top of the box's OK button on the screen.
int RunBoxAuthorization(int level, int window_top);
