[General]
ConfirmToSave=N
[Field]
ARSHIP->SHIPTO,,,1,,,varship_chkdup,,!!!!,Ship-to Code
ARSHIP->ADDR01,,,1,,,,,,Address
ARSHIP->ADDR02,,,1,,,,,,Address
ARSHIP->ADDR03,,,1,,,,,,Address
ARSHIP->ZIPCOD,,,1,,,,,99999,Zip Code
ARSHIP->TELNUM,,,1,,,,,,Telephone
ARSHIP->CONTACT,,,2,,,,,,Contact
