[General]
ConfirmToSave=N
[Field]
ISFLD->FASCOD1,,,0,,,,,,Old Asset Code
ISFLD->FASCOD2,,,2,,,v_fascod_x,,set_fapict(),New Code
