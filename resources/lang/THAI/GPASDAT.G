* วันที่เช็คผ่าน
[General]
ConfirmToSave=N
[Field]
ISFLD->PASDAT,,,1,,,v_pasdat,,,วันที่เช็คผ่าน
