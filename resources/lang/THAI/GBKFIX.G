[General]
ConfirmToSave=N
[Field]
ISFLD->BNKACC1,,,0,,,,,,รหัสบัญชีเดิม
ISFLD->BNKACC2,,,2,,,v_bnkacc_x,,,รหัสใหม่
