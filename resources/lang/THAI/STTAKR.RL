[print options]
* รายงานตรวจสอบจำนวนที่ตรวจนับของแต่ละบรรทัด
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
He:^รายงานตรวจสอบจำนวนที่ตรวจนับ^
He:\LINE
He:คลัง รหัสสินค้า           รายละเอียด                     ที่เก็บ     หน่วยใหญ่ หน่วย    หน่วยย่อย       นับได้ ส
He:\LINE
Bo:~L   ~C                   ~D                             ~S       ~P           ~U   ~Q           ~N           ~F
Su:\LINE
[end frame]
[data spec]
~L: 4 "","LOCCOD",""
~C: 20 "","STKCOD",""
~D: -30 "","STMAS->STKDES",""
~S: 8 "","AREA",""
~P: 12 "99,999.9999","CTAKQTY",""
~U: 4 "","CQUCOD",""
~Q: 12 "99,999.9999","TAKQTY",""
~N: 12 "99,999.9999","TOTQTY",""
~F: 1 "","TAKFLG",""
