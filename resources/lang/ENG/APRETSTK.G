* Whether the goods of a returned line leave the stock
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,Item Code
STCRD->STKDES,,,0,,,,,,Description
STCRD->TRNQTY,,,0,,,,,decimal_qty(),Quantity
STCRD->RETSTK,,,1,,,,,!,Out of stock (Y/N)
