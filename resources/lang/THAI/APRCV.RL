[print options]
* ใบรับสินค้า: ผู้จำหน่ายพร้อมเลขประจำตัวผู้เสียภาษี ใบกำกับ ครบกำหนด สินค้า มูลค่า และภาษีมูลค่าเพิ่ม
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
He:\NAME`หน้า \P
He:~SA
He:~SB
He:โทร.  ~ST               เลขประจำตัวผู้เสียภาษีอากร ~SI            ~SO
Ih:~Y^ใบรับสินค้า^;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:ผู้จำหน่าย   ~C         ~N                                             เลขที่      ~V;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:ที่อยู่       ~A1                                                       วันที่       ~D;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:          ~A2                                                       ครบกำหนด  ~U;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:          ~A3                                             ~Z    ใบกำกับเลขที่ ~R;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:เลขประจำตัวผู้เสียภาษีอากร ~X              ~O;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:\LINE;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:ที่ รหัสสินค้า   รายละเอียด                           จำนวน หน่วย      ราคา     ส่วนลด    จำนวนเงิน;1 STCRD->DOCNUM APTRN->DOCNUM
Ib:~L  ~I           ~E                              ~Q         ~UN  ~P         ~K         ~A;1 STCRD->DOCNUM APTRN->DOCNUM
If:\LINE;1 STCRD->DOCNUM APTRN->DOCNUM
If:(ตัวอักษร)                                                     รวมเงิน                    ~T1;1 STCRD->DOCNUM APTRN->DOCNUM
If:~W                                                           หักส่วนลด                   ~T2;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             หลังหักส่วนลด                ~T3;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             หักเงินมัดจำ                 ~T4;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             มูลค่าสินค้า/บริการ            ~T5;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             ภาษีมูลค่าเพิ่ม                ~T6;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             รวมทั้งสิ้น                   ~T9;1 STCRD->DOCNUM APTRN->DOCNUM
If:\DLINE;1 STCRD->DOCNUM APTRN->DOCNUM
If:;1 STCRD->DOCNUM APTRN->DOCNUM
If:;1 STCRD->DOCNUM APTRN->DOCNUM
If:________________                 ________________                 ________________;1 STCRD->DOCNUM APTRN->DOCNUM
If:ผู้รับสินค้า                          ผู้ตรวจสอบ                         ผู้อนุมัติ;1 STCRD->DOCNUM APTRN->DOCNUM
If:วันที่ ____/____/____                 วันที่ ____/____/____                 วันที่ ____/____/____;1 STCRD->DOCNUM APTRN->DOCNUM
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
~W: -60 "","t_baht(NETAMT)",""
~T1: 13 "99,999,999.99","AMOUNT",""
~T2: 13 "99,999,999.99","DISCAMT",""
~T3: 13 "99,999,999.99","AFTDISC",""
~T4: 13 "99,999,999.99","ADVAMT",""
~T5: 13 "99,999,999.99","n_round(NETAMT-VATAMT,2)",""
~T6: 13 "99,999,999.99","VATAMT",""
~T9: 13 "99,999,999.99","NETAMT",""
