[print options]
* Bank charge: the document, its amount, the bank charges and the net amount
Output=Screen
Lines=22
Right=100
Top=1
[master file]
File=BKTRN
System=DATA_PATH
Tag=BKTRN3
Filter=BKTRNTYP='BV'
[report frame]
Bo:\NAME`Page \P
Bo:^BANK CHARGE^
Bo:Document No. ~V          Date ~D
Bo:Bank A/C ~B
Bo:Remark ~E
Bo:\LINE
Bo:Amount               ~A
Bo:Bank charges         ~C
Bo:Net amount           ~N
Bo:In words   ~W
Bo:\DLINE
Bo:
Bo:Prepared by ______________    Approved by ______________
[end frame]
[data spec]
~V: 12 "","CHQNUM",""
~D: 8 "","TRNDAT",""
~B: 2 "","BNKACC",""
~E: 50 "","REMARK",""
~A: 16 "9,999,999,999.99","AMOUNT",""
~C: 16 "9,999,999,999.99","CHARGE",""
~N: 16 "9,999,999,999.99","NETAMT",""
~W: -60 "","e_baht(AMOUNT)",""
