* ภาษีซื้อของใบสำคัญทั่วไป เปิดจากรายการบัญชีภาษีซื้อ
[General]
ConfirmToSave=N
[Field]
ISVAT->DOCNUM,,,1,,,v_vatdup,f_selfadd,,เลขที่เอกสารภายใน
ISVAT->DOCDAT,,,1,,,,f_selfadd,,วันที่เอกสาร
ISVAT->REFNUM,,,1,,,v_refdup,,,เลขที่ใบกำกับภาษี
ISVAT->VATDAT,,,1,,,v_vatdat,,,วันที่ใบกำกับภาษี
ISVAT->VATPRD,,,1,,,,,,เดือนภาษี
ISVAT->VATLATE,,,1,,,"vb_pickup(Y,N)",,!,ยื่นเกินกำหนด  [Y/N]
ISVAT->DEPCOD,EditBt,isdepsl,1,,,v_dep,,!!!!,แผนก
ISVAT->DESCRP,,,1,,,v_descrp,,,ชื่อผู้จำหน่าย  (ชื่อ;คำนำหน้า เลขผู้เสียภาษี สาขา)
ISVAT->TAXID,,,1,,,,,,เลขประจำตัวผู้เสียภาษี
ISVAT->ORGNUM,,,1,,,v_orgnum,,,สาขาที่
ISVAT->AMT01,,,1,,,,,999999999.99,มูลค่าก่อนภาษี (ขอคืนได้)
ISVAT->VAT01,,,1,,,v_vatamt,,999999999.99,ภาษีซื้อ (ขอคืนได้)
ISVAT->AMT02,,,1,,,,,999999999.99,มูลค่าก่อนภาษี (ขอคืนไม่ได้)
ISVAT->VAT02,,,2,,,v_vatamt2,,999999999.99,ภาษีซื้อ (ขอคืนไม่ได้)
