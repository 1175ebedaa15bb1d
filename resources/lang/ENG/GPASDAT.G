* Input clear date
[General]
ConfirmToSave=N
[Field]
ISFLD->PASDAT,,,1,,,v_pasdat,,,Date Cleared
