[General]
ConfirmToSave=N
[Field]
ISFLD->SUPCOD1,,,0,,,,,,รหัสเดิม
ISFLD->SUPCOD2,,,2,,,v_supcod_x,,!!!!!!!!!!,รหัสใหม่
