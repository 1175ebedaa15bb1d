[General]
ConfirmToSave=N
[Field]
ISFLD->SLMCOD1,,,0,,,,,,รหัสเดิม
ISFLD->SLMCOD2,,,2,,,v_slmcod_x,,!!!!!!!!!!,รหัสใหม่
