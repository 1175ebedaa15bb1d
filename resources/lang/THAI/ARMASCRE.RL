[print options]
* ตรวจสอบวงเงินเครดิต: วงเงิน ยอดคงค้าง และวงเงินคงเหลือของลูกค้า
Output=Screen
Lines=40
Right=80
Top=1
[master file]
File=ARMAS
System=DATA_PATH
Tag=ARMAS1
[report frame]
He:\NAME`Page \P
He:^ตรวจสอบวงเงินเครดิต^
He:\LINE
Bo:ลูกค้า        ~C         ~N                                                          
Bo:วงเงินเครดิต   ~L              
Bo:ยอดคงค้าง      ~B              
Bo:เช็ครับล่วงหน้า ~Q              
Bo:วงเงินคงเหลือ   ~A              
Bo:\LINE
[end frame]
[data spec]
~C: 10 "","CUSCOD",""
~N: 60 "","CUSNAM",""
~L: 16 "999,999,999.99","CRLINE",""
~B: 16 "999,999,999.99","BALANCE",""
~Q: 16 "999,999,999.99","CHQRCV",""
~A: 16 "999,999,999.99","Y1","Y1=CRLINE-BALANCE-CHQRCV"
