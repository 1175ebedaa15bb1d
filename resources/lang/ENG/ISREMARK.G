[General]
ConfirmToSave=N
[Field]
ISFLD->TXT1,EditBt,isnotesl,1,,,v_note,,,Line 1
ISFLD->TXT2,EditBt,isnotesl,1,,,v_note,,,Line 2
ISFLD->TXT3,EditBt,isnotesl,1,,,v_note,,,Line 3
ISFLD->TXT4,EditBt,isnotesl,1,,,v_note,,,Line 4
ISFLD->TXT5,EditBt,isnotesl,1,,,v_note,,,Line 5
ISFLD->TXT6,EditBt,isnotesl,1,,,v_note,,,Line 6
ISFLD->TXT7,EditBt,isnotesl,1,,,v_note,,,Line 7
ISFLD->TXT8,EditBt,isnotesl,1,,,v_note,,,Line 8
ISFLD->TXT9,EditBt,isnotesl,1,,,v_note,,,Line 9
ISFLD->TXTA,EditBt,isnotesl,1,,,v_note,,,Line 10
