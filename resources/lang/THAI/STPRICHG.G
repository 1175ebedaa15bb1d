* ปรับราคาฐานของสินค้าตามช่วง
[General]
HelpFile=stpri.htm
ConfirmToSave=N
[Field]
ISFLD->STKCOD1,EditBt,stmassl,1,,,,,,รหัสสินค้าจาก
ISFLD->STKCOD2,EditBt,stmassl,1,,,,,,ถึง
ISFLD->STKGRP1,,,1,,,,,!!!!,กลุ่มจาก
ISFLD->STKGRP2,,,1,,,,,!!!!,ถึง
ISFLD->WHICHPRI,,,1,,,"v_pickup(0,1,2,3,4,5)",,9,ปรับราคาที่
ISFLD->METHOD,,,1,,,"v_pickup(0,1,2,3,4,5)",,9,วิธีปรับ
ISFLD->AMT1,,,1,,,,,,ราคาใหม่หรืออัตรา
ISFLD->ROUNDUP,,,1,,,,,9,วิธีปัดเศษ
ISFLD->ROUNDNEAR,,,1,,,,,,ปัดเป็นทีละ
ISFLD->QUCOD,,,1,,f_method5,,,!!,หน่วยขาย
ISFLD->FACTOR,,,1,,f_method5,,,decimal_fac(),อัตราต่อหน่วยเล็ก
