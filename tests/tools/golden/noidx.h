/*
 * Declares the field pointers and the open, close and field access calls of a table that has no
 * tags.
 */
#ifndef __NOIDX_H__

struct NOIDX_FLD
{
	FIELD4
		*name,   		//	C	20
		*rate,   		//	N	10	 4
		*born,   		//	D	 8
		*paid;   		//	L	 1
};

struct NOIDX_TAG
{};

DATA4* UseNOIDX( CQVData& );
void CloseNOIDX( CQVData& );

NOIDX_FLD * GetFldNOIDX( CQVData& );

#ifndef _DEBUG
	inline NOIDX_FLD * GetFldNOIDX(CQVData& qv)
	{	return qv.NOIDX_data ? (NOIDX_FLD *)(qv.NOIDX_data->pFld) : 0;	}

#endif

#define __NOIDX_H__
#endif
