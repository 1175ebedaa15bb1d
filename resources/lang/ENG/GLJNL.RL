[print options]
* Journal voucher: the header, its lines with the account names, the totals and the signatures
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
He:^JOURNAL VOUCHER^
He:Voucher No. ~V              Date ~D          Reference ~R
He:Description ~E
He:\LINE
Ih:Account         Dept Account Name / Description                           Debit           Credit;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
Ib:~A              ~P   ~N;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
Ib:                     ~L                                        ~X               ~Y;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:\LINE;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:                                                  Total        ~S               ~T;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:\DLINE;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
If:Prepared by ______________    Checked by ______________    Approved by ______________;1 GLJNLIT->VOUCHER GLJNL->VOUCHER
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
