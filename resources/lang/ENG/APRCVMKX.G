* Quantity received from a purchase-order line
[General]
ConfirmToSave=N
[Field]
POPRIT->STKCOD,,,0,,,,,,Item
POPRIT->STKDES,,,1,,,,,,Description
POPRIT->REMQTY,,,0,,,,,decimal_qty(),Outstanding
POPRIT->CANQTY,,,1,,,vrcvmk_remqty,,decimal_qty(),Quantity to Receive
POPRIT->UNITPR,,,1,,,,,decimal_pri(),Unit Price
POPRIT->DISC,,,1,,,,,,Discount
POPRIT->FREE,,,1,,,vrcvmk_free,,!,Free (Y)
POPRIT->LOCCOD,,,1,,,,,!!!!,Location
POPRIT->ITEMVAT,,,1,,,,,!,Line VAT (0/1)
