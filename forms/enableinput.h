// Opening and closing a whole form for typing: the billing forms close it
// while their lines are edited, the security forms while a record is only
// looked at.
#pragma once

class CDataForm;

// flag 1: every field back to its screen edit state and every tab page
// selectable; flag 0: every field read-only and the first tab page locked.
void EnableFormInput(CDataForm& form, int flag);
