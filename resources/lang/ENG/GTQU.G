* Receive/issue unit of a stock document line
[General]
HelpFile=gtqu.htm
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,Stock Code
STMAS->QUCOD,,,0,,,,,,Base Unit
STCRD->TQUCOD,EditBt,squtabsl,1,,,v_squ,,,Unit
STCRD->TFACTOR,,,1,,,v_sfactor,f_tfactor,decimal_fac(),Factor
STCRD->TRNQTY,,,0,,,,,decimal_qty(),Quantity
