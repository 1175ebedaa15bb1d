/*
 * Collects what the record information dialog shows from a form's tables, without touching a
 * widget. The shown table gives alias, tag, position and, where it has the fields, the last save;
 * print and approval stamps come from the main table. Fields are looked up by name, so a missing
 * one leaves its text empty.
 */
#include "forms/recinfo.h"

#include "base/textutil.h"
#include "engine/date4.h"

namespace {

std::string DateText(FIELD4* f, DATA4* table) {
  std::string raw = f4str(f);
  // A short value is padded to the eight characters of a stored date. The buffer has one byte more
  // than the picture for the terminating null: DD/MM/YY takes 9 bytes and returns 8 characters.
  raw.resize(8, ' ');
  const char* picture = table && table->codeBase ? code4dateFormat(table->codeBase) : "DD/MM/YY";
  std::string out(std::string(picture).size() + 1, '\0');
  date4format(raw.c_str(), out.data(), picture);
  out.resize(std::string(picture).size());
  return out;
}

}  // namespace

RecInfoContent BuildRecInfo(DATA4* shown, DATA4* main, const std::string& screen, const std::array<char, 8>& rights) {
  RecInfoContent c;
  if (shown == nullptr) shown = main;
  c.screen = screen;
  // Drops the unused byte 0: rights[1] lands in c.rights[0], rights[7] in c.rights[6].
  for (int i = 0; i < 7; ++i) c.rights[static_cast<size_t>(i)] = rights[static_cast<size_t>(i + 1)];
  if (shown == nullptr) return c;
  c.alias = d4alias(shown);
  if (TAG4* tag = d4tagSelected(shown)) {
    c.tagName = t4alias(tag);
    c.tagExpr = t4exprSource(tag);
  }

  FIELD4* user = FieldNamed(shown, "USERID");
  if (user == nullptr) user = FieldNamed(main, "USERID");
  if (user != nullptr) {
    c.savedBy = f4str(user);
    if (FIELD4* date = FieldNamed(shown, "DATE"))
      c.savedDate = DateText(date, shown);
    else if (FIELD4* changed = FieldNamed(main, "CHGDAT"))
      c.savedDate = DateText(changed, main);
  }

  if (FIELD4* printer = FieldNamed(main, "USERPRN")) {
    c.hasPrintStamp = true;
    c.printedBy = f4str(printer);
    if (FIELD4* date = FieldNamed(main, "PRNDAT")) {
      c.printDate = DateText(date, main);
      if (FIELD4* time = FieldNamed(main, "PRNTIM")) c.printTime = f4str(time);
    }
  }
  if (FIELD4* count = FieldNamed(main, "PRNCNT")) {
    c.hasPrintCount = true;
    c.printCount = f4str(count);
  }
  // AUTHID wins where the table has both; CREBY is used only when the AUTHID field itself is
  // missing, not when it is blank.
  if (FIELD4* approver = FieldNamed(main, "AUTHID")) {
    c.hasApproval = true;
    c.approvedBy = f4str(approver);
    if (FIELD4* date = FieldNamed(main, "APPROVE")) c.approvedDate = DateText(date, main);
  } else if (FIELD4* creator = FieldNamed(main, "CREBY")) {
    c.hasApproval = true;
    c.created = true;
    c.approvedBy = f4str(creator);
    if (FIELD4* date = FieldNamed(main, "CREDAT")) c.approvedDate = DateText(date, main);
  }
  c.record = d4recNo(shown);
  c.count = d4recCount(shown);
  return c;
}
