[print options]
* ฉลากสินค้า 1 คอลัมน์: รหัส ชื่อ ราคาขาย 1 และบาร์โค้ด
Output=Screen
Lines=60
Right=40
Top=0
[master file]
File=STMAS
System=DATA_PATH
Tag=STMAS1
[report frame]
Bo:~C                  
Bo:~N                                  
Bo:ราคา ~P            
Bo:~B                  
Bo:
[end frame]
[data spec]
~C: 20 "","STKCOD",""
~N: -36 "","STKDES",""
~P: 14 "99,999,999.99","SELLPR1",""
~B: 20 "","BARCOD",""
