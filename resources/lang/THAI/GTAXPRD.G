* ประเภทแบบภาษีและเดือนที่แสดงในระบบภาษีหัก ณ ที่จ่าย
[General]
HelpFile=istax.htm
ConfirmToSave=N
[Field]
ISFLD->TAXTYP,EditBt,istabsl,1,,,"v_taxtypS(55)",,!!!!,ประเภทแบบภาษี
ISFLD->TAXPRD,,,2,,,,,YYYYMM,เดือน ปปปปดด  (ว่างไว้เพื่อแสดงทุกเดือน)
