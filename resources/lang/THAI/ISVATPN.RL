[print options]
* รายงานภาษีซื้อของเดือนที่ไม่มีรายการ
Output=Screen
Lines=60
Right=140
Top=2
Report Type=Financial
[master file]
File=ISVAT
System=DATA_PATH
Tag=ISVAT1
[report frame]
He:\NAME`หน้า \P
He:^รายงานภาษีซื้อ^
He:^เดือนภาษี ~M^
He:เลขประจำตัวผู้เสียภาษี ~I
He:สถานประกอบการ ~B
He:\LINE
He:ลำดับ วันที่   เลขที่ใบกำกับ    ชื่อผู้ขายสินค้า/ผู้ให้บริการ            เลขผู้เสียภาษี สาขา          มูลค่าสินค้า/บริการ   ภาษีมูลค่าเพิ่ม
He:\LINE
Bo:
Bo:^*** ไม่มีรายการ ***^
Bo:
Bo:\LINE
Bo:รวม                                                                                                                  0.00              0.00
Bo:\DLINE
[end frame]
[data spec]
~M: 7 "","fromprd()",""
~I: 13 "","p_taxid()",""
~B: 20 "","p_orgtxt()",""
