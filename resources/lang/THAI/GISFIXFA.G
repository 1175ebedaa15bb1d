[General]
ConfirmToSave=N
[Field]
ISFLD->FASCOD1,,,0,,,,,,รหัสทรัพย์สินเดิม
ISFLD->FASCOD2,,,2,,,v_fascod_x,,set_fapict(),รหัสใหม่
