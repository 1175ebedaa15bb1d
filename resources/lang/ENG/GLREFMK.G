* Reference of a voucher in reference marking
[General]
ConfirmToSave=N
[Field]
GLJNL->VOUCHER,,,0,,,,,,Voucher No.
GLJNL->REFNUM,,,2,,,,,,Reference
