[print options]
* ใบปรับปรุงต้นทุนสินค้า: หัวเอกสาร รายการสินค้า ยอดรวม และลายมือชื่อ
Output=Screen
Lines=33
Right=100
Top=1
[master file]
File=STTRN
System=DATA_PATH
Tag=STTRN1
[item file]
File=STCRD
System=DATA_PATH
Tag=STCRD3
[report frame]
He:\NAME`หน้า \P
He:^ใบปรับปรุงต้นทุนสินค้า^
He:เลขที่เอกสาร ~V           วันที่ ~D       แผนก ~P
He:หมายเหตุ ~E
He:\LINE
Ih:รหัสสินค้า           คลัง รายละเอียด                           บรรทัดอ้างอิง   มูลค่าปรับปรุง;1 STCRD->DOCNUM STTRN->DOCNUM
Ib:~A                   ~L   ~N                                   ~R              ~C;1 STCRD->DOCNUM STTRN->DOCNUM
If:\LINE;1 STCRD->DOCNUM STTRN->DOCNUM
If:                                                                           รวม ~T            ;1 STCRD->DOCNUM STTRN->DOCNUM
If:\DLINE;1 STCRD->DOCNUM STTRN->DOCNUM
If:;1 STCRD->DOCNUM STTRN->DOCNUM
If:ผู้จัดทำ ______________    ผู้ตรวจสอบ ______________    ผู้อนุมัติ ______________;1 STCRD->DOCNUM STTRN->DOCNUM
[end frame]
[data spec]
~V: 12 "","DOCNUM",""
~D: 8 "","DOCDAT",""
~P: 4 "","DEPCOD",""
~E: 50 "","REMARK",""
~A: 20 "","STCRD->STKCOD",""
~L: 4 "","STCRD->LOCCOD",""
~N: -36 "","STCRD->STKDES",""
~R: 15 "","STCRD->REFKEY",""
~C: 14 "99,999,999.99","STCRD->TRNVAL",""
~T: 14 "99,999,999.99","TRNVAL",""
