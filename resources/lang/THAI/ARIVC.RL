[print options]
* ใบกำกับภาษีเต็มรูป: ผู้ขายและผู้ซื้อพร้อมเลขประจำตัวผู้เสียภาษีและสาขา เลขที่ วันที่ สินค้า มูลค่า และภาษีมูลค่าเพิ่มแยก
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
He:\NAME`หน้า \P
He:~SA
He:~SB
He:โทร.  ~ST               เลขประจำตัวผู้เสียภาษีอากร ~SI            ~SO
Ih:~Y^ใบกำกับภาษี / ใบแจ้งหนี้^;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:ลูกค้า     ~C         ~N                                            เลขที่      ~V;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:ที่อยู่      ~A1                                                      วันที่       ~D;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:         ~A2                                                      ครบกำหนด  ~U;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:         ~A3                                          ~Z          เครดิต     ~G  วัน;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:เลขประจำตัวผู้เสียภาษีอากร ~X              ~O                            อ้างอิง     ~R;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:ส่งของที่  ~H1                                                         ;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:           ~H2                                                         ;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:\LINE;1 STCRD->DOCNUM ARTRN->DOCNUM
Ih:ที่ รหัสสินค้า   รายละเอียด                           จำนวน หน่วย      ราคา     ส่วนลด    จำนวนเงิน;1 STCRD->DOCNUM ARTRN->DOCNUM
Ib:~L  ~I           ~E                              ~Q         ~UN  ~P         ~K         ~A;1 STCRD->DOCNUM ARTRN->DOCNUM
If:\LINE;1 STCRD->DOCNUM ARTRN->DOCNUM
If:(ตัวอักษร)                                                     รวมเงิน                    ~T1;1 STCRD->DOCNUM ARTRN->DOCNUM
If:~W                                                           หักส่วนลด                   ~T2;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             หลังหักส่วนลด                ~T3;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             หักเงินมัดจำ                 ~T4;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             มูลค่าสินค้า/บริการ            ~T5;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             ภาษีมูลค่าเพิ่ม                ~T6;1 STCRD->DOCNUM ARTRN->DOCNUM
If:                                                             รวมทั้งสิ้น                   ~T9;1 STCRD->DOCNUM ARTRN->DOCNUM
If:\DLINE;1 STCRD->DOCNUM ARTRN->DOCNUM
If:;1 STCRD->DOCNUM ARTRN->DOCNUM
If:;1 STCRD->DOCNUM ARTRN->DOCNUM
If:________________                 ________________                 ________________;1 STCRD->DOCNUM ARTRN->DOCNUM
If:ผู้รับสินค้า                          ผู้ส่งสินค้า                          ผู้มีอำนาจลงนาม;1 STCRD->DOCNUM ARTRN->DOCNUM
If:วันที่ ____/____/____               วันที่ ____/____/____               วันที่ ____/____/____;1 STCRD->DOCNUM ARTRN->DOCNUM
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
~W: -60 "","t_baht(NETAMT)",""
~T1: 13 "99,999,999.99","AMOUNT",""
~T2: 13 "99,999,999.99","DISCAMT",""
~T3: 13 "99,999,999.99","AFTDISC",""
~T4: 13 "99,999,999.99","ADVAMT",""
~T5: 13 "99,999,999.99","n_round(NETAMT-VATAMT,2)",""
~T6: 13 "99,999,999.99","VATAMT",""
~T9: 13 "99,999,999.99","NETAMT",""
