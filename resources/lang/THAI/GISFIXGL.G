* เปลี่ยนรหัสสมุดรายวัน
[General]
ConfirmToSave=N
[Field]
ISFLD->BNKACC1,Static,,0,,,,,,รหัสสมุดเดิม
ISFLD->BNKACC2,,,1,,,v_jnltyp_x,,!!,รหัสสมุดใหม่
