* เปลี่ยนรหัส: รหัสเดิมและรหัสใหม่ของแต่ละประเภท
[General]
ConfirmToSave=N
[Field]
ISFLD->BNKACC1,Static,,0,,,,,,รหัสชื่อธนาคารเดิม
ISFLD->BNKACC2,,,1,,,v_bnkcod_x,,!!,รหัสชื่อธนาคารใหม่
ISFLD->SUPTYP1,Static,,0,,,,,,รหัสหน่วยนับเดิม
ISFLD->SUPTYP2,,,1,,,v_qucod_x,,!!,รหัสหน่วยนับใหม่
ISFLD->CHQSTAT1,Static,,0,,,,,,รหัสระดับสินค้าเดิม
ISFLD->CHQSTAT2,,,1,,,v_stklev_x,,!!,รหัสระดับสินค้าใหม่
ISFLD->QTSTAT1,Static,,0,,,,,,รหัสขนส่งโดยเดิม
ISFLD->QTSTAT2,,,1,,,v_dlvby_x,,!!,รหัสขนส่งโดยใหม่
ISFLD->FASGRP1,Static,,0,,,,,,รหัสสถานะใบสำคัญเงินสดย่อยเดิม
ISFLD->FASGRP2,,,1,,,v_pttstat_x,,!!,รหัสสถานะใบสำคัญเงินสดย่อยใหม่
