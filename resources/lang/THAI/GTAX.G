* ใบหักภาษี ณ ที่จ่าย ด้านผู้จำหน่าย: ภาษีที่บริษัทหักไว้
[General]
ConfirmToSave=N
[Field]
ISTAX->REFNUM,,,1,,,,f_refnum,,เลขที่เอกสารภายใน
ISTAX->TAXNUM,,,1,,,,,,เลขที่ใบหักภาษี
ISTAX->TAXDAT,,,1,,,v_taxdat,,,วันที่
ISTAX->TAXPRD,,,1,,,v_taxprd,,,เดือนที่ยื่นแบบ
ISTAX->LATE,,,1,,,"vb_pickup(Y,N)",,!,ยื่นเพิ่มเติม  [Y/N]
ISTAX->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,แผนก
ISTAX->PEOPLE,EditBt,apmassl,1,,,"v_supcod(APMAS,APMAS1,,,0,)",,!!!!!!!!!!,ผู้จำหน่าย
ISTAX->PRENAM,,,1,,,,,,คำนำหน้าชื่อ
ISTAX->NAME,,,1,,,,,,ชื่อ
ISTAX->ADDR,,,1,,,,,,ที่อยู่
ISTAX->TAXID,,,1,,,,,,เลขประจำตัวผู้เสียภาษี
ISTAX->ORGNUM,,,1,,,v_orgnum,,,สาขาที่
ISFLD->DESC,,,1,,,v_taxdes,,,ประเภทเงินได้ที่จ่าย
ISFLD->AMT1,,,1,,,v_amt1,f_savamt1,999999999.99,จำนวนเงินก่อนหักภาษี
ISTAX->TAXRAT,,,1,,,v_taxrat,f_taxrat,999.99,อัตราภาษี %
ISTAX->TAXCOND,,,1,,,v_taxcond,f_taxcond,!,เงื่อนไข  [1=หัก ณ ที่จ่าย 2=ออกให้ตลอดไป 3=ออกให้ครั้งเดียว]
ISTAX->AMOUNT,,,1,,,v_amount,f_amount,999999999.99,จำนวนเงินที่จ่าย
ISTAX->TAXAMT,,,1,,,v_taxamt,,999999999.99,ภาษีที่หักไว้
ISTAX->TAXTYP,EditBt,istabsl,1,,,"v_taxtypS(55)",,!!!!,ประเภทแบบภาษี
ISTAX->AUTHID,,,1,,,,,!,กลุ่ม
ISTAX->SOCIALAMT,,,1,,,,,999999999.99,เงินสมทบกองทุนประกันสังคม
ISTAX->POVDNT,,,2,,,,,999999999.99,เงินสะสมกองทุนสำรองเลี้ยงชีพ
