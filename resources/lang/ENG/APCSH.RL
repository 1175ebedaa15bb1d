[print options]
* Cash purchase: the supplier with its tax ID, the invoice, the goods, value, VAT and how it was paid
Lines=60
Right=100
Top=1
[master file]
File=APTRN
System=DATA_PATH
Tag=APTRN1
[item file]
File=STCRD
System=DATA_PATH
Tag=STCRD5
Filter=SUBSTR(SEQNUM,1,1)<>"@"
[report frame]
He:\NAME`Page \P
He:~SA
He:~SB
He:Tel.  ~ST               Tax ID ~SI            ~SO
Ih:~Y^CASH PURCHASE^;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:Supplier  ~C         ~N                                             No.       ~V;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:Address   ~A1                                                       Date      ~D;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:          ~A2                                                       Invoice No. ~R;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:          ~A3                                             ~Z    ;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:Tax ID ~X              ~O;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:\LINE;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:No. Item         Description                       Quantity Unit Unit Price   Discount       Amount;1 STCRD->DOCNUM APTRN->DOCNUM
Ib:~L  ~I           ~E                              ~Q         ~UN  ~P         ~K         ~A;1 STCRD->DOCNUM APTRN->DOCNUM
If:\LINE;1 STCRD->DOCNUM APTRN->DOCNUM
If:(In words)                                                   Total                     ~T1;1 STCRD->DOCNUM APTRN->DOCNUM
If:~W                                                           Less Discount             ~T2;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             After Discount            ~T3;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             Less Deposit              ~T4;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             Value of Goods            ~T5;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             VAT                       ~T6;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             Grand Total               ~T9;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             Withholding Tax           ~T7;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             Paid in Cash              ~T8;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             Cheques/Transfers         ~TC;1 STCRD->DOCNUM APTRN->DOCNUM
If:\DLINE;1 STCRD->DOCNUM APTRN->DOCNUM
If:;1 STCRD->DOCNUM APTRN->DOCNUM
If:;1 STCRD->DOCNUM APTRN->DOCNUM
If:________________                 ________________                 ________________;1 STCRD->DOCNUM APTRN->DOCNUM
If:Received by                      Paid by                          Approved by;1 STCRD->DOCNUM APTRN->DOCNUM
If:Date ____/____/____                Date ____/____/____                Date ____/____/____;1 STCRD->DOCNUM APTRN->DOCNUM
[end frame]
[data spec]
~SA: 50 "","p_addr1()",""
~SB: 50 "","p_addr2()",""
~ST: 15 "","p_telnum()",""
~SI: 13 "","p_taxid()",""
~SO: 20 "","p_orgtxt()",""
~Y: 1 "","SeekSup()",""
~V: 12 "","DOCNUM",""
~D: 8 "","DOCDAT",""
~U: 8 "","DUEDAT",""
~R: 15 "","REFNUM",""
~RV: 12 "","BILREF",""
~C: 10 "","SUPCOD",""
~N: -45 "","APMAS->SUPNAM",""
~A1: -50 "","APMAS->ADDR01",""
~A2: -50 "","APMAS->ADDR02",""
~A3: -44 "","APMAS->ADDR03",""
~Z: 5 "","APMAS->ZIPCOD",""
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
~T7: 13 "99,999,999.99","TAX",""
~T8: 13 "99,999,999.99","CSHPAY",""
~TC: 13 "99,999,999.99","CHQPAY",""
