[print options]
* รายงานภาษีซื้อ เฉพาะรายการอัตราภาษีร้อยละ 0
Output=Screen
Lines=60
Right=140
Top=2
Query=VAT01=0
[master file]
File=ISVAT
System=DATA_PATH
Tag=ISVAT4
[report frame]
Ti::~Z
He:\NAME`หน้า \P
He:^รายงานภาษีซื้อ (อัตราร้อยละ 0)^
He:^เดือนภาษี ~M^
He:เลขประจำตัวผู้เสียภาษี ~I
He:สถานประกอบการ ~B
He:\LINE
He:ลำดับ วันที่   เลขที่ใบกำกับ    ชื่อผู้ขายสินค้า/ผู้ให้บริการ            เลขผู้เสียภาษี สาขา          มูลค่าสินค้า/บริการ   ภาษีมูลค่าเพิ่ม
He:\LINE
Bo:~Q    ~D       ~R               ~N                                       ~X            ~O               ~A               ~V
Su:\LINE
Su:รวม                                                                                                     ~T               ~U
Su:\DLINE
[end frame]
[data spec]
~Z: 1 "","","N1=0;T1=0;T2=0"
~M: 7 "","fromprd()",""
~I: 13 "","p_taxid()",""
~B: 20 "","p_orgtxt()",""
~Q: 5 "99999","N1","N1=N1+1"
~D: 8 "","VATDAT",""
~R: 16 "","REFNUM",""
~N: -40 "","N2","N2=TRIM(PRENAM)+' '+DESCRP"
~X: -13 "","TAXID",""
~O: 16 "","p_orgtxt(ORGNUM)",""
~A: 17 "99,999,999,999.99","A1","A1=IIF(RECTYP='5',-AMT01,AMT01);T1=T1+A1"
~V: 18 "999,999,999,999.99","V1","V1=IIF(RECTYP='5',-VAT01,VAT01);T2=T2+V1"
~T: 17 "99,999,999,999.99","T1",""
~U: 18 "999,999,999,999.99","T2",""
