[print options]
* ฉลากลูกค้า 1 คอลัมน์: ชื่อและที่อยู่
Output=Screen
Lines=60
Right=62
Top=0
[master file]
File=ARMAS
System=DATA_PATH
Tag=ARMAS1
[report frame]
Bo:~N                                                          
Bo:~1                                                          
Bo:~2                                                          
Bo:~3                                                           ~Z   
Bo:
[end frame]
[data spec]
~N: 60 "","CUSNAM",""
~1: 60 "","ADDR01",""
~2: 60 "","ADDR02",""
~3: 60 "","ADDR03",""
~Z: 5 "","ZIPCOD",""
