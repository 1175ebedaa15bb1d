* Renumber the lines of a statement
[General]
ConfirmToSave=N
[Field]
ISFLD->PAGE1,,,1,,,,,9999,Begin Number
ISFLD->PAGE2,,,1,,,,,9999,Step
