* Selling unit of an order line
[General]
ConfirmToSave=N
[Field]
OESOIT->STKCOD,,,0,,,,,,Item Code
STMAS->QUCOD,,,0,,,,,,Stocking Unit
OESOIT->TQUCOD,,,1,,,v_squ,,,Selling Unit
OESOIT->TFACTOR,,,1,,,v_sfactor,,decimal_fac(),Ratio
