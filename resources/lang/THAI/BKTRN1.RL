[print options]
* ใบถอนเงินสด: เอกสาร จำนวนเงิน ค่าธรรมเนียม และยอดสุทธิ
Output=Screen
Lines=22
Right=100
Top=1
[master file]
File=BKTRN
System=DATA_PATH
Tag=BKTRN3
Filter=BKTRNTYP='BW'
[report frame]
Bo:\NAME`Page \P
Bo:^ใบถอนเงินสด^
Bo:เลขที่เอกสาร ~V          วันที่ ~D
Bo:บัญชีธนาคาร ~B
Bo:หมายเหตุ ~E
Bo:\LINE
Bo:จำนวนเงิน            ~A
Bo:ค่าธรรมเนียม         ~C
Bo:ยอดสุทธิ             ~N
Bo:ตัวอักษร   ~W
Bo:\DLINE
Bo:
Bo:ผู้จัดทำ ______________    ผู้อนุมัติ ______________
[end frame]
[data spec]
~V: 12 "","CHQNUM",""
~D: 8 "","TRNDAT",""
~B: 2 "","BNKACC",""
~E: 50 "","REMARK",""
~A: 16 "9,999,999,999.99","AMOUNT",""
~C: 16 "9,999,999,999.99","CHARGE",""
~N: 16 "9,999,999,999.99","NETAMT",""
~W: -60 "","t_baht(AMOUNT)",""
