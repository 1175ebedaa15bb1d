* Quantity and unit of a sales line
[General]
ConfirmToSave=N
[Field]
STCRD->STKCOD,,,0,,,,,,Item Code
STCRD->STKDES,,,0,,,,,,Description
STCRD->TQUCOD,EditBt,squtabsl,1,,,v_squ,,,Unit
STCRD->TFACTOR,,,1,,,v_sfactor,f_sfactor,decimal_fac(),Factor
STCRD->TRNQTY,,,0,,,,,decimal_qty(),Quantity
