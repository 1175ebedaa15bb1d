* Change a code: every type's pair; the type's layout places its own
[General]
ConfirmToSave=N
[Field]
ISFLD->BNKACC1,Static,,0,,,,,,Old Bank Name Code
ISFLD->BNKACC2,,,1,,,v_bnkcod_x,,!!,New Bank Name Code
ISFLD->SUPTYP1,Static,,0,,,,,,Old Unit of Measure Code
ISFLD->SUPTYP2,,,1,,,v_qucod_x,,!!,New Unit of Measure Code
ISFLD->CHQSTAT1,Static,,0,,,,,,Old Stock Level Code
ISFLD->CHQSTAT2,,,1,,,v_stklev_x,,!!,New Stock Level Code
ISFLD->QTSTAT1,Static,,0,,,,,,Old Ship Via Code
ISFLD->QTSTAT2,,,1,,,v_dlvby_x,,!!,New Ship Via Code
ISFLD->FASGRP1,Static,,0,,,,,,Old Status of Petty Cash Voucher Code
ISFLD->FASGRP2,,,1,,,v_pttstat_x,,!!,New Status of Petty Cash Voucher Code
