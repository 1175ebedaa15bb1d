* รายการภาษีขายของใบสำคัญทั่วไป จากหน้าภาษีขาย
[General]
ConfirmToSave=N
[Field]
ISVAT->REFNUM,,,1,,,v_refdup,,,เลขที่ใบกำกับภาษี
ISVAT->VATDAT,,,1,,,v_vatdat,,,วันที่ใบกำกับภาษี
ISVAT->DOCNUM,,,0,,,,,,เลขที่เอกสารภายใน
ISVAT->DOCDAT,,,0,,,,,,วันที่เอกสาร
ISVAT->VATPRD,,,1,,,,,,เดือนภาษี
ISVAT->VATLATE,,,1,,,"vb_pickup(Y,N)",,!,ยื่นเกินกำหนด  [Y/N]
ISVAT->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,แผนก
ISVAT->DESCRP,,,1,,,v_descrp,,,ชื่อลูกค้า  (ชื่อ;คำนำหน้า เลขผู้เสียภาษี สาขา)
ISVAT->TAXID,,,1,,,,,,เลขประจำตัวผู้เสียภาษี
ISVAT->ORGNUM,,,1,,,v_orgnum,,,สาขาที่
ISVAT->AMT01,,,1,,,,,999999999.99,มูลค่าสินค้าหรือบริการ
ISVAT->VAT01,,,2,,,v_vatamt,,999999999.99,ภาษีมูลค่าเพิ่ม
