* Clearing of files: what goes
[General]
HelpFile=zap.htm
ConfirmToSave=N
[Field]
ZAP_BF,CheckBox,Y,0,,,,,,Balance Forward of All Module
ZAP_DOC,CheckBox,Y,0,,,,,,All Daily Transaction
ZAP_ARMAS,CheckBox,Y,1,,,,,,Customer File
ZAP_APMAS,CheckBox,Y,1,,,,,,Supplier File
ZAP_OESLM,CheckBox,Y,1,,,,,,Salesman File
ZAP_BKMAS,CheckBox,Y,1,,,,,,Bank Account File
ZAP_STMAS,CheckBox,Y,1,,,,,,Stock Master File
ZAP_ISSN,CheckBox,Y,1,,,,,,Product Serialize File
ZAP_GLACC,CheckBox,Y,1,,,,,,Chart of Accounts
ZAP_FAMAS,CheckBox,Y,1,,,,,,Fixed Asset File
