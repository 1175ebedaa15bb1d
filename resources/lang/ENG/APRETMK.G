* Values of a received line returned or credited
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,EditBt,stmassl_not4,1,,,vapretmk_stkcod,,,Item
STCRD->STKDES,,,1,,,,,,Description
STCRD->TRNQTY,,,0,,,,,decimal_qty(),Received Quantity
STCRD->REMQTY,,,1,,,vapretmk_qty,,decimal_qty(),Quantity to Return
STCRD->UNITPR,,,1,,,vapretmk_calnet,,decimal_pri(),Unit Price
STCRD->DISC,,,1,,,vapretmk_disc,,,Discount
STCRD->TRNVAL,,,0,,,,,,Amount
STCRD->FREE,,,1,,,vapretmk_free,,!,Free (Y)
STCRD->RETSTK,,,1,,,,,!,Out of Stock (Y/N)
STCRD->LOCCOD,,,1,,,,,!!!!,Location
