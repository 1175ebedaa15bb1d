* Journal book: extended information
[General]
File=ISRUN
ConfirmToSave=N
[Field]
DOCCOD,Static,,0,,,,,,Book Code
POSDES,,,1,,,,,,Name (Thai)
POSDES2,,,1,,,,,,Name (English)
PREFIX,,,1,,,v_prefix,,!!,Prefix of the voucher numbers
DOCNUM,,,1,,,fill_zero,,9999999,Next number to issue
APPROV_LEV,,,1,,,,,9,Authorize Level for Approve  [ 0=Do not approve,  or 1-9 ]
APPROV_MET,,,1,,,"vb_pickup(1,2)",,9,Approve Method  [ 1=Print first, 2=Approve first ]
REPRN_LEV,,,1,,,,,9,Authorize Level for Reprint  [ 0=Do not authorize,  or 1-9 ]
SRV_VATTYP,,,1,,,"vb_pickup(Y,N)",,!,Manual Dr/Cr Order  [ Y/N ]
