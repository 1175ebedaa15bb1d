// Typing rules of the date edit: a date shown through a picture such as
// dd/mm/yy or dd/mm/yyyy, with fixed separators, digits only, the year in
// the Buddhist era when the date edits' era flag is set, and the window text
// in the engine's CCYYMMDD form (empty for no date). A two-digit year that
// was typed is read through a window (0-25 2000s, 26-74 the Buddhist years
// 2526-2574, 75-99 1900s); one shown from a stored date keeps its century.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "forms/fieldedit.h"

// The era flag of all date edits: 1 shows years in the Buddhist era. Every
// creator of a date edit sets it from the company's setting right after the
// picture.
void SetDateEditEra(bool on);
bool GetDateEditEra();

// Why a date field's value (CCYYMMDD, empty for no date) cannot be stored:
// 0 when it can, else the message that says why: a year that is no year
// (kLibBadYear) or a day the calendar does not have (kLibNoSuchDate).
constexpr int kLibNoSuchDate = 1042;
constexpr int kLibBadYear = 1043;
int DateRefusal(const std::string& storage);

class DateEditCore : public FieldEditCore {
 public:
  DateEditCore() { SetFormat(""); }

  // The picture and all that follows from it; an empty one is dd/mm/yy,
  // and c counts as y (dd/mm/ccyy is dd/mm/yyyy).
  // Sets the era flag to 1 (its creator then sets the company's).
  void SetFormat(std::string_view picture);
  const std::string& picture() const { return picture_; }
  const std::string& displayMask() const { return display_mask_; }
  const std::string& invalidMask() const { return invalid_mask_; }
  bool fourDigitYear() const { return four_digit_; }
  int centuryOffset() const { return century_offset_; }
  bool yearTyped() const { return year_typed_; }

  // Positions.
  bool IsSeparator(int p) const;
  bool SeparatorBefore(int p) const;
  int NextPlace(int p) const;
  int PrevPlace(int p) const;
  int NextEmptyPlace(int p) const;
  int SectionStart(int p) const;
  int SectionEnd(int p) const;
  int AdjustCaret(int p) const override { return IsSeparator(p) ? p + 1 : p; }

  // A stored CCYYMMDD value as shown; remembers the century of a two-digit
  // year.
  std::string FormatForDisplay(const std::string& value);
  // The Christian year of the year section of text.
  int ReadYear(const std::string& text) const;
  // A shown text in storage form ("" for none).
  std::string ParseToStorage(const std::string& text) const;
  std::string FillMask(const std::string& text) const;
  std::string PackSections(const std::string& text) const;

  void Undo() override;
  void Clear() override;
  void Cut() override;
  void SelectAll() override;
  void Paste() override;

  bool OnKeyDown(const KeyInput& key) override;
  void OnChar(unsigned char c, bool ctrl) override;
  void OnSetFocus(bool fromOtherWindow) override;
  void OnKillFocus() override;
  void OnLButtonUp() override;

  // Set: "" shows the display mask, eight digits (CCYYMMDD; blanks for no
  // date) the date, anything else the invalid mask. Read: CCYYMMDD or "".
  void SetWindowText(const std::string& value) override;
  std::string GetWindowText() const override;
  // Padded with the display mask's places, or cut, to the picture's length.
  void FitText() override;

  // F6 and F24 when the control has the focus; the widget says whether it has.
  bool hasFocus = true;
  // Runs the picker on a YYYYMMDD text; the picked date as YYYYMMDD, 0 when
  // cancelled.
  std::function<int(const std::string& date)> picker;
  void ShowPicker();

 private:
  int L() const { return static_cast<int>(picture_.size()); }
  std::string YearSection(const std::string& text) const;
  // A number as the sections read it: blanks skipped, up to a non-digit.
  static int ReadNumber(const std::string& text);
  std::string Section(const std::string& text, std::string_view letters) const;
  bool TwoDigitUntyped() const { return has_year_ && !four_digit_ && !year_typed_; }
  // Typing into the invalid mask starts from the empty places, so that no
  // asterisk is read as a digit.
  void LeaveInvalidMask();
  // Clears [s, e) to the empty places and packs the sections.
  void ClearSpan(int s, int e);
  // The Delete and Backspace rows of the key table.
  void DeleteKey(bool backspace);
  void NoteYearChange(const std::string& remembered, bool modifierRow);

  std::string picture_;
  std::string display_mask_;
  std::string invalid_mask_;
  bool has_day_ = false;
  bool has_month_ = false;
  bool has_year_ = false;
  bool four_digit_ = false;
  int century_offset_ = 2500;
  // Reading a four-digit year below 1000 counts it as typed.
  mutable bool year_typed_ = false;
  bool skip_year_change_ = false;
};
