[print options]
* Receipt: the customer, the documents settled, withholding tax, cash and cheques, the collector
Lines=60
Right=100
Top=1
[master file]
File=ARTRN
System=DATA_PATH
Tag=ARTRN1
[item file]
File=ARRCPIT
System=DATA_PATH
Tag=ARRCPIT1
[report frame]
He:\NAME`Page \P
He:~SA
He:~SB
He:Tel.  ~ST               Tax ID ~SI            ~SO
Ih:~Y^RECEIPT^;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:Customer ~C         ~N                                            No.       ~V;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:Address  ~A1                                                      Date      ~D;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:         ~A2;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:         ~A3                                          ~Z;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:Tax ID ~X              ~O;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:\LINE;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:Document      Dated     Due                                                            Paid;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ib:~L            ~LD       ~LU                                                            ~LP;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:\LINE;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:(In words)                                                   Documents Total           ~T1;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:~W                                                           Withholding Tax           ~T2;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:                                                             Cash                      ~T3;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:                                                             Cheques/Transfers         ~T4;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:                                                             Amount Settled            ~T9;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:\DLINE;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:________________                                  ________________;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:Paid by                                           Collector;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:Date ____/____/____                               Date ____/____/____;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
[end frame]
[data spec]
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
~L: 12 "","ARRCPIT->DOCNUM",""
~LD: 8 "","arrcpit_get_ivcdat()",""
~LU: 8 "","arrcpit_get_duedat()",""
~LP: 13 "99,999,999.99","ARRCPIT->PAYAMT",""
~W: -60 "","e_baht(NETAMT)",""
~T1: 13 "99,999,999.99","IVCAMT",""
~T2: 13 "99,999,999.99","TAX",""
~T3: 13 "99,999,999.99","CSHRCV",""
~T4: 13 "99,999,999.99","CHQRCV",""
~T9: 13 "99,999,999.99","NETAMT",""
