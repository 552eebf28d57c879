// The vehicle debug log: named numbers, vectors and matrices of a truck into "vehprn%02d.log" or "vehprn.log".
#pragma once

#include <cstdint>

#include "engine/math.h"

void VehPrnEnable();
void VehPrnDisable();
void VehPrnOpenCommon();
void VehPrnCloseCommon();
// 1 when slot n (0..10) is open for writing (opening it when the per-vehicle log is on), else 0.
int VehPrnOpen(int32_t n);

void VehPrintLine(int32_t n, const char* text);
void VehPrintText(int32_t n, const char* text);
void VehPrintInt(int32_t n, int32_t value);
void VehPrintNamedInt(int32_t n, const char* name, int32_t value);
void VehPrintFloat(int32_t n, float value);
void VehPrintNamedFloat(int32_t n, const char* name, float value);
void VehPrintVector(int32_t n, const T_Vector& v);
void VehPrintNamedVector(int32_t n, const char* name, const T_Vector& v);
void VehPrintMatrix(int32_t n, const char* name, const T_Matrix& m);
void VehPrintRows(int32_t n, const T_Matrix& m);

void VehCommonLine(const char* text);
void VehCommonText(const char* text);
void VehCommonInt(int32_t value);
void VehCommonNamedInt(const char* name, int32_t value);
void VehCommonFloat(float value);
void VehCommonNamedFloat(const char* name, float value);
void VehCommonVector(const T_Vector& v);
void VehCommonNamedVector(const char* name, const T_Vector& v);
void VehCommonMatrix(const char* name, const T_Matrix& m);
void VehCommonRows(const T_Matrix& m);
