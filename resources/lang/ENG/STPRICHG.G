* Range adjustment of the base prices
[General]
HelpFile=stpri.htm
ConfirmToSave=N
[Field]
ISFLD->STKCOD1,EditBt,stmassl,1,,,,,,Code from
ISFLD->STKCOD2,EditBt,stmassl,1,,,,,,to
ISFLD->STKGRP1,,,1,,,,,!!!!,Group from
ISFLD->STKGRP2,,,1,,,,,!!!!,to
ISFLD->WHICHPRI,,,1,,,"v_pickup(0,1,2,3,4,5)",,9,Adjust to Price#
ISFLD->METHOD,,,1,,,"v_pickup(0,1,2,3,4,5)",,9,Adjust Method
ISFLD->AMT1,,,1,,,,,,New Price or Rate
ISFLD->ROUNDUP,,,1,,,,,9,Rounding Method
ISFLD->ROUNDNEAR,,,1,,,,,,Round to
ISFLD->QUCOD,,,1,,f_method5,,,!!,Selling UOM
ISFLD->FACTOR,,,1,,f_method5,,,decimal_fac(),Ratio to small unit
