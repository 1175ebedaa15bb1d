* Values of an invoice line returned
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,Item
STCRD->STKDES,,,0,,,,,,Description
STCRD->TRNQTY,,,0,,,,,decimal_qty(),Invoiced Quantity
STCRD->REMQTY,,,1,,,varretmk_calnet,,decimal_qty(),Quantity to Return
STCRD->UNITPR,,,1,,,varretmk_calnet,,decimal_pri(),Unit Price
STCRD->DISC,,,1,,,varretmk_disc,,,Discount
STCRD->TRNVAL,,,0,,,,,,Amount
STCRD->FREE,,,1,,,varretmk_free,,!,Free (Y)
STCRD->RETSTK,,,1,,,,,!,Back to Stock (Y/N)
STCRD->LOCCOD,,,1,,,,,!!!!,Location
