// The Search command of document and master forms: asks for one key in
// "Enter Search Data", opening on the text last searched for the same kind
// of key, and puts the form on the record of that key.
//
//   FindRecordByKey(form, "IV, ARTRN1, 12, 2, Document No., @@", "IV");
//   FindRecordByKey(form, "cc, ARMAS1, 10, 1, Customer, ", nullptr);
#pragma once

#include <string>

class CDataForm;

// description: kind, tag, key width, mode (0 as typed, 1 upper case, 2 also the
// document-number layout), caption, picture ("@@": the document type goes
// in front), prefix flag and length (the key range's low key, or its first
// characters, goes in front of the key). prefix: a document type, read only
// with "@@". 0 when the form shows no record (nothing asked); -1 otherwise
// (searched, cancelled, or the table has no index: LIB message 1032).
int FindRecordByKey(CDataForm& form, const char* description, const char* prefix);
// The document forms' search by number in browse mode: the 12 characters
// of the number under tag, typed in the document-number layout behind the
// document type (kind, two characters, also the kind of key), asked under
// string 28500 ("Document No."). tail: the description's prefix flag and
// length, where the key range goes in front of the key.
void FindDocumentByNumber(CDataForm& form, const char* kind, const char* tag, const char* prefix,
                          const char* tail = "");
// The dialog and the seek: the text typed goes into lastSearch (cut to
// keyWidth) and is sought under the key prefix the flag and length give.
void AskKeyAndSeek(CDataForm& form, std::string& lastSearch, int keyWidth, int mode, const std::string& caption,
                   const std::string& picture, int prefixFlag, int prefixLength);

// Gives "Enter Search Data" the forms' editors at start-up: a date edit in
// the company's era for the picture "DD/MM/YY" (the value is CCYYMMDD, as a
// date key reads), else a masked edit of the picture or of at most 20
// characters, upper case when asked.
void RegisterTextInputEditors();
