[print options]
* ใบสำคัญจ่าย: ผู้จำหน่าย เอกสารที่จ่ายชำระ หัก ณ ที่จ่าย เงินสดและเช็ค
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
He:\NAME`หน้า \P
He:~SA
He:~SB
He:โทร.  ~ST               เลขประจำตัวผู้เสียภาษีอากร ~SI            ~SO
Ih:~Y^ใบสำคัญจ่าย^;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:ผู้จำหน่าย   ~C         ~N                                             เลขที่      ~V;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:ที่อยู่       ~A1                                                       วันที่       ~D;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:          ~A2                                                       ครบกำหนด  ~U;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:          ~A3                                             ~Z    ใบกำกับเลขที่ ~R;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:เลขประจำตัวผู้เสียภาษีอากร ~X              ~O;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:\LINE;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ih:เลขที่เอกสาร   ลงวันที่    ใบกำกับเลขที่                                             จำนวนเงิน;1 APRCPIT->RCPNUM APTRN->DOCNUM
Ib:~L            ~LD       ~LR                                             ~LP;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:\LINE;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:(ตัวอักษร)                                                     รวมเอกสาร                 ~T1;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:~W                                                           หักภาษี ณ ที่จ่าย              ~T2;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:                                                             จ่ายเงินสด                  ~T3;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:                                                             จ่ายเช็ค/โอน                ~T4;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:                                                             จ่ายชำระ                   ~T9;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:\DLINE;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:________________                 ________________                 ________________;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:ผู้จ่ายเงิน                          ผู้รับเงิน                           ผู้อนุมัติ;1 APRCPIT->RCPNUM APTRN->DOCNUM
If:วันที่ ____/____/____                 วันที่ ____/____/____                 วันที่ ____/____/____;1 APRCPIT->RCPNUM APTRN->DOCNUM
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
~W: -60 "","t_baht(NETAMT)",""
~T1: 13 "99,999,999.99","AMOUNT",""
~T2: 13 "99,999,999.99","TAX",""
~T3: 13 "99,999,999.99","CSHPAY",""
~T4: 13 "99,999,999.99","CHQPAY",""
~T9: 13 "99,999,999.99","NETAMT",""
