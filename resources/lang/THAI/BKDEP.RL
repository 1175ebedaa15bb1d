[print options]
* ใบนำฝากเช็ค: ใบนำฝาก เช็คในใบ ค่าธรรมเนียมกับภาษีมูลค่าเพิ่มและภาษีหัก ณ ที่จ่าย และยอดสุทธิ
Output=Screen
Lines=33
Right=100
Top=1
[master file]
File=BKTRN
System=DATA_PATH
Tag=BKTRN3
Filter=BKTRNTYP='BQ'
[item file]
File=BKTRNIT
System=DATA_PATH
Tag=BKTRNIT1
[report frame]
He:\NAME`Page \P
He:^ใบนำฝากเช็ค^
He:เลขที่ใบนำฝาก ~V          วันที่นำฝาก ~D        ธนาคาร ~B
He:หมายเหตุ ~E
He:\LINE
Ih:เลขที่เช็ค    วันที่    ลูกค้า      ผู้สั่งจ่าย                    ธนาคาร              จำนวนเงิน;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
Ib:~C            ~T        ~U          ~N                             ~K           ~A              ;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:\LINE;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        รวม            ~S;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        ค่าธรรมเนียม    ~F;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        ภาษีมูลค่าเพิ่ม    ~W;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        ภาษีหัก ณ ที่จ่าย  ~H;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:                                                        ยอดสุทธิ        ~M;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:\DLINE;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
If:ผู้นำฝาก ______________    ผู้รับ ______________;1 BKTRNIT->DOCNUM BKTRN->CHQNUM
[end frame]
[data spec]
~V: 12 "","CHQNUM",""
~D: 8 "","CHQDAT",""
~B: 2 "","BNKACC",""
~E: 50 "","REMARK",""
~C: 13 "","BKTRNIT->CHQNUM",""
~T: 9 "","c_bqchq(DATE)",""
~U: 11 "","c_bqchq(CUST)",""
~N: 30 "","c_bqchq(NAME)",""
~K: 12 "","c_bqchq(BANK)",""
~A: 16 "","c_bqchq(AMT)",""
~S: 16 "9,999,999,999.99","AMOUNT",""
~F: 16 "9,999,999,999.99","CHARGE",""
~W: 16 "9,999,999,999.99","VATAMT",""
~H: 16 "9,999,999,999.99","REMCUT",""
~M: 16 "9,999,999,999.99","NETAMT",""
