* ใบหักภาษี ณ ที่จ่าย ด้านลูกค้า: ภาษีที่ลูกค้าหักไว้จากบริษัท
[General]
ConfirmToSave=N
[Field]
ISTAX->REFNUM,,,1,,,,f_refnum,,เลขที่เอกสารภายใน
ISTAX->TAXNUM,,,1,,,,,,เลขที่ใบหักภาษี
ISTAX->TAXDAT,,,1,,,v_taxdat,,,วันที่
ISTAX->TAXPRD,,,1,,,v_taxprd,,,เดือน
ISTAX->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,แผนก
ISTAX->PEOPLE,EditBt,armassl,1,,,"v_cuscod(ARMAS,ARMAS1,,,0,)",,!!!!!!!!!!,ลูกค้า
ISTAX->PRENAM,,,1,,,,,,คำนำหน้าชื่อ
ISTAX->NAME,,,1,,,,,,ชื่อ
ISTAX->ADDR,,,1,,,,,,ที่อยู่
ISTAX->TAXID,,,1,,,,,,เลขประจำตัวผู้เสียภาษี
ISTAX->ORGNUM,,,1,,,v_orgnum,,,สาขาที่
ISTAX->TAXDES,,,1,,,v_taxdes,,,ประเภทเงินได้
ISFLD->AMT1,,,1,,,v_amt1,f_savamt1,999999999.99,จำนวนเงินก่อนหักภาษี
ISTAX->TAXRAT,,,1,,,v_taxrat,f_taxrat,999.99,อัตราภาษี %
ISTAX->TAXCOND,,,1,,,v_taxcond,f_taxcond,!,เงื่อนไข  [1=หัก ณ ที่จ่าย 2=ออกให้ตลอดไป 3=ออกให้ครั้งเดียว]
ISTAX->AMOUNT,,,1,,,v_amount,f_amount,999999999.99,จำนวนเงินที่ได้รับ
ISTAX->TAXAMT,,,1,,,v_taxamt,,999999999.99,ภาษีที่หักไว้
ISTAX->TAXTYP,EditBt,istabsl,2,,,"v_taxtypZ(55)",,!!!!,ประเภทแบบภาษี
