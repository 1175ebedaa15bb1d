* Quantity delivered from a sales-order line
[General]
ConfirmToSave=N
[Field]
OESOIT->STKCOD,,,0,,,,,,Item
OESOIT->STKDES,,,1,,,,,,Description
OESOIT->ORDQTY,,,0,,,,,decimal_qty(),Remaining
OESOIT->CANQTY,,,1,,,vivcmk_remqty,,decimal_qty(),Quantity to Deliver
OESOIT->UNITPR,,,1,,,,,decimal_pri(),Unit Price
OESOIT->DISC,,,1,,,,,,Discount
OESOIT->FREE,,,1,,,vivcmk_free,,!,Free (Y)
OESOIT->LOCCOD,,,1,,,,,!!!!,Location
