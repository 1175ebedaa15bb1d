[print options]
* ฉลากผู้จำหน่าย 1 คอลัมน์: ชื่อและที่อยู่
Output=Screen
Lines=60
Right=62
Top=0
[master file]
File=APMAS
System=DATA_PATH
Tag=APMAS1
[report frame]
Bo:~N                                                          
Bo:~1                                                          
Bo:~2                                                          
Bo:~3                                                           ~Z   
Bo:
[end frame]
[data spec]
~N: 60 "","SUPNAM",""
~1: 60 "","ADDR01",""
~2: 60 "","ADDR02",""
~3: 60 "","ADDR03",""
~Z: 5 "","ZIPCOD",""
