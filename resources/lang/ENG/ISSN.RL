[print options]
* Product Serial Number: the unit, its customer and its service lines
Output=Screen
Lines=40
Right=100
Top=1
[master file]
File=ISSN
System=DATA_PATH
Tag=ISSN1
[item file]
File=ISSNIT
System=DATA_PATH
Tag=ISSNIT1
[report frame]
He:\NAME`Page \P
He:^Product Serial Number^
He:\LINE
Bo:Product No. ~P                Serial No. ~M             
Bo:Description ~D                                                          
Bo:Customer    ~C         ~N                                                          
Bo:Sold        ~S         Warranty to ~E      
Ih:Date     Service;1 ISSNIT->SERIAL ISSN->SERIAL
Ib:~T       ~V                                                          ;1 ISSNIT->SERIAL ISSN->SERIAL
If:\LINE;1 ISSNIT->SERIAL ISSN->SERIAL
[end frame]
[data spec]
~P: 15 "","SERIAL",""
~M: 15 "","M_NO",""
~D: 60 "","DESCRIP",""
~C: 10 "","CUSCOD",""
~N: 60 "","CUSNAM",""
~S: 8 "","SAL_DATE",""
~E: 8 "","EXP_DATE",""
~T: 8 "","ISSNIT->SRVDAT",""
~V: 60 "","ISSNIT->SRVDES",""
