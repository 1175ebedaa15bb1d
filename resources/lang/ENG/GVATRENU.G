* Renumbering the purchase register of the month
[General]
ConfirmToSave=N
[Field]
ISFLD->DEP1,,,2,,,,,!!!!,Department  (* = all)
