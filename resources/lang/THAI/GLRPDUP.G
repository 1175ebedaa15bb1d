* คัดลอกงบการเงิน
[General]
ConfirmToSave=N
[Field]
ISFLD->DOCNUM1,EditBt,glrepsl,1,,,,,!!!!!!!!,งบต้นแบบ
ISFLD->DOCNUM2,,,1,,,,,!!!!!!!!,รหัสงบใหม่
