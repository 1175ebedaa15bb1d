* รหัส ชื่อ รายงานต้นแบบ และค่าเพิ่มเติมของรายงานของผู้ใช้
[General]
HelpFile=isrepgen.htm
File=ISREP
ConfirmToSave=N
[Field]
FNAME,,,1,,,v_fname,,!!!!!!!!,รหัส
DESC,,,1,,,,,,ชื่อรายงาน
REPID,,,1,,,,,,รายงานต้นแบบ
PARAM,,,1,,,,,,ค่าเพิ่มเติม
STDSCP,,,1,,,"vb_pickup(Y,N)",,!,ใช้เงื่อนไขมาตรฐาน  [ Y/N ]
