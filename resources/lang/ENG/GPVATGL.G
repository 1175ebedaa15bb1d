* Purchase tax entry of a journal voucher, opened by its Purchase Tax line
[General]
ConfirmToSave=N
[Field]
ISVAT->DOCNUM,,,1,,,v_vatdup,f_selfadd,,Internal Document No.
ISVAT->DOCDAT,,,1,,,,f_selfadd,,Document Date
ISVAT->REFNUM,,,1,,,v_refdup,,,Tax Invoice No.
ISVAT->VATDAT,,,1,,,v_vatdat,,,Tax Invoice Date
ISVAT->VATPRD,,,1,,,,,,VAT Month
ISVAT->VATLATE,,,1,,,"vb_pickup(Y,N)",,!,Late Entry  [Y/N]
ISVAT->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,Department
ISVAT->DESCRP,,,1,,,v_descrp,,,Supplier Name  (Name;Title Tax-ID Branch)
ISVAT->TAXID,,,1,,,,,,Tax ID
ISVAT->ORGNUM,,,1,,,v_orgnum,,,Branch No.
ISVAT->AMT01,,,1,,,,,999999999.99,Amount before VAT (refundable)
ISVAT->VAT01,,,1,,,v_vatamt,,999999999.99,VAT (refundable)
ISVAT->AMT02,,,1,,,,,999999999.99,Amount before VAT (not refundable)
ISVAT->VAT02,,,2,,,v_vatamt2,,999999999.99,VAT (not refundable)
