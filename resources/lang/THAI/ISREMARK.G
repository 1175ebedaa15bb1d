[General]
ConfirmToSave=N
[Field]
ISFLD->TXT1,EditBt,isnotesl,1,,,v_note,,,บรรทัด 1
ISFLD->TXT2,EditBt,isnotesl,1,,,v_note,,,บรรทัด 2
ISFLD->TXT3,EditBt,isnotesl,1,,,v_note,,,บรรทัด 3
ISFLD->TXT4,EditBt,isnotesl,1,,,v_note,,,บรรทัด 4
ISFLD->TXT5,EditBt,isnotesl,1,,,v_note,,,บรรทัด 5
ISFLD->TXT6,EditBt,isnotesl,1,,,v_note,,,บรรทัด 6
ISFLD->TXT7,EditBt,isnotesl,1,,,v_note,,,บรรทัด 7
ISFLD->TXT8,EditBt,isnotesl,1,,,v_note,,,บรรทัด 8
ISFLD->TXT9,EditBt,isnotesl,1,,,v_note,,,บรรทัด 9
ISFLD->TXTA,EditBt,isnotesl,1,,,v_note,,,บรรทัด 10
