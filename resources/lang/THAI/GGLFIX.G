[General]
ConfirmToSave=N
[Field]
ISFLD->ACCNUM1,,,0,,,,,,รหัสเดิม
ISFLD->ACCNUM2,,,2,,,v_accnum_x,,,รหัสใหม่
