// Start-up folders, data versions and the opening of the company's data.
#include "data/company.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/rounding.h"
#include "base/textutil.h"
#include "data/actlog.h"
#include "data/archive.h"
#include "data/recordlock.h"
#include "data/tableplace.h"
#include "data/tablereplace.h"
#include "data/undofile.h"
#include "data/writescope.h"
#include "engine/file4.h"
#include "qvtables.h"

namespace {

constexpr int kMsgNoCompanyFolder = 630;
constexpr int kMsgCompanyRecordTooLong = 16;
constexpr int kMsgOldDataVersion = 763;
constexpr int kMsgCompanyNotOnline = 50;
constexpr int kMsgUnpostedVouchers = 637;
constexpr int kMsgClearOnlineMark = 638;
constexpr int kMsgOnlineMarkKept = 636;
// Shown through ShowLibErrorBox, while the numbers above go to ShowErrorBox or the warning and
// confirmation boxes.
constexpr int kLibMsgNoSecondHandle = 5016;

// The company record may not be longer than this (deletion byte included);
// and it must hold every field the opening reads (the branch fields 248 and
// 249 are optional: older data lack them).
constexpr long kMaxCompanyRecord = 2272;
// Checked before the record is read, because the loading uses the fields without asking whether
// the table has them. The optional branch fields are tested for null instead.
constexpr int kMinCompanyFields = 247;

// These three stand in for a version that could not be read as a number. 92 and 93 are above the
// real versions used here, so a comparison takes such data as new: no old-data warning appears,
// and the branch fields are tried.
constexpr double kVersionMissing = 1.0;
constexpr double kVersionUnreadable = 92.0;
constexpr double kVersionZero = 93.0;
constexpr double kBranchFieldsVersion = 1.23;

bool g_from_command_line = false;
// Eight characters and a zero byte; blank until SetStartupPaths or SetWorkingDate fills it.
char g_working_date[9] = "        ";
// Negative until a version is read or set, so a data version such as 1.0 does not count as older
// and no warning is shown.
double g_program_version = -1.0;

std::string g_user_id;
int g_user_level = 0;
char g_language = 'T';
std::string g_auth_user;
bool g_audit_mode = false;

// The single copy behind Company(). An opening changes it only after its checks have passed, so a
// refused company leaves the earlier values in place.
CompanyValues g_company;
// Limits the unposted-voucher notice to one showing; ResetCompanyValues makes it due again.
bool g_unposted_notice_due = true;

// One whole ISFLD record, byte for byte. Empty means not allocated yet, and saving and restoring
// then do nothing.
std::vector<char> g_kept_isfld;
std::string g_kept_isfld_company;  // the folder whose parameters it keeps

// Indexed by the same slot as kJournalBookFields below, so the two tables must keep the same
// order. Each text is two characters and fits a journalBooks entry with its zero byte.
const char* const kJournalBookDefaults[kJournalBookSlots] = {
    "04", "04", "04", "04", "01", "01", "01", "03", "03", "03", "03", "02",
    "02", "02", "00", "00", "00", "03", "00", "02", "01", "02", "01", "00"};

// The company record's fields behind each journal-book slot; two fields
// serve two slots each.
FIELD4* ISINFO_FLD::* const kJournalBookFields[kJournalBookSlots] = {
    &ISINFO_FLD::jnlbook27, &ISINFO_FLD::jnlbook28, &ISINFO_FLD::jnlbook29, &ISINFO_FLD::jnlbook29,
    &ISINFO_FLD::othexpjnl, &ISINFO_FLD::expchqjnl, &ISINFO_FLD::paspcqjnl, &ISINFO_FLD::baddbtjnl,
    &ISINFO_FLD::jnlbook34, &ISINFO_FLD::jnlbook35, &ISINFO_FLD::jnlbook35, &ISINFO_FLD::incchqjnl,
    &ISINFO_FLD::jnlbook37, &ISINFO_FLD::pasrcqjnl, &ISINFO_FLD::fadprjnl,  &ISINFO_FLD::jnlbook40,
    &ISINFO_FLD::jnlbook41, &ISINFO_FLD::jnlbook42, &ISINFO_FLD::jnlbook43, &ISINFO_FLD::jnlbook44,
    &ISINFO_FLD::jnlbook45, &ISINFO_FLD::jnlbook46, &ISINFO_FLD::jnlbook47, &ISINFO_FLD::jnlbook48};

// The position is the slot number: slot 7 reads accnum07. Member pointers are used because the
// ISINFO_FLD object is known only once the table is open. A slot without an entry would hold a
// null member pointer, which must not be applied, so a change of kLinkAccountSlots needs a
// matching change here.
FIELD4* ISINFO_FLD::* const kLinkAccountFields[kLinkAccountSlots] = {
    &ISINFO_FLD::accnum00, &ISINFO_FLD::accnum01, &ISINFO_FLD::accnum02, &ISINFO_FLD::accnum03,
    &ISINFO_FLD::accnum04, &ISINFO_FLD::accnum05, &ISINFO_FLD::accnum06, &ISINFO_FLD::accnum07,
    &ISINFO_FLD::accnum08, &ISINFO_FLD::accnum09, &ISINFO_FLD::accnum10, &ISINFO_FLD::accnum11,
    &ISINFO_FLD::accnum12, &ISINFO_FLD::accnum13, &ISINFO_FLD::accnum14, &ISINFO_FLD::accnum15,
    &ISINFO_FLD::accnum16, &ISINFO_FLD::accnum17, &ISINFO_FLD::accnum18, &ISINFO_FLD::accnum19,
    &ISINFO_FLD::accnum20, &ISINFO_FLD::accnum21, &ISINFO_FLD::accnum22, &ISINFO_FLD::accnum23,
    &ISINFO_FLD::accnum24, &ISINFO_FLD::accnum25, &ISINFO_FLD::accnum26, &ISINFO_FLD::accnum27,
    &ISINFO_FLD::accnum28, &ISINFO_FLD::accnum29, &ISINFO_FLD::accnum30, &ISINFO_FLD::accnum31,
    &ISINFO_FLD::accnum32, &ISINFO_FLD::accnum33, &ISINFO_FLD::accnum34, &ISINFO_FLD::accnum35,
    &ISINFO_FLD::accnum36, &ISINFO_FLD::accnum37, &ISINFO_FLD::accnum38, &ISINFO_FLD::accnum39,
    &ISINFO_FLD::accnum40};

// Captions: Thai, English and the use switch after the English one.
struct CaptionFields {
  FIELD4* ISINFO_FLD::* thai;
  FIELD4* ISINFO_FLD::* english;
  FIELD4* ISINFO_FLD::* used;
};
// The row number is the index into both captions and captionUsed, so moving a row changes which
// caption the readers of a slot get.
const CaptionFields kCaptionFields[kCaptionSlots] = {
    {&ISINFO_FLD::st_dat1, &ISINFO_FLD::st_dat1eng, &ISINFO_FLD::st_dat1use},
    {&ISINFO_FLD::st_dat2, &ISINFO_FLD::st_dat2eng, &ISINFO_FLD::st_dat2use},
    {&ISINFO_FLD::st_num1, &ISINFO_FLD::st_num1eng, &ISINFO_FLD::st_num1use},
    {&ISINFO_FLD::st_str1, &ISINFO_FLD::st_str1eng, &ISINFO_FLD::st_str1use},
    {&ISINFO_FLD::st_str2, &ISINFO_FLD::st_str2eng, &ISINFO_FLD::st_str2use},
    {&ISINFO_FLD::st_str3, &ISINFO_FLD::st_str3eng, &ISINFO_FLD::st_str3use},
    {&ISINFO_FLD::st_str4, &ISINFO_FLD::st_str4eng, &ISINFO_FLD::st_str4use},
    {&ISINFO_FLD::cap8, &ISINFO_FLD::cap8eng, &ISINFO_FLD::cap8use},
    {&ISINFO_FLD::cap9, &ISINFO_FLD::cap9eng, &ISINFO_FLD::cap9use},
    {&ISINFO_FLD::cap10, &ISINFO_FLD::cap10eng, &ISINFO_FLD::cap10use},
    {&ISINFO_FLD::cap11, &ISINFO_FLD::cap11eng, &ISINFO_FLD::cap11use},
    {&ISINFO_FLD::cap12, &ISINFO_FLD::cap12eng, &ISINFO_FLD::cap12use}};

// Copies the field at its width, cut to what the buffer holds.
template <size_t N>
void copyField(char (&dst)[N], FIELD4* f) {
  size_t n = 0;
  if (f != nullptr) {
    // N is the array's own size, and one byte stays free for the zero. A 10-byte field copied into
    // char[3] gives its first 2 bytes; a narrower field is copied whole, without padding.
    n = std::min(static_cast<size_t>(f4len(f)), N - 1);
    // Field bytes lie inside the record buffer with no zero byte after them, so the length must
    // come from the field.
    std::memcpy(dst, f4ptr(f), n);
  }
  dst[n] = 0;
}

// Used for names and pictures, whose blank padding would otherwise show up in an emptiness test or
// a length.
template <size_t N>
void copyTrimmed(char (&dst)[N], FIELD4* f) {
  copyField(dst, f);
  TrimRight(dst);
}

// Copies src, cut to what the buffer holds.
template <size_t N>
void copyText(char (&dst)[N], const char* src) {
  // strnlen stops at the buffer's limit, so a longer source is not read further than needed.
  size_t n = src != nullptr ? strnlen(src, N - 1) : 0;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// A missing or zero-width field reads as a blank, so the helpers below accept optional fields.
char firstChar(FIELD4* f) { return f != nullptr && f4len(f) > 0 ? *f4ptr(f) : ' '; }
// Only a capital 'Y' counts; a blank, 'y' or missing field is no.
bool isYes(FIELD4* f) { return firstChar(f) == 'Y'; }
// The result is not limited to 0..9: '7' gives 55 - 48 = 7, but a blank gives 32 - 48 = -16. The
// over-credit level is checked for this after loading.
int digit(FIELD4* f) { return firstChar(f) - '0'; }

// A number at the start of a version file's first line (at most 18
// characters); the C locale's reading whatever the user's locale is.
bool readVersionLine(const char* path, double* value) {
  // False is returned only when the file cannot be opened. An empty file or a line that is no
  // number gives true with the value 0, which the callers judge for themselves.
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  // fgets keeps one byte for the zero, which gives the limit of 18 characters.
  char line[19] = {};
  if (std::fgets(line, sizeof line, f) == nullptr) line[0] = 0;
  std::fclose(f);
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  // from_chars accepts neither leading blanks nor a plus sign, so both are skipped first. It stops
  // at the first character that does not belong to the number: "+1.23" with a line end reads as
  // 1.23.
  if (*p == '+') ++p;
  double v = 0.0;
  auto [end, ec] = std::from_chars(p, line + std::strlen(line), v);
  *value = ec == std::errc() ? v : 0.0;
  return true;
}

bool fileExists(const std::string& path) {
  struct stat st{};
  // A folder of that name does not count as a file.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folderFile(const char* folder, const char* name) {
  // A null or empty folder means the current one.
  std::string dir = folder != nullptr && *folder != 0 ? folder : ".";
  return xb::resolvePath(dir + "/" + name);
}

void allocateKeptParameterRecord() {
  // Runs to the end once per program, since the buffer then stays allocated. It works on the
  // global qv, not on the database object being opened.
  if (!g_kept_isfld.empty() || qv.cb4.state == nullptr) return;
  // Remembered so that a table already in use stays open; only one opened here is closed again.
  bool wasOpen = code4data(&qv.cb4, "ISFLD") != nullptr;
  DATA4* d = UseISFLD(qv);
  if (d == nullptr) {
    // The parameter screens then start empty; the next opening tries again.
    error4set(&qv.cb4, 0);
    return;
  }
  // Blanks make an empty record, including the deletion byte at its start, where a blank means not
  // deleted.
  g_kept_isfld.assign(static_cast<size_t>(d4recWidth(d)), ' ');
  if (!wasOpen) CloseISFLD(qv);
}

// Whether the journal holds an unposted voucher: the first voucher of its
// status order (unposted first) is unposted and has a number.
bool hasUnpostedVoucher(CQVData* db) {
  bool wasOpen = code4data(&db->cb4, "GLJNL") != nullptr;
  // The place is kept only when someone else already had the journal open. Otherwise kept gets
  // null, so it holds no handle to the table that is closed below.
  TablePlace kept(wasOpen ? code4data(&db->cb4, "GLJNL") : nullptr, TablePlace::kPosition);
  DATA4* d = SelectGLJNL5(*db);
  bool unposted = false;
  if (d != nullptr && error4code(&db->cb4) == 0) {
    // d4top gives a nonzero result for an empty journal, which therefore counts as having nothing
    // unposted.
    if (d4top(d) == 0) {
      GLJNL_FLD* f = GetFldGLJNL(*db);
      unposted = firstChar(f->trnstat) == 'U' && !IsBlankField(f->voucher);
    }
  } else {
    error4set(&db->cb4, 0);  // no journal: nothing unposted
  }
  if (!wasOpen) CloseGLJNL(*db);
  return unposted;
}

// The company's online mark (field 161) against the installation's audit
// mode. False when the company may not be opened (message shown).
bool checkOnlineMark(CQVData* db, DATA4* info, ISINFO_FLD* f) {
  // Outside audit mode a company without the mark is refused. In audit mode the company is
  // accepted with or without it, and a level 9 user may be asked to clear the mark.
  bool online = isYes(f->online);
  if (!g_audit_mode) {
    if (online && g_user_level == 9 && g_unposted_notice_due) {
      // With a data folder from the command line the journal is not opened at all, and the notice
      // stays due.
      bool unposted = !g_from_command_line && hasUnpostedVoucher(db);
      if (unposted) {
        ShowErrorBox(kMsgUnpostedVouchers);
        g_unposted_notice_due = false;
      }
    }
    if (!online) {
      char name[51];
      // Trimmed because the name is placed inside the message text.
      copyTrimmed(name, g_language == 'E' ? f->engnam : f->thinam);
      ShowErrorBox(kMsgCompanyNotOnline, name, is_path);
      return false;
    }
    return true;
  }
  if (online && g_user_level == 9 && !g_from_command_line && hasUnpostedVoucher(db)) {
    if (ConfirmMessage(kMsgClearOnlineMark)) {
      // The record is shared: lock it, take what is on disk, then write.
      if (LockRecord(info, 0) == 0) {
        f4assign(f->online, " ");
        // The write may fail without stopping the opening: the engine's code is cleared, because
        // OpenCompanyData goes on using the same database object.
        if (d4write(info, d4recNo(info), 0) != 0) error4set(&db->cb4, 0);
        d4unlock(info);
      }
    } else {
      ShowErrorBox(kMsgOnlineMarkKept);
    }
  }
  return true;
}

// The bank of paid cheques: ISRUN's payment method "QP" when the table has
// one, else the company record's field.
void loadPaidChequeBank(CQVData* db, bool haveRun, ISINFO_FLD* f) {
  CompanyValues& c = g_company;
  // The company record's bank goes in first, so every early return below leaves it as the result.
  copyField(c.paidChequeBank, f->bnkpay);
  if (!haveRun) return;
  DATA4* run = code4data(&db->cb4, "ISRUN");
  if (run == nullptr) return;
  // The seek moves ISRUN, which may have been open before this opening, so its position is kept.
  TablePlace kept(run, TablePlace::kPosition);
  d4tagSelect(run, GetTagISRUN(*db)->tag4);
  // Only 0, an exact match, counts; a seek that stops on a later key leaves the default bank.
  if (d4seek(run, "ZPQP") == 0) {
    char bank[11];
    copyField(bank, GetFldISRUN(*db)->shortnam);
    bank[2] = 0;
    copyText(c.paidChequeBank, bank);
  }
}

void loadCompanyValues(CQVData* db, bool haveRun) {
  ISINFO_FLD* f = GetFldISINFO(*db);
  CompanyValues& c = g_company;
  const bool english = g_language == 'E';

  copyTrimmed(c.thaiName, f->thinam);
  copyTrimmed(c.englishName, f->engnam);
  // The Thai name must already be loaded and trimmed here; an untrimmed blank English name would
  // not test as empty.
  if (c.englishName[0] == 0) copyText(c.englishName, c.thaiName);
  copyText(c.statusText, (std::string(c.thaiName) + " (" + is_path + ")").c_str());

  copyField(c.address1, english ? f->addr01eng : f->addr01);
  copyField(c.address2, english ? f->addr02eng : f->addr02);
  for (int i = 0; i < kCaptionSlots; ++i) {
    // The language decides only the text; the use switch is shared by both languages.
    copyField(c.captions[i], f->*(english ? kCaptionFields[i].english : kCaptionFields[i].thai));
    c.captionUsed[i] = isYes(f->*kCaptionFields[i].used);
  }
  copyField(c.telephone, f->telnum);
  copyField(c.businessType, f->whoami);
  copyField(c.taxId, f->taxid);
  c.languageValue = g_language == 'T' ? 13 : 0;
  copyField(c.vatRateText, f->vatrat);
  copyField(c.priceType, f->flgvat);
  copyField(c.costingMethod, f->cosmtd);
  copyField(c.depositBank, f->bnkdep);

  // This reads the version OpenCompanyData stored just before the call. 1.22 skips the branch
  // fields, 1.23 reads them.
  if (c.dataVersion >= kBranchFieldsVersion) {
    if (f->orgnum != nullptr && f->orgstr != nullptr) {
      c.branchNumber = f4int(f->orgnum);
      copyField(c.branchText, f->orgstr);
    } else {
      // The version file claims branch fields that the table lacks. It is rewritten as "1.22" and
      // that value is kept, so the next opening does not look for them; if the rewrite fails, the
      // version becomes 92.
      c.dataVersion = ReadDbVersion(is_path, 1);
    }
  }
  loadPaidChequeBank(db, haveRun, f);

  copyTrimmed(c.accountPicture, f->glpict);
  copyTrimmed(c.stockPicture, f->stpict);
  // Measured after trimming, so it is the length of the picture and not of its field.
  c.stockPictureLength = static_cast<int>(std::strlen(c.stockPicture));
  copyTrimmed(c.assetPicture, f->fapict);
  copyField(c.mainLocation, f->mainloc);
  for (int i = 0; i < kJournalBookSlots; ++i) copyField(c.journalBooks[i], f->*kJournalBookFields[i]);

  c.ledgerLink = isYes(f->linkgl);
  c.salesAskUnit = isYes(f->seditqu);
  c.warnBelowCost = isYes(f->losesal);
  c.warnBelowReorder = isYes(f->st_lt_reop);
  c.lineNumbersEditable = isYes(f->insertit);
  c.paidChequesClearedAutomatically = isYes(f->paspcqauto);
  c.perpetualStock = isYes(f->isperpetua);
  c.purchaseAskUnit = isYes(f->peditqu);
  c.stockDocumentAskUnit = isYes(f->teditqu);
  c.lastPricesEditable = isYes(f->e_lpursal);
  c.salesItemNamesEditable = isYes(f->ed_sstkdes);
  c.purchaseItemNamesEditable = isYes(f->ed_pstkdes);
  c.salesOrderNeedsLocation = isYes(f->so_logloc);
  c.depreciateNewAssets = isYes(f->fadprauto);
  c.monthlyDepreciationDefault = isYes(f->fadprmonly);
  c.lineDescriptionsEditable = isYes(f->reserve1);
  c.locationsFromCodeTable = isYes(f->anyloc);
  c.costByLocation = isYes(f->loc_cost);
  c.valuesByDepartment = isYes(f->loc_group);
  c.printBigSmallUnits = isYes(f->use_cqu);
  c.freeStockCodes = isYes(f->xstpict);
  c.creditCheckCountsOrders = isYes(f->crchkso);
  c.overCreditAllowed = isYes(f->ovrcrallow);
  c.lockOrdersOverCredit = isYes(f->so_cr_lock);
  c.useBarcodes = isYes(f->usebarcod);
  c.lineVatFromItem = isYes(f->vat_initem);
  // Tested against 'N', unlike the switches above: a field left blank allows the change.
  c.salesFactorEditable = firstChar(f->seditfac) != 'N';
  c.purchaseFactorEditable = firstChar(f->peditfac) != 'N';
  c.stockDocumentFactorEditable = firstChar(f->teditfac) != 'N';

  c.customerListKey = digit(f->arprefer);
  c.supplierListKey = digit(f->apprefer);
  c.itemListKey = digit(f->stprefer);
  c.voucherNumbering = VoucherNumberLayout(firstChar(f->glrunning));
  c.customerNoteHandling = digit(f->cndeduct);
  c.supplierNoteHandling = digit(f->dndeduct);
  c.negativeStockLevel = digit(f->negauth);
  c.serviceVatBasis = digit(f->srv_vattyp);
  c.overCreditLevel = digit(f->ovrcrauth);
  // A blank field arrives as -16 and becomes level 0.
  if (c.overCreditLevel < 0 || c.overCreditLevel > 9) c.overCreditLevel = 0;
  char check = firstChar(f->chkneglev);
  if (check >= '0' && check <= '2') c.stockCheckMode = check - '0';

  // Ageing columns left empty take 30 and 60 days.
  auto days = [](FIELD4* field, int fallback) { return f4int(field) > 0 ? f4int(field) : fallback; };
  c.arDue1 = days(f->ardue1, 30);
  c.arDue2 = days(f->ardue2, 60);
  c.arOverdue1 = f4int(f->arovr1);
  c.arOverdue2 = f4int(f->arovr2);
  c.arOverdue3 = f4int(f->arovr3);
  c.apDue1 = days(f->apdue1, 30);
  c.apDue2 = days(f->apdue2, 60);
  c.apOverdue1 = f4int(f->apovr1);
  c.apOverdue2 = f4int(f->apovr2);
  c.apOverdue3 = f4int(f->apovr3);
  c.stockAge1 = f4int(f->stage1);
  c.stockAge2 = f4int(f->stage2);
  c.stockAge3 = f4int(f->stage3);
  c.reprintLevel = f4int(f->reprnauth);
  c.approvalLevel = f4int(f->approv_lev);

  c.buddhistEra = firstChar(f->yearthai) == '1';
  SetBuddhistEra(c.buddhistEra ? 1 : 0);

  // The decimals are stored here and also handed to the company rounding settings, so the two must
  // be changed together.
  c.priceDecimals = digit(f->dsimlpri);
  c.quantityDecimals = digit(f->dsimlqty);
  c.factorDecimals = digit(f->dsimlfac);
  SetCompanyPriceDecimals(c.priceDecimals);
  SetCompanyQuantityDecimals(c.quantityDecimals);
  SetCompanyFactorDecimals(c.factorDecimals);

  SetLogCompanyName();

  for (int i = 0; i < kLinkAccountSlots; ++i) copyField(c.linkAccounts[i], f->*kLinkAccountFields[i]);

  FIELD4* const lines[5] = {f->crline_a, f->crline_b, f->crline_c, f->crline_d, f->crline_e};
  FIELD4* const levels[5] = {f->crline_a_l, f->crline_b_l, f->crline_c_l, f->crline_d_l, f->crline_e_l};
  for (int i = 0; i < 5; ++i) {
    c.creditLines[i] = f4double(lines[i]);
    c.creditLevels[i] = f4int(levels[i]);
  }

  c.minimumWithholdingPayment = f4double(f->mintaxamt);
  // The cast keeps bytes above 127 from turning negative where char is signed; 'Y' gives 89.
  c.priceChangeRule = static_cast<unsigned char>(firstChar(f->chgsalpr));
  c.approvalMethod = static_cast<unsigned char>(firstChar(f->approv_met));
  c.purchaseVatProrating = firstChar(f->pvatprorat);
  char policy = firstChar(f->negallow);
  // Anything but the three known letters, a blank included, falls back to 'N'.
  c.negativeStockPolicy = policy == 'Y' || policy == 'N' || policy == 'A' ? policy : 'N';
  c.vatRefundablePercent = f4double(f->pvat_rf);
  c.vatNonRefundablePercent = f4double(f->pvat_nrf);

  char switches[31];
  copyField(switches, f->switches);
  // Positions count from 1, so at(17) reads switches[16]. A position past the end of the text
  // reads as a blank, so a shorter field leaves the later switches unset.
  auto at = [&](size_t n) { return n <= std::strlen(switches) ? switches[n - 1] : ' '; };
  c.blankTaxIdAllowed = at(17) == 'Y';
  c.billBeforeInactive = at(18) == 'Y';
  c.billToInactive = at(19) == 'Y';
  c.quotedPriceWithoutAsking = at(20) == 'Y';
  c.updateForwardFromLots = at(27) == 'Y';
  // Reversed test: a blank or missing character gives true, and only 'Y' ends the exemption.
  c.salesOrdersExemptFromPeriodCheck = at(28) != 'Y';
  c.purchaseOrdersExemptFromPeriodCheck = at(29) != 'Y';
}

// A second handle on base under alias; the failure box names the table, or
// named when given.
void openClone(CQVData* db, DATA4* base, const char* alias, DATA4* CQVData::* member, TAG4* order,
               bool reorderWhenOpen, const char* named = nullptr) {
  // An engine error still pending stops the work here, so after one failure the next clones of a
  // group are not tried.
  if (error4code(&db->cb4) != 0) return;
  if (DATA4* open = code4data(&db->cb4, alias)) {
    // For an order that depends on a company setting: a handle left open from before may still be
    // on the other tag.
    if (reorderWhenOpen) d4tagSelect(open, order);
    return;
  }
  if (base == nullptr) return;
  DATA4* clone = d4openClone(base);
  if (clone == nullptr) {
    ShowLibErrorBox(kLibMsgNoSecondHandle, named != nullptr ? named : d4alias(base));
    return;
  }
  // The clone gets its own array of field pointers, since those of the base handle refer to the
  // base's record buffer. If the memory cannot be had, the clone is closed again and the member
  // stays as it was.
  auto** fields = static_cast<FIELD4**>(u4alloc(static_cast<long>(sizeof(FIELD4*)) * (d4numFields(clone) + 1)));
  if (fields == nullptr) {
    d4close(clone);
    return;
  }
  InitFld(clone, fields);
  clone->pFld = fields;
  d4aliasSet(clone, alias);
  d4tagSelect(clone, order);
  db->*member = clone;
}

}  // namespace

// ---------------------------------------------------------------------------

int SetStartupPaths(int argc, const char* const* argv) {
  namespace fs = std::filesystem;
  std::string program = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  program = xb::normalizeSeparators(program);
  // A bare name holds no folder. If the link cannot be read, the program is taken to be in the
  // current folder.
  if (program.find('/') == std::string::npos) {
    // Started through the search path: the running file tells where it is.
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    program = ec ? "./" + program : self.string();
  }
  std::error_code ec;
  program = fs::absolute(program, ec).lexically_normal().string();

  size_t cut = program.find_last_of('/');
  std::string withSeparator = program.substr(0, cut + 1);
  // "/opt/app/prog" gives "/opt/app" and the prefix "/opt/app/". "/prog" gives an empty folder,
  // which becomes "/.".
  std::string programDir = program.substr(0, cut);
  // A program in the root keeps the separator and a dot.
  if (programDir.empty() || programDir.back() == ':') programDir = withSeparator + ".";
  std::string secureDir = withSeparator + "SECURE";

  std::string dataDir;
  // Counts only as the sole argument and joined to its path: "-d/data/abc". With a second argument
  // the default folder is used.
  bool fromCommandLine = argc == 2 && argv[1] != nullptr && std::strncmp(argv[1], "-d", 2) == 0;
  dataDir = fromCommandLine ? xb::normalizeSeparators(argv[1] + 2) : withSeparator + "DAT";
  // A relative path is resolved against the current folder now, so a later change of folder does
  // not move the data. Ending separators are then dropped, except for the root itself.
  dataDir = fs::absolute(dataDir, ec).lexically_normal().string();
  while (dataDir.size() > 1 && dataDir.back() == '/') dataDir.pop_back();

  // All three are measured before any is stored, so a failure leaves the earlier paths whole. A
  // length equal to kPathSize is refused too, as the zero byte needs room.
  for (const std::string* s : {&programDir, &secureDir, &dataDir})
    if (s->size() >= static_cast<size_t>(kPathSize)) return -1;

  std::snprintf(prog_path, kPathSize, "%s", programDir.c_str());
  std::snprintf(sec_path, kPathSize, "%s", secureDir.c_str());
  std::snprintf(is_path, kPathSize, "%s", dataDir.c_str());
  g_from_command_line = fromCommandLine;
  SetLanguageDir((withSeparator + "THAI").c_str());
  date4today(g_working_date);
  g_working_date[8] = 0;
  return 0;
}

bool DataFolderFromCommandLine() { return g_from_command_line; }

// Points to the one shared buffer: its text changes with the next SetWorkingDate, so a caller that
// needs the old date must copy it.
const char* WorkingDate() { return g_working_date; }

void SetWorkingDate(const char* date) {
  // Filled with blanks first, so a short date is padded and null gives a blank date: "202401"
  // becomes "202401" and two blanks.
  std::memset(g_working_date, ' ', 8);
  if (date != nullptr) std::memcpy(g_working_date, date, std::min<size_t>(std::strlen(date), 8));
  g_working_date[8] = 0;
}

// ---------------------------------------------------------------------------

double ReadProgramDbVersion() {
  std::string path = folderFile(prog_path, "DB_FILES/DB_VER.REF");
  double v = 0.0;
  if (!fileExists(path)) {
    v = -1.0;
  } else if (!readVersionLine(path.c_str(), &v)) {
    v = -2.0;
  } else if (!(v > 0.0)) {
    v = -3.0;
  }
  g_program_version = v;
  return v;
}

double ProgramDbVersion() { return g_program_version; }
void SetProgramDbVersion(double version) { g_program_version = version; }

double ReadDbVersion(const char* folder, int write) {
  std::string path = folderFile(folder, "DB_VER.REF");
  // Comes before the write branch, so a missing file is never created by a rewrite.
  if (!fileExists(path)) return kVersionMissing;
  if (write) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return kVersionUnreadable;
    bool ok = std::fputs("1.22", f) >= 0;
    // Text may leave the buffer only at fclose, so its result counts too. It stands first in the
    // condition so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1.22 : kVersionUnreadable;
  }
  double v = 0.0;
  if (!readVersionLine(path.c_str(), &v)) return kVersionUnreadable;
  // A line that is no number also arrives as 0 and gives 93.
  return v == 0.0 ? kVersionZero : v;
}

// ---------------------------------------------------------------------------

void SetSessionUser(const char* userId, int level, char language) {
  g_user_id = userId != nullptr ? userId : "";
  g_user_level = level;
  // Any code but 'E' becomes 'T', so the rest of the program meets just these two.
  g_language = language == 'E' ? 'E' : 'T';
}
// The pointer holds only until the next SetSessionUser.
const char* SessionUserId() { return g_user_id.c_str(); }
int SessionUserLevel() { return g_user_level; }
char SessionLanguage() { return g_language; }
void SetAuthorizingUser(const char* userId) { g_auth_user = userId != nullptr ? userId : ""; }
const char* AuthorizingUserId() { return g_auth_user.c_str(); }
void SetAuditMode(bool on) { g_audit_mode = on; }
bool AuditMode() { return g_audit_mode; }

// ---------------------------------------------------------------------------

const CompanyValues& Company() { return g_company; }

int ReloadLinkAccounts(CQVData* db) {
  // Uses the handle already open when there is one. ISINFO stays open afterwards and stands on
  // record 1.
  DATA4* info = db->ISINFO_data != nullptr ? db->ISINFO_data : UseISINFO(*db);
  if (info == nullptr || d4go(info, 1) != 0) return -1;
  ISINFO_FLD* f = GetFldISINFO(*db);
  for (int i = 0; i < kLinkAccountSlots; ++i) copyField(g_company.linkAccounts[i], f->*kLinkAccountFields[i]);
  return 0;
}

void ResetCompanyValues() {
  // Clearing the bytes works because the struct holds only plain characters, numbers and switches.
  // A member with a constructor, such as std::string, would break it.
  std::memset(static_cast<void*>(&g_company), 0, sizeof g_company);
  copyText(g_company.mainLocation, "01  ");
  for (int i = 0; i < kJournalBookSlots; ++i) copyText(g_company.journalBooks[i], kJournalBookDefaults[i]);
  g_unposted_notice_due = true;
}

namespace {
struct InitialValues {
  // Runs before main, so Company() gives the defaults even when no company has been opened.
  InitialValues() { ResetCompanyValues(); }
} g_initial_values;
}  // namespace

int IsCompanyFolder(const char* folder, char* pathOut) {
  std::string path = folderFile(folder, "ISINFO.DBF");
  // Filled before the test, so the caller has the path for a message even when the result is 0.
  if (pathOut != nullptr) std::snprintf(pathOut, kPathSize, "%s", path.c_str());
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  struct stat st{};
  // Opening for reading also succeeds on a folder, so the type is checked on the open file.
  bool file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return file ? 1 : 0;
}

void CopyFieldText(char* dest, FIELD4* f) {
  if (dest == nullptr) return;
  int n = f != nullptr ? f4len(f) : 0;
  // No size is passed: dest must hold the field's width plus one byte. A null field gives an empty
  // text.
  if (n > 0) std::memcpy(dest, f4ptr(f), static_cast<size_t>(n));
  dest[n > 0 ? n : 0] = 0;
}

namespace {
CompanyOpenedHook g_companyOpenedHook = nullptr;
}  // namespace

int OpenCompanyData(CQVData* db) {
  if (db == nullptr) return -1;
  // A restore killed while it swapped the tables: all old or all new ones
  // (the company table itself may be the one in between).
  tables::CompleteTableReplace(is_path);
  if (!IsCompanyFolder(is_path, nullptr)) {
    ShowErrorBox(kMsgNoCompanyFolder, is_path);
    return -1;
  }
  // A save that a killed program left half done is put back before anyone
  // reads the company's tables, over indexes rebuilt where that program was
  // killed mid-write.
  RecoverCompanySaves(db, is_path);
  // Temporary files of an index rebuild or pack that was killed, and those
  // a killed backup left in the system's temporary folder.
  RemoveLeftTempFiles(is_path, nullptr);
  backup::RemoveLeftCodecFiles();
  allocateKeptParameterRecord();
  // The kept parameters are a company's: another one starts from blank ones.
  if (g_kept_isfld_company != is_path) {
    // The buffer keeps its size; only its content is blanked. Opening the same folder again leaves
    // the kept parameters alone.
    std::fill(g_kept_isfld.begin(), g_kept_isfld.end(), ' ');
    g_kept_isfld_company = is_path;
  }

  double dataVersion = ReadDbVersion(is_path, 0);
  // Only a warning: old data are still opened.
  if (dataVersion < g_program_version) ShowWarningBox(kMsgOldDataVersion, dataVersion, g_program_version);

  // Must be asked before UseISINFO, after which the table is open either way. Tables the caller
  // had open are left open at the end.
  bool openedInfo = code4data(&db->cb4, "ISINFO") == nullptr;
  DATA4* info = UseISINFO(*db);
  bool openedRun = false;
  // A failure has been shown by the engine's box; its code is cleared with
  // the tables closed, so that the object serves the next opening.
  auto closeOpened = [&] {
    // Cleared before closing and again after it, as closing may leave a new code.
    error4set(&db->cb4, 0);
    if (openedRun) CloseISRUN(*db);
    if (openedInfo) CloseISINFO(*db);
    error4set(&db->cb4, 0);
  };
  if (info == nullptr) {
    error4set(&db->cb4, 0);
    return -1;
  }
  if (d4recWidth(info) > kMaxCompanyRecord || d4numFields(info) < kMinCompanyFields) {
    ShowErrorBox(kMsgCompanyRecordTooLong, is_path);
    closeOpened();
    return -1;
  }

  bool haveRun = fileExists(folderFile(is_path, "ISRUN.CDX"));
  if (haveRun) {
    openedRun = code4data(&db->cb4, "ISRUN") == nullptr;
    if (openedRun) {
      // A failed selection leaves nothing of ours to close; the error test below decides whether
      // the opening goes on.
      if (SelectISRUN4(*db) == nullptr) openedRun = false;
    }
  }
  if (error4code(&db->cb4) != 0) {
    closeOpened();
    return -1;
  }

  d4top(info);
  ISINFO_FLD* f = GetFldISINFO(*db);
  if (!checkOnlineMark(db, info, f)) {
    // A refusal closes everything in db, also tables that were open before this call, unlike
    // closeOpened.
    CloseAllTables(db);
    return -1;
  }

  // Stored before the loading, which uses it to decide on the branch fields.
  g_company.dataVersion = dataVersion;
  loadCompanyValues(db, haveRun);
  // From here on f must not be used, as its table may be closed. The values needed later were
  // copied into g_company.
  closeOpened();
  if (g_companyOpenedHook) g_companyOpenedHook(g_company, is_path, sec_path);
  return 0;
}

void SetCompanyOpenedHook(CompanyOpenedHook hook) { g_companyOpenedHook = hook; }

void SaveIsfldRecord(CQVData* db) {
  DATA4* d = db != nullptr ? code4data(&db->cb4, "ISFLD") : nullptr;
  if (d == nullptr || g_kept_isfld.empty()) return;
  // The record width can differ between the kept buffer and the open table, so only the shorter
  // length is copied; the rest of the buffer keeps its content.
  size_t n = std::min(g_kept_isfld.size(), static_cast<size_t>(d4recWidth(d)));
  std::memcpy(g_kept_isfld.data(), d4record(d), n);
}

void RestoreIsfldRecord(CQVData* db) {
  DATA4* d = db != nullptr ? code4data(&db->cb4, "ISFLD") : nullptr;
  if (d == nullptr || g_kept_isfld.empty()) return;
  size_t n = std::min(g_kept_isfld.size(), static_cast<size_t>(d4recWidth(d)));
  // Changes the record buffer in memory only; nothing is written to the table here.
  std::memcpy(d4record(d), g_kept_isfld.data(), n);
}

void CloseAllTables(CQVData* db) {
  if (db == nullptr) return;
  code4close(&db->cb4);
// Builds each member name from the table list: an entry ABC resets ABC_data. The second handles
// are reset one by one below.
#define QV_FORGET(T) db->T##_data = nullptr;
  QV_TABLE_LIST(QV_FORGET)
#undef QV_FORGET
  for (DATA4* CQVData::* clone : {&CQVData::APTRNX_data, &CQVData::ARTRNX_data, &CQVData::BKTRNX_data,
                                  &CQVData::GLPTT_X_data, &CQVData::SCUSERX_data, &CQVData::STCRDX_data,
                                  &CQVData::STLOTX_data, &CQVData::STLOCX_data, &CQVData::STMASX_data})
    db->*clone = nullptr;
}

void OpenStockClones(CQVData* db) {
  if (db == nullptr) return;
  // Both base tables are opened before any clone; if either fails, none is made.
  DATA4* cards = UseSTCRD(*db);
  DATA4* locations = UseSTLOC(*db);
  if (cards == nullptr || locations == nullptr) return;
  STCRD_TAG* cardTags = GetTagSTCRD(*db);
  // The lot order follows the company's costing by location, so "STLOTX" is set to it again even
  // when already open. "STCRDX" stays on tag8.
  TAG4* lotOrder = g_company.costByLocation ? cardTags->tag9 : cardTags->tag8;
  openClone(db, cards, "STLOTX", &CQVData::STLOTX_data, lotOrder, true);
  openClone(db, cards, "STCRDX", &CQVData::STCRDX_data, cardTags->tag8, false);
  openClone(db, locations, "STLOCX", &CQVData::STLOCX_data, GetTagSTLOC(*db)->tag1, false);
}

void OpenStockItemClone(CQVData* db) {
  if (db == nullptr) return;
  DATA4* items = UseSTMAS(*db);
  if (items == nullptr) return;
  openClone(db, items, "STMASX", &CQVData::STMASX_data, GetTagSTMAS(*db)->tag1, false);
}

void OpenArClones(CQVData* db, bool notes) {
  if (db == nullptr) return;
  const char* alias = notes ? "ARTRNXY" : "ARTRNX";
  DATA4* documents = UseARTRN(*db);
  if (documents == nullptr) return;
  // Either alias fills the same member ARTRNX_data. The alias is passed again as the name for the
  // failure box, which would otherwise name the base table.
  openClone(db, documents, alias, &CQVData::ARTRNX_data, GetTagARTRN(*db)->tag1, false, alias);
}

void OpenApClones(CQVData* db, bool notes) {
  if (db == nullptr) return;
  const char* alias = notes ? "APTRNXY" : "APTRNX";
  DATA4* documents = UseAPTRN(*db);
  if (documents == nullptr) return;
  openClone(db, documents, alias, &CQVData::APTRNX_data, GetTagAPTRN(*db)->tag1, false, alias);
}

int VoucherNumberLayout(char setting) {
  // '3' gives 3. Letters other than 'Y' and 'y', and a blank, give 0.
  if (setting >= '0' && setting <= '9') return setting - '0';
  return setting == 'Y' || setting == 'y' ? 1 : 0;
}
