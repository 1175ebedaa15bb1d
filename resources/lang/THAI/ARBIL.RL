[print options]
* ใบวางบิล: เอกสารของลูกค้าพร้อมวันที่ วันครบกำหนด จำนวนเงิน ยอดรวม และวันนัดรับชำระ
Output=Screen
Lines=60
Right=100
Top=1
[master file]
File=ARBIL
System=DATA_PATH
Tag=ARBIL1
[item file]
File=ARTRN
System=DATA_PATH
Tag=ARTRN4
[report frame]
He:\NAME`หน้า \P
He:~SA
He:~SB
Ih:^ใบวางบิล^;1 ARTRN->BILREF ARBIL->BILNUM
Ih:;1 ARTRN->BILREF ARBIL->BILNUM
Ih:ลูกค้า       ~C         ~N                                              เลขที่        ~B;1 ARTRN->BILREF ARBIL->BILNUM
Ih:ที่อยู่      ~A1                                                        วันที่        ~T;1 ARTRN->BILREF ARBIL->BILNUM
Ih:             ~A2                                                        วันนัดรับชำระ ~P;1 ARTRN->BILREF ARBIL->BILNUM
Ih:             ~A3                                          ~Z;1 ARTRN->BILREF ARBIL->BILNUM
Ih:\LINE;1 ARTRN->BILREF ARBIL->BILNUM
Ih:เลขที่เอกสาร ประเภท   วันที่    ครบกำหนด        จำนวนเงิน       ยอดคงค้าง;1 ARTRN->BILREF ARBIL->BILNUM
Ib:~V           ~K       ~D        ~U        ~G              ~A;1 ARTRN->BILREF ARBIL->BILNUM
If:\LINE;1 ARTRN->BILREF ARBIL->BILNUM
If:รวมทั้งสิ้น                                               ~S;1 ARTRN->BILREF ARBIL->BILNUM
If:\DLINE;1 ARTRN->BILREF ARBIL->BILNUM
If:;1 ARTRN->BILREF ARBIL->BILNUM
If:________________                 ________________;1 ARTRN->BILREF ARBIL->BILNUM
If:ผู้รับวางบิล                          ผู้วางบิล;1 ARTRN->BILREF ARBIL->BILNUM
If:วันที่ ____/____/____               วันที่ ____/____/____;1 ARTRN->BILREF ARBIL->BILNUM
[end frame]
[data spec]
~SA: 50 "","p_addr1()",""
~SB: 50 "","p_addr2()",""
~B: 12 "","BILNUM",""
~T: 8 "","BILDAT",""
~P: 8 "","APPDAT",""
~C: 10 "","CUSCOD",""
~N: -45 "","NM","NM=TRIM(ARMAS->PRENAM)+' '+ARMAS->CUSNAM"
~A1: -50 "","ARMAS->ADDR01",""
~A2: -50 "","ARMAS->ADDR02",""
~A3: -44 "","ARMAS->ADDR03",""
~Z: 5 "","ARMAS->ZIPCOD",""
~S: 15 "999,999,999.99","NETAMT",""
~V: 12 "","ARTRN->DOCNUM",""
~K: 6 "","ARTRN->RECTYP",""
~D: 8 "","ARTRN->DOCDAT",""
~U: 8 "","ARTRN->DUEDAT",""
~G: 15 "999,999,999.99","ARTRN->NETAMT",""
~A: 15 "999,999,999.99","ARTRN->REMAMT",""
