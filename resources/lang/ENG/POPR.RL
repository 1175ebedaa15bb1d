[print options]
* Purchase order: the supplier with its tax ID, the items with their receive dates, the totals, the VAT and the signatures
Output=Screen
Lines=60
Right=110
Top=1
[master file]
File=POPR
System=DATA_PATH
Tag=POPR1
[item file]
File=POPRIT
System=DATA_PATH
Tag=POPRIT1
[report frame]
He:\NAME`Page \P
Ih:~Y^PURCHASE ORDER^;1 POPRIT->PONUM POPR->PONUM
Ih:No. ~V                  Date ~D               Receive by ~S      ;1 POPRIT->PONUM POPR->PONUM
Ih:Supplier ~C         ~N                                      ;1 POPRIT->PONUM POPR->PONUM
Ih:Tax ID ~X             Credit ~G  days  Reference ~R                  ;1 POPRIT->PONUM POPR->PONUM
Ih:\LINE;1 POPRIT->PONUM POPR->PONUM
Ih:Item code            Description                         Ordered Unit     Unit price Discount       Amount;1 POPRIT->PONUM POPR->PONUM
Ib:~I                   ~E                               ~Q        ~U     ~P           ~K         ~A           ;1 POPRIT->PONUM POPR->PONUM
If:\LINE;1 POPRIT->PONUM POPR->PONUM
If:                                                            Total                ~T              ;1 POPRIT->PONUM POPR->PONUM
If:                                                            Discount             ~O              ;1 POPRIT->PONUM POPR->PONUM
If:                                                            After discount       ~F              ;1 POPRIT->PONUM POPR->PONUM
If:                                                            VAT                  ~W              ;1 POPRIT->PONUM POPR->PONUM
If:                                                            Net amount           ~Z              ;1 POPRIT->PONUM POPR->PONUM
If:\DLINE;1 POPRIT->PONUM POPR->PONUM
If:;1 POPRIT->PONUM POPR->PONUM
If:Ordered by ______________    Approved by ______________;1 POPRIT->PONUM POPR->PONUM
[end frame]
[data spec]
~Y: 1 "","SeekSup()",""
~V: 12 "","PONUM",""
~D: 8 "","PODAT",""
~S: 8 "","RCVDAT",""
~G: 3 "999","PAYTRM",""
~C: 10 "","SUPCOD",""
~N: -40 "","APMAS->SUPNAM",""
~X: 13 "","TAXID()",""
~R: 20 "","YOUREF",""
~I: 20 "","POPRIT->STKCOD",""
~E: -32 "","POPRIT->STKDES",""
~Q: 9 "99,999.99","POPRIT->ORDQTY",""
~U: 6 "","POPRIT->TQUCOD",""
~P: 12 "9,999,999.99","POPRIT->UNITPR",""
~K: 10 "","POPRIT->DISC",""
~A: 13 "99,999,999.99","POPRIT->TRNVAL",""
~T: 16 "9,999,999,999.99","POPR->AMOUNT",""
~O: 16 "9,999,999,999.99","POPR->DISCAMT",""
~F: 16 "9,999,999,999.99","POPR->TOTAL",""
~W: 16 "9,999,999,999.99","POPR->VATAMT",""
~Z: 16 "9,999,999,999.99","POPR->NETAMT",""
