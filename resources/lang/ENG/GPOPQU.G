* Purchasing unit of an order line
[General]
ConfirmToSave=N
[Field]
POPRIT->STKCOD,,,0,,,,,,Item Code
STMAS->QUCOD,,,0,,,,,,Stocking Unit
POPRIT->TQUCOD,EditBt,pqutabsl,1,,,v_pqu,,,Purchasing Unit
POPRIT->TFACTOR,,,1,,,v_sfactor,f_pfactor,decimal_fac(),Ratio
