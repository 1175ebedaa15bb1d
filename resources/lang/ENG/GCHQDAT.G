* Input cheque date
[General]
ConfirmToSave=N
[Field]
CHQDAT,,,1,,,v_pasdat,,,Cheque Date
