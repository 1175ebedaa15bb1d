[print options]
* ใบเสร็จรับเงิน: ลูกค้า เอกสารที่รับชำระ ภาษีหัก ณ ที่จ่าย เงินสดและเช็ค และผู้รับเงิน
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
He:\NAME`หน้า \P
He:~SA
He:~SB
He:โทร.  ~ST               เลขประจำตัวผู้เสียภาษีอากร ~SI            ~SO
Ih:~Y^ใบเสร็จรับเงิน^;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:ลูกค้า     ~C         ~N                                            เลขที่      ~V;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:ที่อยู่      ~A1                                                      วันที่       ~D;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:         ~A2;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:         ~A3                                          ~Z;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:เลขประจำตัวผู้เสียภาษีอากร ~X              ~O;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:\LINE;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ih:เอกสาร        ลงวันที่     ครบกำหนด                                                       ชำระ;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
Ib:~L            ~LD       ~LU                                                            ~LP;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:\LINE;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:(ตัวอักษร)                                                     รวมเอกสาร                 ~T1;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:~W                                                           ภาษีหัก ณ ที่จ่าย              ~T2;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:                                                             รับเงินสด                   ~T3;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:                                                             รับเช็ค/โอน                 ~T4;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:                                                             ยอดรับชำระ                 ~T9;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:\DLINE;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:________________                                  ________________;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:ผู้จ่ายเงิน                                           ผู้รับเงิน;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
If:วันที่ ____/____/____                                วันที่ ____/____/____;1 ARRCPIT->RCPNUM ARTRN->DOCNUM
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
~W: -60 "","t_baht(NETAMT)",""
~T1: 13 "99,999,999.99","IVCAMT",""
~T2: 13 "99,999,999.99","TAX",""
~T3: 13 "99,999,999.99","CSHRCV",""
~T4: 13 "99,999,999.99","CHQRCV",""
~T9: 13 "99,999,999.99","NETAMT",""
