[print options]
* Product set sheet: the set and its components
Output=Screen
Lines=60
Right=100
Top=1
[master file]
File=STMAS
System=DATA_PATH
Tag=STMAS1
[item file]
File=STBOM
System=DATA_PATH
Tag=STBOM1
[report frame]
He:\NAME`Page \P
He:^Product Set^
He:\LINE
Bo:Set Code ~C                   ~N                                                
Bo:Level    ~L   Components ~M  
Ih:No. Component            Location           Quantity;1 STBOM->PSTKCOD STMAS->STKCOD
Ib:~S  ~K                   ~O   ~Q                  ;1 STBOM->PSTKCOD STMAS->STKCOD
If:\LINE;1 STBOM->PSTKCOD STMAS->STKCOD
[end frame]
[data spec]
~C: 20 "","STKCOD",""
~N: 50 "","STKDES2",""
~L: 2 "","STKLEV",""
~M: 4 "9999","NUMELEM",""
~S: 3 "","STBOM->SEQNUM",""
~K: 20 "","STBOM->STKCOD",""
~O: 4 "","STBOM->LOCCOD",""
~Q: 20 "999,999,999.999999","STBOM->BOMQTY",""
