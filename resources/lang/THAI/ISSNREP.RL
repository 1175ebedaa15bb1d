[print options]
* หมายเลขเครื่องตามหมายเลขสินค้า: บรรทัดละเครื่อง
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
He:^หมายเลขเครื่องตามหมายเลขสินค้า^
He:\LINE
He:หมายเลขสินค้า    หมายเลขเครื่อง   ลูกค้า      รายละเอียด
He:\LINE
Bo:~P              ~M              ~C         ~D                                                          
Su:\LINE
[end frame]
[data spec]
~P: 15 "","SERIAL",""
~M: 15 "","M_NO",""
~C: 10 "","CUSCOD",""
~D: 60 "","DESCRIP",""
