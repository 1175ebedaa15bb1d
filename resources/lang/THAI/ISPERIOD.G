* กำหนดปีบัญชีใหม่
[General]
HelpFile=yrend.htm
ConfirmToSave=N
[Field]
ISPRD->BEG1,,,2,,,,,,วันเริ่มต้นปีบัญชีใหม่
ISPRD->END1,,,1,,,v_pdate,,,ปีใหม่  งวด 1 วันสิ้นงวด
ISPRD->END2,,,1,,,v_pdate,,,ปีใหม่  งวด 2 วันสิ้นงวด
ISPRD->END3,,,1,,,v_pdate,,,ปีใหม่  งวด 3 วันสิ้นงวด
ISPRD->END4,,,1,,,v_pdate,,,ปีใหม่  งวด 4 วันสิ้นงวด
ISPRD->END5,,,1,,,v_pdate,,,ปีใหม่  งวด 5 วันสิ้นงวด
ISPRD->END6,,,1,,,v_pdate,,,ปีใหม่  งวด 6 วันสิ้นงวด
ISPRD->END7,,,1,,,v_pdate,,,ปีใหม่  งวด 7 วันสิ้นงวด
ISPRD->END8,,,1,,,v_pdate,,,ปีใหม่  งวด 8 วันสิ้นงวด
ISPRD->END9,,,1,,,v_pdate,,,ปีใหม่  งวด 9 วันสิ้นงวด
ISPRD->END10,,,1,,,v_pdate,,,ปีใหม่  งวด 10 วันสิ้นงวด
ISPRD->END11,,,1,,,v_pdate,,,ปีใหม่  งวด 11 วันสิ้นงวด
ISPRD->END12,,,1,,,v_pdate,,,ปีใหม่  งวด 12 วันสิ้นงวด
ISPRD->END1NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 1 วันสิ้นงวด
ISPRD->END2NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 2 วันสิ้นงวด
ISPRD->END3NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 3 วันสิ้นงวด
ISPRD->END4NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 4 วันสิ้นงวด
ISPRD->END5NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 5 วันสิ้นงวด
ISPRD->END6NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 6 วันสิ้นงวด
ISPRD->END7NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 7 วันสิ้นงวด
ISPRD->END8NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 8 วันสิ้นงวด
ISPRD->END9NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 9 วันสิ้นงวด
ISPRD->END10NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 10 วันสิ้นงวด
ISPRD->END11NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 11 วันสิ้นงวด
ISPRD->END12NY,,,1,,,v_pdate,,,ปีถัดไป  งวด 12 วันสิ้นงวด
ISFLD->DATE1,,,2,,,,,,ช่วงข้อมูลที่จะล้าง
ISFLD->DATE2,,,2,,,,,,ถึง
