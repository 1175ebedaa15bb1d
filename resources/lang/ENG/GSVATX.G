* Sales tax entry of a journal voucher, from its sales VAT page
[General]
ConfirmToSave=N
[Field]
ISVAT->REFNUM,,,1,,,v_refdup,,,Tax Invoice No.
ISVAT->VATDAT,,,1,,,v_vatdat,,,Tax Invoice Date
ISVAT->DOCNUM,,,0,,,,,,Internal Document No.
ISVAT->DOCDAT,,,0,,,,,,Document Date
ISVAT->VATPRD,,,1,,,,,,VAT Month
ISVAT->VATLATE,,,1,,,"vb_pickup(Y,N)",,!,Late Entry  [Y/N]
ISVAT->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,Department
ISVAT->DESCRP,,,1,,,v_descrp,,,Customer Name  (Name;Title Tax-ID Branch)
ISVAT->TAXID,,,1,,,,,,Tax ID
ISVAT->ORGNUM,,,1,,,v_orgnum,,,Branch No.
ISVAT->AMT01,,,1,,,,,999999999.99,Amount before VAT
ISVAT->VAT01,,,2,,,v_vatamt,,999999999.99,VAT
