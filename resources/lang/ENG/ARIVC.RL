[print options]
* Full tax invoice: seller and buyer with tax IDs and branches, number, date, goods, value and VAT apart
Lines=60
Right=100
Top=1
[master file]
File=ARTRN
System=DATA_PATH
Tag=ARTRN1
[item file]
File=STCRD
System=DATA_PATH
Tag=STCRD5
Filter=SUBSTR(SEQNUM,1,1)<>"@"
[relate file]
File=ARSHIP
System=DATA_PATH
Tag=ARSHIP1
Master-Related Field=CUSCOD+SHIPTO
Master File=ARTRN
Relate Type=EXACT
Relate Error=BLANK
[report frame]
He:\NAME`Page \P
He:~SA
He:~SB
He:Tel.  ~ST               Tax ID ~SI            ~SO
Ih:~Y^TAX INVOICE / INVOICE^;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:Customer ~C         ~N                                            No.       ~V;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:Address  ~A1                                                      Date      ~D;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:         ~A2                                                      Due Date  ~U;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:         ~A3                                          ~Z          Credit    ~G  days;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:Tax ID ~X              ~O                                         Reference ~R;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:Ship To  ~H1                                                         ;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:         ~H2                                                         ;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:\LINE;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:No. Item         Description                       Quantity Unit Unit Price   Discount       Amount;1 STCRD->DOCNUM ARTRN->DOCNUM
Ib:~L  ~I           ~E                              ~Q         ~UN  ~P         ~K         ~A;1 STCRD->DOCNUM ARTRN->DOCNUM
If:\LINE;1 STCRD->DOCNUM ARTRN->DOCNUM
If:(In words)                                                   Total                     ~T1;1 STCRD->DOCNUM ARTRN->DOCNUM
If:~W                                                           Discount                  ~T2;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             After Discount            ~T3;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             Less Deposit              ~T4;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             Value of Goods/Services   ~T5;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             VAT                       ~T6;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             Grand Total               ~T9;1 STCRD->DOCNUM ARTRN->DOCNUM
If:\DLINE;1 STCRD->DOCNUM ARTRN->DOCNUM
If:;1 STCRD->DOCNUM ARTRN->DOCNUM
If:;1 STCRD->DOCNUM ARTRN->DOCNUM
If:________________                 ________________                 ________________;1 STCRD->DOCNUM ARTRN->DOCNUM
If:Received by                      Delivered by                     Authorized Signature;1 STCRD->DOCNUM ARTRN->DOCNUM
If:Date ____/____/____              Date ____/____/____              Date ____/____/____;1 STCRD->DOCNUM ARTRN->DOCNUM
[end frame]
[data spec]
~H1: 60 "","ARSHIP->ADDR01",""
~H2: 60 "","ARSHIP->ADDR02",""
~SA: 50 "","p_addr1()",""
~SB: 50 "","p_addr2()",""
~ST: 15 "","p_telnum()",""
~SI: 13 "","p_taxid()",""
~SO: 20 "","p_orgtxt()",""
~Y: 1 "","SeekCus()",""
~V: 12 "","DOCNUM",""
~D: 8 "","DOCDAT",""
~U: 8 "","DUEDAT",""
~G: 3 "999","PAYTRM",""
~R: 20 "","YOUREF",""
~C: 10 "","CUSCOD",""
~PN: 15 "","ARMAS->PRENAM",""
~N: -45 "","NM","NM=TRIM(ARMAS->PRENAM)+' '+ARMAS->CUSNAM"
~A1: -50 "","ARMAS->ADDR01",""
~A2: -50 "","ARMAS->ADDR02",""
~A3: -44 "","ARMAS->ADDR03",""
~Z: 5 "","ARMAS->ZIPCOD",""
~X: 15 "","TAXID()",""
~O: 16 "","p_orgtxt(ORGNUM)",""
~L: 3 "","STCRD->SEQNUM",""
~I: -12 "","STCRD->STKCOD",""
~E: -30 "","STCRD->STKDES",""
~Q: 10 "999,999.99","STCRD->TRNQTY",""
~UN: 4 "","STCRD->TQUCOD",""
~P: 11 "999,999.99","STCRD->UNITPR",""
~K: 10 "","STCRD->DISC",""
~A: 12 "9,999,999.99","STCRD->TRNVAL",""
~W: -60 "","e_baht(NETAMT)",""
~T1: 13 "99,999,999.99","AMOUNT",""
~T2: 13 "99,999,999.99","DISCAMT",""
~T3: 13 "99,999,999.99","AFTDISC",""
~T4: 13 "99,999,999.99","ADVAMT",""
~T5: 13 "99,999,999.99","n_round(NETAMT-VATAMT,2)",""
~T6: 13 "99,999,999.99","VATAMT",""
~T9: 13 "99,999,999.99","NETAMT",""
