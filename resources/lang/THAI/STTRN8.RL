[print options]
* ใบปรับปรุงจำนวนสินค้า: หัวเอกสาร รายการสินค้า ยอดรวม และลายมือชื่อ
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
He:^ใบปรับปรุงจำนวนสินค้า^
He:เลขที่เอกสาร ~V           วันที่ ~D       แผนก ~P
He:หมายเหตุ ~E
He:\LINE
Ih:รหัสสินค้า           คลัง รายละเอียด                                  จำนวน หน่วย        มูลค่า;1 STCRD->DOCNUM STTRN->DOCNUM
Ib:~A                   ~L   ~N                                   ~Q           ~U   ~C;1 STCRD->DOCNUM STTRN->DOCNUM
If:\LINE;1 STCRD->DOCNUM STTRN->DOCNUM
If:                                                                             รวม ~T            ;1 STCRD->DOCNUM STTRN->DOCNUM
If:\DLINE;1 STCRD->DOCNUM STTRN->DOCNUM
If:;1 STCRD->DOCNUM STTRN->DOCNUM
If:ผู้ตรวจนับ ______________    ผู้ตรวจสอบ ______________    ผู้อนุมัติ ______________;1 STCRD->DOCNUM STTRN->DOCNUM
[end frame]
[data spec]
~V: 12 "","DOCNUM",""
~D: 8 "","DOCDAT",""
~P: 4 "","DEPCOD",""
~E: 50 "","REMARK",""
~A: 20 "","STCRD->STKCOD",""
~L: 4 "","STCRD->LOCCOD",""
~N: -36 "","STCRD->STKDES",""
~Q: 12 "999,999.9999","STCRD->TRNQTY",""
~U: 4 "","STCRD->TQUCOD",""
~C: 14 "99,999,999.99","STCRD->TRNVAL",""
~T: 14 "99,999,999.99","TRNVAL",""
