* วันที่เช็ค
[General]
ConfirmToSave=N
[Field]
CHQDAT,,,1,,,v_pasdat,,,วันที่เช็ค
