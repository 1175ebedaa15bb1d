[print options]
* ใบส่งคืนสินค้า: ผู้จำหน่าย ใบรับสินค้าที่อ้างถึง สินค้าที่ส่งคืน มูลค่าเดิม มูลค่าที่ถูกต้อง ผลต่าง และภาษีมูลค่าเพิ่ม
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
Ih:~Y^ใบส่งคืนสินค้า / ใบเพิ่มหนี้^;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:ผู้จำหน่าย   ~C         ~N                                             เลขที่      ~V;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:ที่อยู่       ~A1                                                       วันที่       ~D;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:          ~A2                                                       อ้างถึงใบรับสินค้า ~RV;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:          ~A3                                             ~Z    ใบกำกับเลขที่ ~R;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:เลขประจำตัวผู้เสียภาษีอากร ~X              ~O;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:\LINE;1 STCRD->DOCNUM APTRN->DOCNUM
Ih:ที่ รหัสสินค้า   รายละเอียด                           จำนวน หน่วย      ราคา     ส่วนลด    จำนวนเงิน;1 STCRD->DOCNUM APTRN->DOCNUM
Ib:~L  ~I           ~E                              ~Q         ~UN  ~P         ~K         ~A;1 STCRD->DOCNUM APTRN->DOCNUM
If:\LINE;1 STCRD->DOCNUM APTRN->DOCNUM
If:(ตัวอักษร)                                                     มูลค่าตามใบกำกับเดิม          ~T1;1 STCRD->DOCNUM APTRN->DOCNUM
If:~W                                                           มูลค่าที่ถูกต้อง                ~T2;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             ผลต่าง                     ~T3;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             ภาษีมูลค่าเพิ่ม                ~T6;1 STCRD->DOCNUM APTRN->DOCNUM
If:                                                             รวมทั้งสิ้น                   ~T9;1 STCRD->DOCNUM APTRN->DOCNUM
If:\DLINE;1 STCRD->DOCNUM APTRN->DOCNUM
If:;1 STCRD->DOCNUM APTRN->DOCNUM
If:;1 STCRD->DOCNUM APTRN->DOCNUM
If:________________                 ________________                 ________________;1 STCRD->DOCNUM APTRN->DOCNUM
If:ผู้ส่งคืนสินค้า                        ผู้รับคืนสินค้า                        ผู้อนุมัติ;1 STCRD->DOCNUM APTRN->DOCNUM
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
~T1: 13 "99,999,999.99","RCVAMT",""
~T2: 13 "99,999,999.99","n_round(RCVAMT-AFTDISC,2)",""
~T3: 13 "99,999,999.99","AFTDISC",""
~T6: 13 "99,999,999.99","VATAMT",""
~T9: 13 "99,999,999.99","NETAMT",""
