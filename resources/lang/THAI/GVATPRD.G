* เดือนภาษีที่แสดงในรายงานภาษี
[General]
HelpFile=gvatprd.htm
ConfirmToSave=N
[Field]
ISFLD->VATPRD,,,2,,,v_vatprd,,,เดือนภาษี (วันใดก็ได้ของเดือน)
