* Quantity and unit of a purchase line
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,Item Code
STCRD->STKDES,,,0,,,,,,Description
STMAS->QUCOD,,,0,,,,,,Stock Unit
STCRD->TQUCOD,EditBt,pqutabsl,1,,,v_pqu,,,Unit
STCRD->TFACTOR,,,1,,,,f_pfactor,decimal_fac(),Factor
STCRD->TRNQTY,,,0,,,,,decimal_qty(),Quantity
