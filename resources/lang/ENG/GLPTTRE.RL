[print options]
* Reimbursement of petty cash: the document, its lines and the amount paid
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
He:^PETTY CASH REIMBURSEMENT^
He:Document No. ~V          Date ~D
He:Description ~E
He:\LINE
Ih:Account          Dept.  Description                              Amount;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
Ib:~C               ~P     ~N                             ~A;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:\LINE;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:                                               Total            ~S;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:                                               Reimbursed       ~Q;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:\DLINE;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
If:Paid by ______________    Approved by ______________    Received by ______________;1 GLPTTIT->DOCNUM GLPTT->DOCNUM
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
