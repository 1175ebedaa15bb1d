[General]
ConfirmToSave=N
[Field]
ISFLD->APPDAT,,,1,,,v_appdat,,,วันนัดรับชำระ
