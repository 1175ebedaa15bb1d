[print options]
* Item labels, one column: code, name, price 1 and bar code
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
Bo:Price ~P            
Bo:~B                  
Bo:
[end frame]
[data spec]
~C: 20 "","STKCOD",""
~N: -36 "","STKDES2",""
~P: 14 "99,999,999.99","SELLPR1",""
~B: 20 "","BARCOD",""
