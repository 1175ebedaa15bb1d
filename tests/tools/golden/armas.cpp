/* armas.cpp */

#include "stdafx.h"
#include "qvdef.h"
#include "armas.h"

// Opens the ARMAS table on first use and gives later callers the same open table, found by its
// name in the engine. Opening also builds the field and tag pointers that the accessors return, so
// a Use or Select call must come before them.
extern char is_path[];

static char data_name[]="ARMAS";

DATA4 * UseARMAS( CQVData& qv )
{
	DATA4 * data4;

	data4 = code4data( &(qv.cb4), data_name );
	if ( !data4 )
	{
		data4 = OpenDbf( &(qv.cb4), is_path, data_name, data_name );
		if ( error4code(&(qv.cb4)) != 0 )	return  0;

		qv.ARMAS_data = data4;

		ARMAS_FLD * ptr1 = (ARMAS_FLD *)u4alloc( sizeof(ARMAS_FLD) );
		// InitFld gets the struct as a plain array of FIELD4 pointers, so ARMAS_FLD may hold
		// nothing else.
		InitFld( data4, (FIELD4**)ptr1 );
		data4->pFld = ptr1;

		ARMAS_TAG * ptr2 = (ARMAS_TAG *)u4alloc( sizeof(ARMAS_TAG) );
		ptr2->tag1 = d4tag( data4, "ARMAS1" );
		ptr2->tag2 = d4tag( data4, "ARMAS2" );
		// Only the first opening selects ARMAS1; a later UseARMAS keeps whichever tag is selected.
		d4tagSelect( data4, ptr2->tag1 );
		data4->pTag = ptr2;
	}
	return  data4;
}

void CloseARMAS( CQVData& qv )
{
	DATA4* data4 = code4data( &(qv.cb4), data_name );

	if ( data4 )
	{
		d4close( data4 );
		qv.ARMAS_data = 0;
	}
}

DATA4* SelectARMAS1( CQVData& qv )
{
	DATA4* data4 = UseARMAS( qv );
	if ( data4 )
		d4tagSelect( data4, GetTagARMAS( qv )->tag1 );
	return  data4;
}

DATA4* SelectARMAS2( CQVData& qv )
{
	DATA4* data4 = UseARMAS( qv );
	if ( data4 )
		d4tagSelect( data4, GetTagARMAS( qv )->tag2 );
	return  data4;
}

#ifdef _DEBUG
#include <crtdbg.h>
#pragma warning(disable: 4127)

ARMAS_FLD * GetFldARMAS( CQVData& qv )
{
	_ASSERT( code4data(&(qv.cb4), data_name) );
	return (ARMAS_FLD *)(qv.ARMAS_data->pFld);
}
ARMAS_TAG * GetTagARMAS( CQVData& qv )
{
	_ASSERT( code4data(&(qv.cb4), data_name) );
	return (ARMAS_TAG *)(qv.ARMAS_data->pTag);
}
#endif
