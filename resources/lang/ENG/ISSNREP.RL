[print options]
* Serial Numbers by Product No.: a line per unit
Output=Screen
Lines=60
Right=132
Top=1
[master file]
File=ISSN
System=DATA_PATH
Tag=ISSN1
[report frame]
He:\NAME`Page \P
He:^Serial Numbers by Product No.^
He:\LINE
He:Product No.     Serial No.      Customer   Description
He:\LINE
Bo:~P              ~M              ~C         ~D                                                          
Su:\LINE
[end frame]
[data spec]
~P: 15 "","SERIAL",""
~M: 15 "","M_NO",""
~C: 10 "","CUSCOD",""
~D: 60 "","DESCRIP",""
