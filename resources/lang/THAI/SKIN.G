* ขนาดตัวอักษรของเมนูและข้อมูล
[General]
HelpFile=skin.htm
ConfirmToSave=N
[Field]
ISFLD->FONTCAP1,Static,,0,,,,,,หัวข้อตัวอักษรเมนู
ISFLD->FONTMENU,,,1,,,"v_pickup(1,2,3,4,5,6,7,8)",,9,ขนาดตัวอักษรเมนู (1-8)
ISFLD->FONTCAP2,Static,,0,,,,,,หัวข้อตัวอักษรข้อมูล
ISFLD->FONTDATA,,,1,,,"v_pickup(1,2,3,4)",,9,ขนาดตัวอักษรข้อมูล (1-4)
