* Voucher to reimburse: the disbursements to gather
[General]
ConfirmToSave=N
[Field]
ISFLD->DOCNUM1,,,1,,,,,,From Document No.
ISFLD->DOCNUM2,,,1,,,,,,To Document No.
ISFLD->DATE1,,,1,,,,,,From Date
ISFLD->DATE2,,,1,,,,,,To Date
