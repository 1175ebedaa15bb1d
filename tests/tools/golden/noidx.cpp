/* noidx.cpp */

#include "stdafx.h"
#include "qvdef.h"
#include "noidx.h"

// Opens the NOIDX table on first use, finds it by name afterwards, and keeps its field pointers on
// the open table for the accessor.
extern char is_path[];

static char data_name[]="NOIDX";

DATA4 * UseNOIDX( CQVData& qv )
{
	DATA4 * data4;

	data4 = code4data( &(qv.cb4), data_name );
	if ( !data4 )
	{
		data4 = OpenDbf( &(qv.cb4), is_path, data_name, 0 );
		if ( error4code(&(qv.cb4)) != 0 )	return  0;

		qv.NOIDX_data = data4;

		NOIDX_FLD * ptr1 = (NOIDX_FLD *)u4alloc( sizeof(NOIDX_FLD) );
		InitFld( data4, (FIELD4**)ptr1 );
		data4->pFld = ptr1;
	}
	return  data4;
}

void CloseNOIDX( CQVData& qv )
{
	DATA4* data4 = code4data( &(qv.cb4), data_name );

	if ( data4 )
	{
		d4close( data4 );
		// Once cleared, the release accessor returns 0 and no longer reaches into the closed
		// table.
		qv.NOIDX_data = 0;
	}
}

#ifdef _DEBUG
#include <crtdbg.h>
#pragma warning(disable: 4127)

NOIDX_FLD * GetFldNOIDX( CQVData& qv )
{
	_ASSERT( code4data(&(qv.cb4), data_name) );
	return (NOIDX_FLD *)(qv.NOIDX_data->pFld);
}
#endif
