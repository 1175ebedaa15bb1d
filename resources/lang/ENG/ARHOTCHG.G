[General]
ConfirmToSave=N
[Field]
ISFLD->AMT1,,,2,,,v_change,,,Cash Received
ISFLD->AMT2,,,0,,,,,,Change
