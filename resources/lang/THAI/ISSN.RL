[print options]
* หมายเลขเครื่องสินค้า: สินค้า ลูกค้า และรายการบริการ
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
He:^หมายเลขเครื่องสินค้า^
He:\LINE
Bo:หมายเลขสินค้า ~P                หมายเลขเครื่อง ~M             
Bo:รายละเอียด    ~D                                                          
Bo:ลูกค้า        ~C         ~N                                                          
Bo:วันที่ขาย      ~S         หมดประกัน ~E      
Ih:วันที่     รายการบริการ;1 ISSNIT->SERIAL ISSN->SERIAL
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
