* สำเนาสินค้าชุดเป็นรหัสใหม่
[General]
HelpFile=stbom.htm
ConfirmToSave=N
[Field]
ISFLD->STKCOD1,EditBt,stmassl,1,,,,,,สำเนาจากรหัส
ISFLD->STKCOD2,,,2,,,v_stkcod2,,,รหัสใหม่
