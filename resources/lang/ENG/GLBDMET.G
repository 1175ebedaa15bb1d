* Auto entry of a budget
[General]
ConfirmToSave=N
[Field]
ISFLD->GL00,,,1,,,"vb_pickup(1,2,3,4,5)",,9,Budget Method  [1=Fixed Amount 2=Spread Amount 3=Amount Increase 4=% Increase 5=Copy Last Year]
ISFLD->AMT1,,,1,,,,,999999999999.99,Amount
ISFLD->AMT2,,,2,,,,,999999999999.99,Increase Amount
