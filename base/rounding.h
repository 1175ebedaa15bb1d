// Rounding, sign tests and comparisons of amounts, quantities and prices.
// Every module goes through these instead of comparing doubles, so that
// values equal at the last kept decimal count as equal. They work on decimal
// digit texts of the value and never depend on the C locale.
#pragma once

#include <string>

struct FIELD4;

// Numbers of decimals of the open company (set when a company is opened;
// 2 until then).
void SetCompanyPriceDecimals(int n);
int GetCompanyPriceDecimals();
void SetCompanyQuantityDecimals(int n);
int GetCompanyQuantityDecimals();
void SetCompanyFactorDecimals(int n);
int GetCompanyFactorDecimals();

// Half away from zero on the value's 14 significant digits (the first 14 of
// its 15-digit form); digits beyond those are dropped first, so
// 123456789012.345 at 2 gives ...012.34.
void RoundToDecimals(double* v, int n);
void RoundAmount(double* v);    // 2 decimals
// The value rounded to the satang, for expressions (RoundAmount on a copy).
double RoundedAmount(double v);
// Stores v rounded to the satang in a numeric field.
void AssignAmount(FIELD4* f, double v);
void RoundQuantity(double* v);  // quantity decimals
// Up to the next multiple of one unit of the last price decimal when further
// decimals are not zero (on the magnitude: a negative price moves away from 0).
void RoundUpPrice(double* v);
// mode 1 up, 2 nearest, other down, to a step above 0.0001; with a smaller
// step at the price decimals (modes 1 and 2 half up, other cut).
double RoundPriceToStep(double price, double step, int mode);

// 0 when *v rounds to zero at n decimals, else -1 or 1.
int GetRoundedSign(const double* v, int n);
int GetAmountSign(const double* v);
int QuantitySign(double q);

// Negative, 0 or positive comparing a and b rounded to n decimals.
int CompareRounded(const double* a, const double* b, int n);
int CompareAmounts(double a, double b);
int CompareQuantities(double a, double b);  // -1, 0 or 1

double DivideOrZero(double a, double b);  // 0.0 when b rounds to zero at 3 decimals
// |amount / qty| at the price decimals; 0.0 when qty rounds to zero at 4.
double ComputeUnitPrice(double amount, double qty);

// The first `count` significant digits of v, rounded half away from zero on
// its exact decimal expansion, with the position of the decimal point
// (digits before it; negative for values below 0.1) and the sign (1 when
// negative) -- what the Windows C library's _ecvt gives. Zero gives zeros
// and a point of 0; count is limited to 1..400.
std::string EcvtDigits(double v, int count, int* point, int* negative);
// v with n decimals ("-12.35"), rounded half away from zero on its exact
// decimal expansion; the "%.*f" of the Windows C library without the locale.
std::string FixedText(double v, int n);

// Sets LC_NUMERIC to "C". The program calls it once its application object
// exists (which may have set the user's locale), for the code that still
// prints and reads numbers through the C library.
void ForceCNumericLocale();
