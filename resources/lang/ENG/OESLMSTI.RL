[print options]
* Salesman label, 1 column: code and name, then the address
Output=Screen
Lines=60
Right=60
Top=0
[master file]
File=OESLM
System=DATA_PATH
Tag=OESLM1
[report frame]
Bo:~C         ~M
Bo:~1
Bo:~2
Bo:~Z
Bo:
[end frame]
[data spec]
~C: 10 "","SLMCOD",""
~M: -49 "","SLMNAM",""
~1: 60 "","ADDR01",""
~2: 60 "","ADDR02",""
~Z: 5 "","ZIPCOD",""
