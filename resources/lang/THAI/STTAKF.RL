[print options]
* ใบตรวจนับสินค้า: บรรทัดของแต่ละคลัง พร้อมช่องสำหรับจำนวนที่นับได้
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
He:^ใบตรวจนับสินค้า^
He:\LINE
He:คลัง รหัสสินค้า           รายละเอียด                     ที่เก็บ  วันที่   หน่วยใหญ่    หน่วย หน่วยย่อย
He:\LINE
Bo:~L   ~C                   ~D                             ~S       ~T       ____________ ~U   ____________
Su:\LINE
Su:ผู้ตรวจนับ ______________    ผู้ตรวจสอบ ______________
[end frame]
[data spec]
~L: 4 "","LOCCOD",""
~C: 20 "","STKCOD",""
~D: -30 "","STMAS->STKDES",""
~S: 8 "","AREA",""
~T: 8 "","TAKDAT",""
~U: 4 "","CQUCOD",""
