#pragma once

// Not used by the program except UtilsAccurateCrossProduct (video/cvt.cpp); the rest is kept with its tests.

// Small numeric, hexadecimal and text helpers of the video format library. Texts are
// NUL-terminated 8-bit texts written into buffers that the caller provides and sizes;
// "the end" is a pointer to the NUL that was written.

#include <cstdint>

unsigned char UtilsHex2Int(char digit);
char UtilsChar2Hex(unsigned char value);
char* UtilsByte2Hex(std::uint8_t value, char* out);
char* UtilsWord2Hex(std::uint16_t value, char* out);
char* UtilsDWord2Hex(std::uint32_t value, char* out);
unsigned int UtilsTab2Hex(std::uint8_t const* in, char* out, unsigned int count);
char* UtilsDWordToStr(std::uint32_t value, char* out, unsigned int width);
char* UtilsWord2Str(std::uint16_t value, char* out);
char* UtilsIntToStr(std::int16_t value, char* out, bool isSigned, bool bracketZero);
char* UtilsStrConcat(char const* src, char* dst, unsigned int max);
bool UtilsStrCentered(char const* str, char* dst, unsigned int width);
// b must not be 0.
char* UtilsWordToPercent(std::uint16_t a, std::uint16_t b, char* out);
void UtilsMemsetByte(void* ptr, std::uint8_t value, unsigned int count);
void UtilsMemsetWord(void* ptr, std::uint16_t value, unsigned int count);
void UtilsMemsetDWord(void* ptr, std::uint32_t value, unsigned int count);
std::uint16_t UtilsSwapWord(std::uint16_t value);
bool UtilsInRangeU(std::uint32_t value, std::uint32_t min, std::uint32_t max);
bool UtilsInRangeS(std::int32_t value, std::int32_t min, std::int32_t max);
bool UtilsIsOdd(int value);
bool UtilsIsEven(int value);
std::uint8_t UtilsClampAddByte(std::uint8_t value, std::int16_t delta, std::uint8_t min, std::uint8_t max);
std::uint16_t UtilsClampAddWord(std::uint16_t value, std::int16_t delta, std::uint16_t min, std::uint16_t max);
std::uint32_t UtilsClampAddDWord(std::uint32_t value, std::int32_t delta, std::uint32_t min, std::uint32_t max);
float UtilsRound(float value);
// n from 0 to 30.
std::uint32_t UtilsFastFloat32ToFixedReal32(float value, unsigned int n);
// a x b / c without overflow; c must not be 0.
std::uint32_t UtilsAccurateCrossProduct(std::uint32_t a, std::uint32_t b, std::uint32_t c);
std::int32_t UtilsAccurateSignedCrossProduct(std::int32_t a, std::int32_t b, std::int32_t c);
std::uint32_t UtilsGetPGDC(std::uint32_t a, std::uint32_t b);
std::int32_t UtilsGetAbsDiff(std::int32_t a, std::int32_t b);
// True when f2 lies within f1 plus or minus ppm parts per million of f1.
bool UtilsFrequenciesAreClose(std::int32_t f1, std::int32_t f2, std::int32_t ppm);
