* สร้างรายงานใหม่: รายงานต้นแบบ (F6 รายงานมาตรฐาน, Ctrl+F6 รายงานของผู้ใช้) รหัสใหม่และชื่อใหม่
[General]
File=ISREP
ConfirmToSave=N
[Field]
USERID,EditBt,isrepsl,1,,,v_copyFrom,,!!!!!!!!,รายงานต้นแบบ
FNAME,,,1,,,v_fname,,!!!!!!!!,รหัสใหม่
DESC,,,1,,,,,,ชื่อใหม่
