[print options]
* Sales order: the customer, the lines with what is outstanding, the totals and the signatures
Output=Screen
Lines=40
Right=110
Top=1
[master file]
File=OESO
System=DATA_PATH
Tag=OESO1
[item file]
File=OESOIT
System=DATA_PATH
Tag=OESOIT1
[relate file]
File=ARSHIP
System=DATA_PATH
Tag=ARSHIP1
Master-Related Field=CUSCOD+SHIPTO
Master File=OESO
Relate Type=EXACT
Relate Error=BLANK
[report frame]
He:\NAME`Page \P
Ih:~Y^SALES ORDER^;1 OESOIT->SONUM OESO->SONUM
Ih:No. ~V                     Date ~D                 Ship Date ~S      ;1 OESOIT->SONUM OESO->SONUM
Ih:Customer ~C         ~N                                      ;1 OESOIT->SONUM OESO->SONUM
Ih:Tax ID ~X                         Credit Days ~G       Reference ~R                  ;1 OESOIT->SONUM OESO->SONUM
Ih:Ship To  ~H1                                                         ;1 OESOIT->SONUM OESO->SONUM
Ih:         ~H2                                                         ;1 OESOIT->SONUM OESO->SONUM
Ih:\LINE;1 OESOIT->SONUM OESO->SONUM
Ih:Item                 Description                      Ordered  Unit    Unit Price  Discount        Amount;1 OESOIT->SONUM OESO->SONUM
Ib:~I                   ~E                               ~Q        ~U     ~P           ~K         ~A           ;1 OESOIT->SONUM OESO->SONUM
If:\LINE;1 OESOIT->SONUM OESO->SONUM
If:                                                            Total                ~T              ;1 OESOIT->SONUM OESO->SONUM
If:                                                            Discount             ~O              ;1 OESOIT->SONUM OESO->SONUM
If:                                                            After Discount       ~F              ;1 OESOIT->SONUM OESO->SONUM
If:                                                            VAT                  ~W              ;1 OESOIT->SONUM OESO->SONUM
If:                                                            Net Amount           ~Z              ;1 OESOIT->SONUM OESO->SONUM
If:\DLINE;1 OESOIT->SONUM OESO->SONUM
If:;1 OESOIT->SONUM OESO->SONUM
If:Ordered by ______________    Approved by ______________;1 OESOIT->SONUM OESO->SONUM
[end frame]
[data spec]
~H1: 60 "","ARSHIP->ADDR01",""
~H2: 60 "","ARSHIP->ADDR02",""
~Y: 1 "","SeekCus()",""
~V: 12 "","SONUM",""
~D: 8 "","SODAT",""
~S: 8 "","DLVDAT",""
~G: 3 "999","PAYTRM",""
~C: 10 "","CUSCOD",""
~N: -40 "","NM","NM=TRIM(ARMAS->PRENAM)+' '+ARMAS->CUSNAM"
~X: 13 "","TAXID()",""
~R: 20 "","YOUREF",""
~I: 20 "","OESOIT->STKCOD",""
~E: -32 "","OESOIT->STKDES",""
~Q: 9 "99,999.99","OESOIT->ORDQTY",""
~U: 6 "","OESOIT->TQUCOD",""
~P: 12 "9,999,999.99","OESOIT->UNITPR",""
~K: 10 "","OESOIT->DISC",""
~A: 13 "99,999,999.99","OESOIT->TRNVAL",""
~T: 16 "9,999,999,999.99","OESO->AMOUNT",""
~O: 16 "9,999,999,999.99","OESO->DISCAMT",""
~F: 16 "9,999,999,999.99","OESO->TOTAL",""
~W: 16 "9,999,999,999.99","OESO->VATAMT",""
~Z: 16 "9,999,999,999.99","OESO->NETAMT",""
