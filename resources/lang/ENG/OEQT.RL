[print options]
* Quotation: the customer, the lines, the totals, the validity and the expiry date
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
[report frame]
He:\NAME`Page \P
Ih:~Y^QUOTATION^;1 OESOIT->SONUM OESO->SONUM
Ih:No. ~V                     Date ~D                 Valid for ~G  days, until ~S      ;1 OESOIT->SONUM OESO->SONUM
Ih:Customer ~C         ~N                                      ;1 OESOIT->SONUM OESO->SONUM
Ih:Tax ID ~X                         Reference ~R                  ;1 OESOIT->SONUM OESO->SONUM
Ih:\LINE;1 OESOIT->SONUM OESO->SONUM
Ih:Item                 Description                     Quantity  Unit    Unit Price  Discount        Amount;1 OESOIT->SONUM OESO->SONUM
Ib:~I                   ~E                               ~Q        ~U     ~P           ~K         ~A           ;1 OESOIT->SONUM OESO->SONUM
If:\LINE;1 OESOIT->SONUM OESO->SONUM
If:                                                            Total                ~T              ;1 OESOIT->SONUM OESO->SONUM
If:                                                            Discount             ~O              ;1 OESOIT->SONUM OESO->SONUM
If:                                                            After Discount       ~F              ;1 OESOIT->SONUM OESO->SONUM
If:                                                            VAT                  ~W              ;1 OESOIT->SONUM OESO->SONUM
If:                                                            Net Amount           ~Z              ;1 OESOIT->SONUM OESO->SONUM
If:\DLINE;1 OESOIT->SONUM OESO->SONUM
If:;1 OESOIT->SONUM OESO->SONUM
If:Quoted by ______________    Accepted by ______________;1 OESOIT->SONUM OESO->SONUM
[end frame]
[data spec]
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
