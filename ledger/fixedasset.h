// Fixed assets: the depreciation of the 24 periods of an asset (straight
// line or declining balance, spread over the periods by days), the period
// depreciation vouchers every asset posts into ("FA" + YYMM + counter, in the
// company's depreciation book), and the saves of the asset file that keep
// those vouchers equal to the sum of the assets.
//
// The routines work on the current FAMAS record buffer of the database
// object. Amounts in a locked period never change: a save that would change
// one is refused (message 1190), and the full postings leave the locked
// periods' vouchers as they are.
#pragma once

#include <string>

struct CQVData;

constexpr int kMsgAssetCodeMissing = 4;              // with the code
constexpr int kMsgAssetCodeChanged = 559;           // activity log, authorisation
constexpr int kMsgAssetsRecalculated = 633;
constexpr int kMsgAssetLockedPeriod = 1190;
constexpr int kMsgAssetAccountSetMissing = 1191;     // with the set and the code
constexpr int kMsgLedgerLinkOff = 2162;
constexpr int kMsgPreDepreciationMethod = 2950;
constexpr int kMsgRepostAssetsQuestion = 2956;

// The company's depreciation book (FADPRJNL) among the journal-book slots.
constexpr int kDepreciationBookSlot = 14;

// "FA", the year's last two digits (Buddhist era while the era flag is on),
// the month, the counter in four digits and two blanks: 12 characters and a
// zero byte into number (13 bytes).
void BuildDepreciationVoucherNumber(const char* date, int counter, char* number);
// The voucher of period n (1..24): its date (the period's end, 8 characters
// and a zero byte) and number. The counter starts at 1 in every period whose
// end falls in another month than the previous period's end and counts up
// within one month. 0, or -1 when n is outside the period table.
int GetDepreciationVoucherOfPeriod(int n, char* date, char* number);

// The date the asset's life ends: STRDAT with its year raised by LIFE
// (29 February rolls on to 1 March); blank for a blank start.
std::string GetAssetLifeEnd(const char* startDate, int life);
// The period holding the last day of the current asset's life (the day
// before GetAssetLifeEnd), or -1 when it lies outside the 24 periods.
int GetAssetLifeEndPeriod(CQVData* db);

// The yearly rate a life gives: straight line ("1") 100 / life (0 for no
// life); declining balance ("2") 100 x (1 - (salvage / cost) ^ (1 / life))
// when life, salvage and cost are above 0; otherwise rate unchanged.
double AssetRateFromLife(char method, int life, double cost, double salvage, double rate = 0);

// Distributes one year's depreciation (yearly) over periods from..to (1..12
// or 13..24) of the current asset by days, lowering *open, the amount still
// to depreciate. Writes only the periods it fills.
void SpreadAssetDepreciation(CQVData* db, int from, int to, double yearly, double* open);

// Computes the current asset's 24 period amounts in place. With check and
// the amounts the asset had before (kept, 24), an amount changed in a locked
// period shows 1190 (unless quiet) and answers 0; otherwise 1.
int ComputeAssetDepreciation(CQVData* db, int check, const double* kept, bool quiet = false);

// Merges the current asset's 24 period amounts into the period vouchers
// (reverse swaps debit and credit). The link off shows 2162, a missing
// account set 1191; neither is a failure. 0, or -1 when a voucher could not
// be written (the caller's save fails).
int PostAssetDepreciation(CQVData* db, int reverse);

// Rebuilds the voucher of every open period from all assets; with recalc
// every asset is computed and written first. An asset whose new amounts
// would change a locked period keeps its stored amounts and is named in the
// run log when one is open. Each period is one save. 0, or -1 when a save
// failed (the periods before it stay rebuilt).
int PostDepreciationVouchers(CQVData* db, int recalc);
// Deletes every "FA" voucher dated in an open period, then
// PostDepreciationVouchers(db, 1). 0 or -1.
int RepostDepreciationVouchers(CQVData* db);

// --- Saves of the asset file (each one LedgerSave) -------------------------

// What an edit began with: the 24 amounts, the account set and department.
struct AssetKept {
  double amounts[24] = {};
  char acccod[5] = "    ";
  char depcod[5] = "    ";
};
// The current record's amounts, account set and department.
AssetKept KeepAsset(CQVData* db);

// Appends the asset of the record buffer. With depreciate (FASTYP "Y" and
// the company's automatic depreciation on) it is computed first (against
// zero amounts: 1190 refuses the add) and posted. 0 written, -1 refused or
// failed (shown; nothing written).
int AddAsset(CQVData* db, bool depreciate);
// Writes the edited current record: computes it against kept (1190: 1,
// nothing written) and posts the change (the difference, or the old amounts
// off the old account set and department and the new ones on). 0 written,
// 1 refused, -1 failed.
int SaveEditedAsset(CQVData* db, const AssetKept& kept);
// Deletes the current asset with its remarks, taking its amounts off the
// vouchers. An amount in a locked period refuses the delete (1190). 0
// deleted, 1 refused, -1 failed.
int DeleteAsset(CQVData* db);
// Gives the current asset the new code (its remarks follow) and stamps the
// authorising user. 0 written, -1 failed.
int RenameAsset(CQVData* db, const char* newCode);
// The one-time conversion of the asset file (the 26th character of the
// company's switches): pre-depreciation blanked, a blank FASTYP made "Y",
// DPRMONLY "Y" unless "N". 1 converted now, 0 done before, -1 failed.
int UpgradeAssetFile(CQVData* db);
