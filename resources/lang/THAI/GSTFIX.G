* เปลี่ยนรหัสสินค้า
[General]
ConfirmToSave=N
[Field]
ISFLD->STKCOD1,,,0,,,,,,รหัสเดิม
ISFLD->STKCOD2,,,2,,,v_stkcod_x,,,รหัสใหม่
