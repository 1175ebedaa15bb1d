* Change a code: every type's pair; the type's layout places its own
[General]
ConfirmToSave=N
[Field]
ISFLD->AREACOD1,Static,,0,,,,,,Old Territory Code
ISFLD->AREACOD2,,,1,,,v_areacod_x,,!!!!,New Territory Code
ISFLD->CUSTYP1,Static,,0,,,,,,Old Customer Type Code
ISFLD->CUSTYP2,,,1,,,v_custyp_x,,!!,New Customer Type Code
ISFLD->STKGRP1,Static,,0,,,,,,Old Stock Group Code
ISFLD->STKGRP2,,,1,,,v_stkgrp_x,,!!!!,New Stock Group Code
ISFLD->FASGRP1,Static,,0,,,,,,Old Fixed Asset Type Code
ISFLD->FASGRP2,,,1,,,v_fasgrp_x,,!!,New Fixed Asset Type Code
ISFLD->DEPCOD1,Static,,0,,,,,,Old Department Code
ISFLD->DEPCOD2,,,1,,,v_depcod_x,,!!!!,New Department Code
ISFLD->SOCANCEL1,Static,,0,,,,,,Old Reason of Cancel S/O Code
ISFLD->SOCANCEL2,,,1,,,v_socancel_x,,!!,New Reason of Cancel S/O Code
ISFLD->POCANCEL1,Static,,0,,,,,,Old Reason of Cancel P/O Code
ISFLD->POCANCEL2,,,1,,,v_pocancel_x,,!!,New Reason of Cancel P/O Code
ISFLD->QTSTAT1,Static,,0,,,,,,Old Quote Status Code
ISFLD->QTSTAT2,,,1,,,v_qtstat_x,,!!,New Quote Status Code
ISFLD->SUPTYP1,Static,,0,,,,,,Old Supplier Type Code
ISFLD->SUPTYP2,,,1,,,v_suptyp_x,,!!,New Supplier Type Code
ISFLD->SLMTYP1,Static,,0,,,,,,Old Salesman Type Code
ISFLD->SLMTYP2,,,1,,,v_slmtyp_x,,!!,New Salesman Type Code
