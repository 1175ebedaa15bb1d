// The company choice: the companies of the security folder's SCCOMP that
// the logged-in user may open, the check of a company's data folder, and
// the choice that makes a company's folder the data folder. The list is
// shown by the widget layer through a CompanyChooser.
#pragma once

#include <string>
#include <vector>

struct CQVData;

constexpr int kMsgBadCompanyFolder = 630;  // folder missing or without ISINFO.DBF
constexpr int kMsgNoCompanyAllowed = 81;   // the user may open no company
constexpr int kMsgOnlyOneCompany = 9855;   // Change Company with nothing to change to

// One SCCOMP record, code page 874, trailing blanks removed.
struct CompanyEntry {
  std::string code;
  std::string name;
  std::string folder;
};

// Every company in SCCOMP's tag 1 order, read through db (SCCOMP is opened
// and closed there). False when SCCOMP cannot be opened.
bool ReadCompanyList(CQVData& db, std::vector<CompanyEntry>* companies);
// True when SCCOMP lists exactly one company: there is no other to change to.
bool HasOnlyOneCompany();

// A folder as SCCOMP holds it (at most kPathSize bytes): trailing blanks
// cut, separators made '/', a relative folder put under the program
// folder. 1 with the normalised path written back when the folder holds
// "ISINFO.DBF"; otherwise error box 630 with that path and 0.
int ValidateDataFolder(char* path);

// Shows the companies and returns the index of the chosen one, -1 when the
// user cancelled.
class CompanyChooser {
 public:
  virtual ~CompanyChooser() = default;
  virtual int choose(const std::vector<CompanyEntry>& companies) = 0;
};
// Without a chooser every choice is cancelled.
void SetCompanyChooser(CompanyChooser* chooser);

// Lets the user choose among the companies he may open; a single company
// he may open is taken without asking. The chosen company's folder becomes
// the data folder, its code the company code, the activity log names it.
// 1 when the data folder changed, else 0 (nothing chosen keeps it).
int SelectCompanyAtStart();
// The same choice for another purpose: the data folder and the company
// stay. 1 with the chosen folder copied into buffer (kPathSize bytes) when
// a company was chosen, and with onlyWhenDifferent, when its folder differs
// from the data folder; else 0.
int SelectCompanyFolder(char* buffer, int onlyWhenDifferent);
