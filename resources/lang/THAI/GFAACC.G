* เปลี่ยนรหัสชุดบัญชี
[General]
ConfirmToSave=N
[Field]
ISFLD->ACCCOD1,Static,,0,,,,,,รหัสชุดบัญชีเดิม
ISFLD->ACCCOD2,,,1,,,v_fa_acccod_x,,!!!!,รหัสชุดบัญชีใหม่
