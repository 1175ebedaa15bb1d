// The database object: one engine and one handle member per table. One
// global instance serves the shell and the maintenance tools; every data
// form embeds one more with an engine of its own. Plain data: forms zero it
// whole before setting it up.
#pragma once

#include "engine/xbase.h"

struct CQVData {
  const char* moduleCode;  // module of the current work, for the activity log
  const char* branchCode;  // the form's two-character branch code
  CODE4 cb4;
  // Tables in name order, STLOT last; a second handle follows its base.
  DATA4* APBAL_data;
  DATA4* APBIL_data;
  DATA4* APMAS_data;
  DATA4* APRCPCQ_data;
  DATA4* APRCPIT_data;
  DATA4* APTRN_data;
  DATA4* APTRNX_data;
  DATA4* ARBAL_data;
  DATA4* ARBIL_data;
  DATA4* ARMAS_data;
  DATA4* ARRCPCQ_data;
  DATA4* ARRCPIT_data;
  DATA4* ARSHIP_data;
  DATA4* ARTRN_data;
  DATA4* ARTRNX_data;
  DATA4* ARTRNRM_data;
  DATA4* BKMAS_data;
  DATA4* BKTRN_data;
  DATA4* BKTRNX_data;
  DATA4* BKTRNIT_data;
  DATA4* DBINF_data;
  DATA4* FAMAS_data;
  DATA4* GLACC_data;
  DATA4* GLBAL_data;
  DATA4* GLBUD_data;
  DATA4* GLFLD_data;
  DATA4* GLINV_data;
  DATA4* GLJNL_data;
  DATA4* GLJNLIT_data;
  DATA4* GLPTT_data;
  DATA4* GLPTT_X_data;
  DATA4* GLPTTIT_data;
  DATA4* GLREP_data;
  DATA4* GLREPIT_data;
  DATA4* GLREPTMP_data;
  DATA4* GLTPL_data;
  DATA4* GLTPLIT_data;
  DATA4* ISACC_data;
  DATA4* ISFLD_data;
  DATA4* ISINFO_data;
  DATA4* ISLOG_data;
  DATA4* ISPRD_data;
  DATA4* ISREP_data;
  DATA4* ISREPORT_data;
  DATA4* ISRUN_data;
  DATA4* ISSN_data;
  DATA4* ISSNIT_data;
  DATA4* ISTAB_data;
  DATA4* ISTAX_data;
  DATA4* ISVAT_data;
  DATA4* JBMAS_data;
  DATA4* OESLM_data;
  DATA4* OESO_data;
  DATA4* OESOIT_data;
  DATA4* POPR_data;
  DATA4* POPRIT_data;
  DATA4* SCACCLV_data;
  DATA4* SCCOMP_data;
  DATA4* SCMODUL_data;
  DATA4* SCPRN_data;
  DATA4* SCUSER_data;
  DATA4* SCUSERX_data;
  DATA4* STBOM_data;
  DATA4* STCOD_data;
  DATA4* STCRD_data;
  DATA4* STCRDX_data;
  DATA4* STLOTX_data;
  DATA4* STLOC_data;
  DATA4* STLOCX_data;
  DATA4* STMAS_data;
  DATA4* STMASX_data;
  DATA4* STMIN_data;
  DATA4* STPRI_data;
  DATA4* STTAK_data;
  DATA4* STTRN_data;
  DATA4* STLOT_data;
  char dateText[16];      // the working date as shown
  char exprValue[1024];   // the report writer's evaluation result
  char voucherStatus;     // status a rewritten voucher keeps
};

// Folders the generated accessors open their tables from: the company's
// data folder, and for the tables living elsewhere the security folder, the
// program folder and the lot table's folder.
extern char is_path[];
extern char sec_path[];
extern char prog_path[];
extern char stlot_path[];
constexpr int kPathSize = 260;

// The global instance.
extern CQVData qv;

int InitDatabase(CODE4* cb4);
// Sets up a form's own instance; undone by CloseFormDatabase.
int InitFormDatabase(CQVData& db, void* form);
void CloseFormDatabase(CQVData& db);
// Opens folder/table and, unless index is null, its index: null when either
// fails; a table whose index cannot be opened is closed again, the engine's
// error left set.
DATA4* OpenDbf(CODE4* cb4, const char* folder, const char* table, const char* index);
int InitFld(DATA4* d, FIELD4** fld);
FIELD4* GetAliasField(DATA4* d, const char* name);

// The authorisation box of message number, asked under db's module (the
// program's own when db is null): 0 when authorised, -1 otherwise.
int AskAuthorization(CQVData* db, int level, int number, ...);
