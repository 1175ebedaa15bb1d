[print options]
* ใบสำคัญทั่วไป: หัวใบสำคัญ รายการพร้อมชื่อบัญชี ยอดรวม และผู้ลงนาม
Output=Screen
Lines=33
Right=100
Top=1
[master file]
File=GLJNL
System=DATA_PATH
Tag=GLJNL1
[item file]
File=GLJNLIT
System=DATA_PATH
Tag=GLJNLIT1
[report frame]
He:\NAME`Page \P
He:^ใบสำคัญทั่วไป^
He:เลขที่ใบสำคัญ ~V           วันที่ ~D        อ้างอิง ~R
He:คำอธิบาย ~E
He:\LINE
Ih:รหัสบัญชี       แผนก ชื่อบัญชี / คำอธิบาย                                  เดบิต           เครดิต;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
Ib:~A              ~P   ~N;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
Ib:                     ~L                                        ~X               ~Y;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:\LINE;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:                                                   รวม         ~S               ~T;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:\DLINE;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:ผู้จัดทำ ______________    ผู้ตรวจสอบ ______________    ผู้อนุมัติ ______________;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
[end frame]
[data spec]
~V: 12 "","VOUCHER",""
~D: 8 "","VOUDAT",""
~R: 12 "","REFNUM",""
~E: 50 "","DESCRP",""
~A: 15 "","GLJNLIT->ACCNUM",""
~P: 4 "","GLJNLIT->DEPCOD",""
~N: 40 "","c_jnlacc()",""
~L: 36 "","c_jnldes()",""
~X: 16 "","c_jnldr()",""
~Y: 16 "","c_jnlcr()",""
~S: 16 "","c_jnltot(0)",""
~T: 16 "","c_jnltot(1)",""
