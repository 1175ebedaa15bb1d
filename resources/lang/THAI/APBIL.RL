[print options]
* ใบวางบิล: ผู้จำหน่าย เอกสารที่วางบิล ยอดค้างชำระ วันนัดชำระ และลายมือชื่อผู้รับ
Output=Screen
Lines=60
Right=100
Top=1
[master file]
File=APBIL
System=DATA_PATH
Tag=APBIL1
[item file]
File=APTRN
System=DATA_PATH
Tag=APTRN4
[report frame]
He:\NAME`Page \P
Ih:^ใบวางบิล^;1 APTRN->BILREF APBIL->BILNUM
Ih:เลขที่ ~V                  วันที่ ~D            วันนัดชำระ ~A;1 APTRN->BILREF APBIL->BILNUM
Ih:ผู้จำหน่าย ~C         ~N                                      ;1 APTRN->BILREF APBIL->BILNUM
Ih:\LINE;1 APTRN->BILREF APBIL->BILNUM
Ih:เลขที่เอกสาร    วันที่      วันครบกำหนด  เลขที่ใบกำกับ          ยอดสุทธิ      ค้างชำระ;1 APTRN->BILREF APBIL->BILNUM
Ib:~I              ~E          ~F           ~R                     ~M             ~L           ;1 APTRN->BILREF APBIL->BILNUM
If:\LINE;1 APTRN->BILREF APBIL->BILNUM
If:                                                            รวม          ~T              ;1 APTRN->BILREF APBIL->BILNUM
If:;1 APTRN->BILREF APBIL->BILNUM
If:ผู้รับวางบิล ______________    วันที่รับ ______________;1 APTRN->BILREF APBIL->BILNUM
[end frame]
[data spec]
~V: 12 "","BILNUM",""
~D: 8 "","BILDAT",""
~A: 8 "","APPDAT",""
~C: 10 "","SUPCOD",""
~N: -40 "","APMAS->SUPNAM",""
~I: 12 "","APTRN->DOCNUM",""
~E: 8 "","APTRN->DOCDAT",""
~F: 8 "","APTRN->DUEDAT",""
~R: 15 "","APTRN->REFNUM",""
~M: 13 "99,999,999.99","APTRN->NETAMT",""
~L: 13 "99,999,999.99","APTRN->REMAMT",""
~T: 16 "9,999,999,999.99","APBIL->NETAMT",""
