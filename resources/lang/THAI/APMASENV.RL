[print options]
* จ่าหน้าซองจดหมาย (DL): ชื่อและที่อยู่ผู้จำหน่าย
Output=Screen
Lines=22
Right=90
Top=0
[master file]
File=APMAS
System=DATA_PATH
Tag=APMAS1
[report frame]
Bo:
Bo:
Bo:
Bo:
Bo:                              เรียน ~N                                                          
Bo:                                 ~1                                                          
Bo:                                 ~2                                                          
Bo:                                 ~3                                                          
Bo:                                 ~Z   
[end frame]
[data spec]
~N: 60 "","SUPNAM",""
~1: 60 "","ADDR01",""
~2: 60 "","ADDR02",""
~3: 60 "","ADDR03",""
~Z: 5 "","ZIPCOD",""
