* เปลี่ยนรหัสคลังสินค้า
[General]
ConfirmToSave=N
[Field]
ISFLD->LOCCOD1,Static,,0,,,,,,รหัสคลังสินค้าเดิม
ISFLD->LOCCOD2,,,1,,,v_loccod_x,,!!!!,รหัสคลังสินค้าใหม่
