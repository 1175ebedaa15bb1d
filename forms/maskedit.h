// Typing rules of the masked edit: a text of fixed length whose positions
// take only what their picture character allows, shown with a prompt
// character until typed, with literals (the dashes of a tax number) that the
// caret skips. Typing and deleting shift characters only inside the group of
// equal mask characters under the caret.
#pragma once

#include <string>
#include <string_view>

#include "forms/fieldedit.h"

// Whether the picture character pic takes the code page 874 character c.
bool MaskAccepts(char pic, unsigned char c);

class MaskEditCore : public FieldEditCore {
 public:
  MaskEditCore();

  // A new mask; the shown text becomes the prompt text.
  void SetMask(std::string_view mask);
  // Without a picture, only a length: the mask is padded with 'X'.
  void SetMaxLength(int n);
  const std::string& mask() const { return mask_; }
  const std::string& promptText() const { return prompt_text_; }
  char promptChar() const { return prompt_; }
  // A mask of '>' only shows right-aligned.
  bool RightAligned() const;

  // Positions.
  bool IsLiteral(int p) const;
  int NextInputPos(int p) const;
  int PrevInputPos(int p) const;
  int TextEnd() const;
  int AdjustCaret(int p) const override;

  void Paste() override;
  void Clear() override;
  void SelectAll() override;

  bool OnKeyDown(const KeyInput& key) override;
  void OnChar(unsigned char c, bool ctrl) override;
  void OnSetFocus(bool fromOtherWindow) override;
  void OnKillFocus() override;
  void OnLButtonUp() override;

  // The form's text: blanks for prompt characters and 0xA0 for 0x95.
  void SetWindowText(const std::string& value) override;
  std::string GetWindowText() const override;
  // Padded with the prompt text, or cut, to the mask's length.
  void FitText() override;

 private:
  int L() const { return static_cast<int>(mask_.size()); }
  int GroupStart(int p) const;
  int GroupEnd(int p) const;  // the first position after p's group
  // Removes [s, e) and puts the group back to its length: padded at the
  // group's end within one group, else the prompt characters back in place.
  void DeleteRange(int s, int e);
  void DeleteKey();

  std::string mask_;
  std::string prompt_text_;
  char prompt_ = ' ';
  int pending_caret_limit_ = -1;
};
