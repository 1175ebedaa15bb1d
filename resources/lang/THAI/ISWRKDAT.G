* วันที่ทำงานของการใช้โปรแกรมครั้งนี้
[General]
HelpFile=iswrkdat.htm
ConfirmToSave=N
[Field]
ISFLD->ASDATE,,,2,,,v_wrkdat,,,วันที่ทำงาน
