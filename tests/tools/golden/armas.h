#ifndef __ARMAS_H__

struct ARMAS_FLD
{
	FIELD4
		*cuscod, 		//	C	10
		*amount; 		//	N	12	 2
};

struct ARMAS_TAG
{						// Tag Alias  - Exp; Filt; Uniq; Desc;
	TAG4 * tag1;		// ARMAS1	- CUSCOD; AMOUNT > 0 .AND. AMOUNT < 99 .AND. AMOUNT < 99 .AND. AMOUNT < 99 .AND. AMOUNT < 99 .AND. AMOUNT < 99 .AND. AMOUNT <         99; 0; 0
	TAG4 * tag2;		// ARMAS2	- STR(AMOUNT,12,2)+CUSCOD; AMOUNT > 0; 20; 10
};

DATA4* UseARMAS( CQVData& );
void CloseARMAS( CQVData& );
DATA4* SelectARMAS1( CQVData& );
DATA4* SelectARMAS2( CQVData& );

ARMAS_FLD * GetFldARMAS( CQVData& );
ARMAS_TAG * GetTagARMAS( CQVData& );

#ifndef _DEBUG
	inline ARMAS_FLD * GetFldARMAS(CQVData& qv)
	{	return qv.ARMAS_data ? (ARMAS_FLD *)(qv.ARMAS_data->pFld) : 0;	}

	inline ARMAS_TAG * GetTagARMAS(CQVData& qv)
	{	return qv.ARMAS_data ? (ARMAS_TAG *)(qv.ARMAS_data->pTag) : 0;	}
#endif

#define __ARMAS_H__
#endif
