// Typing rules of the numeric edit: the text is kept in one canonical form
// at all times (an optional minus, the integer digits grouped by thousands,
// and exactly the set number of decimals), restored after every key with the
// caret kept at its place among the digits. A value with too many integer
// digits shows "****".
#pragma once

#include <string>

#include "forms/fieldedit.h"

class NumEditCore : public FieldEditCore {
 public:
  NumEditCore();

  // digits integer digits and decimals decimals; the text is shown again in
  // canonical form.
  void SetDecimals(int digits, int decimals);
  const std::string& formatSpec() const { return spec_; }
  int digits() const { return digits_; }
  int decimals() const { return decimals_; }
  const std::string& zeroText() const { return zero_; }

  // The canonical form of any text.
  std::string FormatNumber(const std::string& text) const;
  std::string PadDecimals(std::string text) const;

  int AdjustCaret(int p) const override;
  void Paste() override;

  bool OnKeyDown(const KeyInput& key) override;
  void OnChar(unsigned char c, bool ctrl) override;
  void OnSetFocus(bool fromOtherWindow) override;
  void OnLButtonUp() override;
  // The edit's change notice: an integer control left empty shows "0".
  void OnChange();

  // Set: leading white space trimmed, canonical form. Read: without commas.
  void SetWindowText(const std::string& value) override;
  // A text set past the typing rules becomes the canonical form (zero when
  // it is no number), so Backspace and Delete always meet digits.
  void FitText() override;
  std::string GetWindowText() const override;

 private:
  void SetUp(const std::string& spec);
  bool Negative() const { return !edit.text.empty() && edit.text[0] == '-'; }
  int PointPos() const;
  // The caret at dist characters from the end, off a comma to the right;
  // for Backspace, one just after a comma goes before it.
  int PosFromEnd(int dist) const;
  int PosFromEndBack(int dist) const;
  // Replaces [s, e) when the result stays within limit characters.
  bool Insert(const std::string& str, int s, int e, int limit);
  // Removes [s, e) and the zeros and commas that would then lead.
  void EraseLeading(int s, int e);
  void ToggleSign(int s, int e);
  void IntegerChar(char c, int s, int e, int limit);
  void DecimalChar(char c, int s, int e, int limit);
  void DeleteKey();
  void BackKey();
  // Delete and Backspace of a selection in a control with decimals.
  void DeleteDecimalSelection(int s, int e);
  // Delete (backspace false) or Backspace of [s, e) in the integer part.
  void DeleteInteger(int s, int e, bool backspace);

  std::string spec_;
  int digits_ = 8;
  int decimals_ = 2;
  std::string zero_;
  std::string accepted_;
};
