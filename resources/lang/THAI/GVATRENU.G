* เรียงเลขที่รายงานภาษีซื้อของเดือน
[General]
ConfirmToSave=N
[Field]
ISFLD->DEP1,,,2,,,,,!!!!,แผนก  (* = ทั้งหมด)
