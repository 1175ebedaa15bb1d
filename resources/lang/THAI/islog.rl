[print options]
* รายงานการบันทึกการทำงานทั้งหมด
Output=Screen
Lines=60
Right=160
Top=2
[master file]
File=ISLOG
System=SECURE_PATH
Tag=ISLOG1
[report frame]
He:\NAME`หน้า \P
He:^รายงานการบันทึกการทำงานทั้งหมด^
He:พิมพ์วันที่ \DATE \TIME
He:\LINE
He:วันที่      เวลา     เหตุการณ์ ผู้ใช้    ผู้อนุมัติ บริษัท  รหัสระเบียน           ระบบ      รายละเอียด
He:\LINE
Bo:~D         ~T       ~E    ~U       ~A       ~C      ~K                    ~M        ~X
Su:\LINE
[end frame]
[data spec]
~D: 10 "","LOGDAT",""
~T: 8 "","LOGTIM",""
~E: 2 "","EVENT",""
~U: 8 "","USERID",""
~A: 8 "","AUTHID",""
~C: -7 "","DATA",""
~K: -21 "","RECKEY",""
~M: 9 "","MODULE",""
~X: 60 "","MSGTEXT",""
