[print options]
* ใบเบิกชดเชยเงินสดย่อย: เอกสาร รายการ และยอดที่จ่ายชดเชย
Output=Screen
Lines=33
Right=90
Top=1
[master file]
File=GLPTT
System=DATA_PATH
Tag=GLPTT1
Filter=RECTYP='0'
[item file]
File=GLPTTIT
System=DATA_PATH
Tag=GLPTTIT1
[report frame]
He:\NAME`Page \P
He:^ใบเบิกชดเชยเงินสดย่อย^
He:เลขที่เอกสาร ~V          วันที่ ~D
He:คำอธิบาย ~E
He:\LINE
Ih:เลขที่บัญชี        แผนก   คำอธิบาย                                 จำนวนเงิน;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
Ib:~C               ~P     ~N                             ~A;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:\LINE;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:                                               รวม              ~S;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:                                               จ่ายชดเชย        ~Q;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:\DLINE;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:ผู้จ่าย ______________    ผู้อนุมัติ ______________    ผู้รับเงิน ______________;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
[end frame]
[data spec]
~V: 12 "","DOCNUM",""
~D: 8 "","DOCDAT",""
~E: 50 "","REMARK",""
~C: 15 "","GLPTTIT->ACCNUM",""
~P: 4 "","GLPTTIT->DEPCOD",""
~N: -30 "","GLPTTIT->DESCRP",""
~A: 16 "9,999,999,999.99","GLPTTIT->AMOUNT",""
~S: 16 "9,999,999,999.99","AMOUNT",""
~Q: 16 "9,999,999,999.99","CHQAMT",""
