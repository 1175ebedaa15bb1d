[print options]
* รายงานเคลื่อนไหวบัญชีธนาคาร: รายการเคลื่อนไหวของบัญชีพร้อมยอดคงเหลือ
Output=Screen
Lines=60
Right=120
Top=1
[master file]
File=BKMAS
System=DATA_PATH
Tag=BKMAS1
[item file]
File=BKTRN
System=DATA_PATH
Tag=BKTRN5
[report frame]
He:\NAME`Page \P
He:^รายงานเคลื่อนไหวบัญชีธนาคาร^
He:บัญชีธนาคาร ~B  ~N
He:เลขที่บัญชี ~A
He:\LINE
Ih:วันที่     ประเภท เลขที่เอกสาร  หมายเหตุ                                  ฝาก           ถอน          คงเหลือ;1 BKTRN->BNKACC BKMAS->BNKACC
Ih:                                            ยอดยกมา                                           ~F;1 BKTRN->BNKACC BKMAS->BNKACC
Ib:~D        ~M   ~C            ~R                             ~I               ~O               ~L;1 BKTRN->BNKACC BKMAS->BNKACC
If:\LINE;1 BKTRN->BNKACC BKMAS->BNKACC
If:                                              รวม           ~S               ~T               ~E;1 BKTRN->BNKACC BKMAS->BNKACC
If:\DLINE;1 BKTRN->BNKACC BKMAS->BNKACC
[end frame]
[data spec]
~B: 2 "","BNKACC",""
~N: 50 "","BNKNAM",""
~A: 20 "","BNKNUM",""
~D: 8 "","BKTRN->TRNDAT",""
~M: 3 "","p_mnecod()",""
~C: 12 "","BKTRN->CHQNUM",""
~R: -30 "","BKTRN->REMARK",""
~I: 16 "","c_bkstm(IN)",""
~O: 16 "","c_bkstm(OUT)",""
~L: 16 "","c_bkstm(BAL)",""
~F: 16 "","c_bkstm(FWD)",""
~S: 16 "","c_bkstm(TIN)",""
~T: 16 "","c_bkstm(TOUT)",""
~E: 16 "","c_bkstm(END)",""
