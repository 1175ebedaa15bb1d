* ขอบเขตการพิมพ์รายงานภาษีหัก ณ ที่จ่าย
[General]
ConfirmToSave=N
[Field]
ISFLD->TAXPRD,,,1,,,,,YYYYMM,เดือน ปปปปดด  (ว่าง: ตามช่วงวันที่)
ISFLD->DATE1,,,1,,,,,,จากวันที่
ISFLD->DATE2,,,1,,,,,,ถึงวันที่
ISFLD->DEP1,,,1,,,,,!!!!,แผนก  (* = ทั้งหมด)
ISFLD->TAXTYP,EditBt,istabsl,1,,,"v_taxtypS(55)",,!!!!,ประเภทแบบภาษี
ISFLD->PAGE1,,,1,,,,,99999,จากหน้า
ISFLD->PAGE2,,,1,,,,,99999,ถึงหน้า
ISFLD->LINE,,,2,,,,,999,จำนวนบรรทัดต่อหน้า
