[print options]
* รายงานกระทบยอด: จำนวนที่นับได้เทียบกับยอดตามบัญชี ณ วันที่ตรวจนับ
Output=Screen
Lines=60
Right=110
Top=1
[master file]
File=STTAK
System=DATA_PATH
Tag=STTAK1
[report frame]
He:\NAME`หน้า \P
He:^รายงานกระทบยอดสินค้าคงเหลือ^
He:\LINE
He:    คลัง รหัสสินค้า           รายละเอียด                     วันที่         นับได้     ตามบัญชี       ผลต่าง
He:\LINE
Bo:~Z ~Y ~L   ~C                   ~D                             ~T       ~N           ~B           ~X
Su:\LINE
[end frame]
[data spec]
~Z: 1 "","set_asdate()",""
~Y: 1 "","stloc_locbald()",""
~L: 4 "","LOCCOD",""
~C: 20 "","STKCOD",""
~D: -30 "","STMAS->STKDES",""
~T: 8 "","TAKDAT",""
~N: 12 "99,999.9999","TOTQTY",""
~B: 12 "99,999.9999","STLOC->LOCBAL",""
~X: 12 "99,999.9999","Y1","Y1=TOTQTY-STLOC->LOCBAL"
