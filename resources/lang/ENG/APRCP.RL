[print options]
* Payment voucher: the supplier, the documents paid, withholding tax, cash and cheques
Lines=60
Right=100
Top=1
[master file]
File=APTRN
System=DATA_PATH
Tag=APTRN1
[item file]
File=APRCPIT
System=DATA_PATH
Tag=APRCPIT1
[report frame]
He:\NAME`Page \P
He:~SA
He:~SB
He:Tel.  ~ST               Tax ID ~SI            ~SO
Ih:~Y^PAYMENT VOUCHER^;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:Supplier  ~C         ~N                                             No.       ~V;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:Address   ~A1                                                       Date      ~D;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:          ~A2                                                       Due       ~U;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:          ~A3                                             ~Z    Invoice No. ~R;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:Tax ID ~X              ~O;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:\LINE;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:Document      Dated     Invoice No.                                                      Amount;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ib:~L            ~LD       ~LR                                             ~LP;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:\LINE;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:(In words)                                                   Documents Total           ~T1;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:~W                                                           Withholding Tax           ~T2;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:                                                             Paid in Cash              ~T3;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:                                                             Cheques/Transfers         ~T4;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:                                                             Amount Paid               ~T9;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:\DLINE;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:________________                 ________________                 ________________;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:Paid by                          Received by                      Approved by;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:Date ____/____/____                Date ____/____/____                Date ____/____/____;1 APRCPIT->RCPNUM APTRN->DOCNUM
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
~L: 12 "","APRCPIT->DOCNUM",""
~LD: 8 "","aprcpit_get_rcvdat()",""
~LR: 15 "","aprcpit_get_refnum()",""
~LP: 13 "99,999,999.99","APRCPIT->PAYAMT",""
~W: -60 "","e_baht(NETAMT)",""
~T1: 13 "99,999,999.99","AMOUNT",""
~T2: 13 "99,999,999.99","TAX",""
~T3: 13 "99,999,999.99","CSHPAY",""
~T4: 13 "99,999,999.99","CHQPAY",""
~T9: 13 "99,999,999.99","NETAMT",""
