[print options]
* ใบสั่งซื้อ: ผู้จำหน่ายพร้อมเลขประจำตัวผู้เสียภาษี สถานที่ส่งของ รายการสินค้า วันที่รับของ ยอดรวม ภาษีมูลค่าเพิ่ม และลายมือชื่อ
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
Ih:~Y^ใบสั่งซื้อ^;1 POPRIT->PONUM POPR->PONUM
Ih:เลขที่ ~V                  วันที่ ~D               กำหนดรับของ ~S      ;1 POPRIT->PONUM POPR->PONUM
Ih:ผู้จำหน่าย ~C         ~N                                      ;1 POPRIT->PONUM POPR->PONUM
Ih:เลขประจำตัวผู้เสียภาษี ~X             เครดิต ~G  วัน  อ้างอิง ~R                  ;1 POPRIT->PONUM POPR->PONUM
Ih:\LINE;1 POPRIT->PONUM POPR->PONUM
Ih:รหัสสินค้า            รายละเอียด                        จำนวนสั่ง หน่วย   ราคาต่อหน่วย ส่วนลด     จำนวนเงิน;1 POPRIT->PONUM POPR->PONUM
Ib:~I                   ~E                               ~Q        ~U     ~P           ~K         ~A           ;1 POPRIT->PONUM POPR->PONUM
If:\LINE;1 POPRIT->PONUM POPR->PONUM
If:                                                            รวมเงิน              ~T              ;1 POPRIT->PONUM POPR->PONUM
If:                                                            ส่วนลด               ~O              ;1 POPRIT->PONUM POPR->PONUM
If:                                                            หลังหักส่วนลด        ~F              ;1 POPRIT->PONUM POPR->PONUM
If:                                                            ภาษีมูลค่าเพิ่ม      ~W              ;1 POPRIT->PONUM POPR->PONUM
If:                                                            ยอดสุทธิ             ~Z              ;1 POPRIT->PONUM POPR->PONUM
If:\DLINE;1 POPRIT->PONUM POPR->PONUM
If:;1 POPRIT->PONUM POPR->PONUM
If:ผู้สั่งซื้อ ______________    ผู้อนุมัติ ______________;1 POPRIT->PONUM POPR->PONUM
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
