[print options]
* Cost adjustment: the document, its lines, the total and the signatures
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
He:\NAME`Page \P
He:^COST ADJUSTMENT^
He:Document No. ~V           Date ~D       Dept. ~P
He:Remark ~E
He:\LINE
Ih:Stock Code           Loc. Description                          Reference Line    Adjust Value;1 STCRD->DOCNUM STTRN->DOCNUM
Ib:~A                   ~L   ~N                                   ~R              ~C;1 STCRD->DOCNUM STTRN->DOCNUM
If:\LINE;1 STCRD->DOCNUM STTRN->DOCNUM
If:                                                                         Total ~T            ;1 STCRD->DOCNUM STTRN->DOCNUM
If:\DLINE;1 STCRD->DOCNUM STTRN->DOCNUM
If:;1 STCRD->DOCNUM STTRN->DOCNUM
If:Prepared by ______________    Checked by ______________    Approved by ______________;1 STCRD->DOCNUM STTRN->DOCNUM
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
