* Cheque returned, void or written off
[General]
ConfirmToSave=N
[Field]
TRNDAT,,,1,,,,,,Date
REMARK,,,1,,,,,,Reason
BNKACC,EditBt,bkmasxsl,1,,,,,!!,Pay-in Bank
