[General]
ConfirmToSave=N
[Field]
ISFLD->CUSCOD1,,,0,,,,,,รหัสเดิม
ISFLD->CUSCOD2,,,2,,,v_cuscod_x,,!!!!!!!!!!,รหัสใหม่
