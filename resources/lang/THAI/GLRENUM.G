* เรียงลำดับที่รายการของงบใหม่
[General]
ConfirmToSave=N
[Field]
ISFLD->PAGE1,,,1,,,,,9999,เริ่มที่เลข
ISFLD->PAGE2,,,1,,,,,9999,เพิ่มทีละ
