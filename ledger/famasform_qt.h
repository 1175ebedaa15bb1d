// The fixed assets file (command 45056): the asset record form with its
// depreciation of the 24 periods, the sale, the full re-postings of the
// depreciation vouchers, the change of an asset code, remarks and the
// asset's print form. The computation and the saves are ledger/fixedasset.h.
#pragma once

#include "forms/moduleframe_qt.h"
#include "ledger/fixedasset.h"

constexpr int kCmdFixedAssets = 45056;
constexpr int kCmdSellAsset = 46001;
constexpr int kCmdRepostAssets = 46002;
constexpr int kCmdRecalcAssets = 46003;
constexpr int kCmdAssetPrintFirst = 46004;
constexpr int kCmdAssetPrintLast = 46011;
constexpr int kCmdAssetRemarks = 53518;
constexpr int kCmdAssetChangeCode = 53550;
constexpr int kCmdAssetChangeCodeAlt = 53551;
constexpr int kCmdAssetFindCode = 53601;
constexpr int kCmdAssetFindName = 53613;
constexpr int kAssetDialog = 6000;
constexpr int kAssetCodeDialog = 6004;
constexpr int kAssetSaleDialog = 6005;
constexpr const char* kAssetScreen = "FAMAS.SCN";
constexpr const char* kAssetSaleScreen = "FASOLD.G";
constexpr const char* kAssetCodeScreen = "GISFIXFA.G";

// The asset screen's own callbacks, in the screen's order.
extern const CallbackEntry kAssetFormCallbacks[];

class CFamasForm : public CDataForm {
  Q_OBJECT

 public:
  explicit CFamasForm(QWidget* parent = nullptr);

  // Opens the company's tables and the screen, converts the asset file once;
  // false when the company data cannot be used (the frame closes).
  bool InitialUpdate();

  int BeforeAdd() override;
  int BeforeEdit() override;
  int OnAdd() override;
  int OnEdit() override;
  int OnDelete() override;

  bool OnCommand(int command);
  // The asset's print form: 53517 and Alt+P, Alt+2, Alt+3 print forms 1 to
  // 3; 46004 to 46011 print or keep the form as their string says.
  void OnPrintCommand(int command) override;
  void SellAsset();
  // 46002 (recalculate false) and 46003.
  void RepostAll(bool recalculate);
  void ChangeAssetCode();

 private:
  AssetKept kept_;
  int printForm_ = 1;
};

class CFamasFrame : public CModuleFrame {
  Q_OBJECT

 public:
  explicit CFamasFrame(QWidget* parent = nullptr);
  bool OnFrameCommand(int command) override;
  CFamasForm* Form() const { return form_; }

 private:
  CFamasForm* form_;
};

// Registers the frame of command 45056.
void RegisterFixedAssetFrame();
