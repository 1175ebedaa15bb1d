[print options]
* ใบสินค้าชุด: สินค้าชุดและส่วนประกอบ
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
He:^สินค้าชุด^
He:\LINE
Bo:รหัสชุด  ~C                   ~N                                                
Bo:ระดับ    ~L   จำนวนส่วนประกอบ ~M  
Ih:ลำดับ ส่วนประกอบ          คลัง             จำนวน;1 STBOM->PSTKCOD STMAS->STKCOD
Ib:~S  ~K                   ~O   ~Q                  ;1 STBOM->PSTKCOD STMAS->STKCOD
If:\LINE;1 STBOM->PSTKCOD STMAS->STKCOD
[end frame]
[data spec]
~C: 20 "","STKCOD",""
~N: 50 "","STKDES",""
~L: 2 "","STKLEV",""
~M: 4 "9999","NUMELEM",""
~S: 3 "","STBOM->SEQNUM",""
~K: 20 "","STBOM->STKCOD",""
~O: 4 "","STBOM->LOCCOD",""
~Q: 20 "999,999,999.999999","STBOM->BOMQTY",""
