// The vehicle debug log files: eleven lazily opened slots, the per-vehicle and the common switch.
#include "physics/debug_log.h"

#include <cstdio>

#include "platform/file.h"

namespace {
// Prints go through vehicle_file or common_file, which return null while their log is off, so a
// call then writes nothing and callers need no test of their own. Slots 0 to 9 follow the
// per-vehicle switch and are opened by the first print that needs them; the last slot holds the
// common log, which VehPrnOpenCommon opens up front. Formats with a leading line break start a new
// line, while the plain text, int and float calls continue the present one.
constexpr int kSlots = 11;
constexpr int kCommonSlot = 10;
FILE* g_slots[kSlots] = {};
int32_t g_per_vehicle = 0;
int32_t g_common = 0;

FILE* common_file() { return g_common ? g_slots[kCommonSlot] : nullptr; }
// Opens the file as a side effect, unlike common_file, which only reads its slot.
FILE* vehicle_file(int32_t n) { return VehPrnOpen(n) ? g_slots[n] : nullptr; }

void rows(FILE* f, const T_Matrix& m) {
    for (int r = 0; r < 4; ++r) std::fprintf(f, "\n%e %e %e", m.row[r].x, m.row[r].y, m.row[r].z);
}
}  // namespace

void VehPrnEnable() { g_per_vehicle = 1; }

void VehPrnDisable() {
    g_per_vehicle = 0;
    // Stops before kCommonSlot, so the common log stays open until VehPrnCloseCommon.
    for (int n = 0; n < kCommonSlot; ++n) {
        if (g_slots[n]) std::fclose(g_slots[n]);
        // A stale pointer left here would pass for an open file once logging is enabled again.
        g_slots[n] = nullptr;
    }
}

void VehPrnOpenCommon() {
    g_common = 1;
    // A failed open leaves the slot null: common prints are dropped, and the next call here tries
    // again.
    if (!g_slots[kCommonSlot]) g_slots[kCommonSlot] = platform::open_file("vehprn.log", "wt");
}

void VehPrnCloseCommon() {
    g_common = 0;
    if (g_slots[kCommonSlot]) std::fclose(g_slots[kCommonSlot]);
    g_slots[kCommonSlot] = nullptr;
}

int VehPrnOpen(int32_t n) {
    if (!g_per_vehicle || n < 0 || n >= kSlots) return 0;
    if (!g_slots[n]) {
        char name[32];
        // Slot 3 becomes vehprn03.log. If the open fails the slot stays null, so the next print to
        // it tries again.
        std::snprintf(name, sizeof name, "vehprn%02d.log", n);
        g_slots[n] = platform::open_file(name, "wt");
        if (!g_slots[n]) return 0;
    }
    return 1;
}

void VehPrintLine(int32_t n, const char* text) {
    if (FILE* f = vehicle_file(n)) std::fprintf(f, "\n%s", text);
}
void VehPrintText(int32_t n, const char* text) {
    if (FILE* f = vehicle_file(n)) std::fprintf(f, "%s", text);
}
// Stays on the present line: after VehPrintLine with "wheel", the value 7 makes it read "wheel 7
// ".
void VehPrintInt(int32_t n, int32_t value) {
    if (FILE* f = vehicle_file(n)) std::fprintf(f, " %d ", value);
}
void VehPrintNamedInt(int32_t n, const char* name, int32_t value) {
    if (FILE* f = vehicle_file(n)) std::fprintf(f, "\n%s %d ", name, value);
}
void VehPrintFloat(int32_t n, float value) {
    if (FILE* f = vehicle_file(n)) std::fprintf(f, " %f ", double(value));
}
void VehPrintNamedFloat(int32_t n, const char* name, float value) {
    if (FILE* f = vehicle_file(n)) std::fprintf(f, "\n%s %f ", name, double(value));
}
void VehPrintVector(int32_t n, const T_Vector& v) {
    if (FILE* f = vehicle_file(n)) std::fprintf(f, "\n%e %e %e", v.x, v.y, v.z);
}
void VehPrintNamedVector(int32_t n, const char* name, const T_Vector& v) {
    if (FILE* f = vehicle_file(n)) std::fprintf(f, "\n%s= %e %e %e", name, v.x, v.y, v.z);
}
// Looks the file up once for the title and the four rows, each of which gets its own line.
void VehPrintMatrix(int32_t n, const char* name, const T_Matrix& m) {
    if (FILE* f = vehicle_file(n)) {
        std::fprintf(f, "\n%s=", name);
        rows(f, m);
    }
}
void VehPrintRows(int32_t n, const T_Matrix& m) {
    if (FILE* f = vehicle_file(n)) rows(f, m);
}

void VehCommonLine(const char* text) {
    if (FILE* f = common_file()) std::fprintf(f, "\n%s", text);
}
void VehCommonText(const char* text) {
    if (FILE* f = common_file()) std::fprintf(f, "%s", text);
}
void VehCommonInt(int32_t value) {
    if (FILE* f = common_file()) std::fprintf(f, " %d ", value);
}
void VehCommonNamedInt(const char* name, int32_t value) {
    if (FILE* f = common_file()) std::fprintf(f, "\n%s %d ", name, value);
}
void VehCommonFloat(float value) {
    if (FILE* f = common_file()) std::fprintf(f, " %f ", double(value));
}
void VehCommonNamedFloat(const char* name, float value) {
    if (FILE* f = common_file()) std::fprintf(f, "\n%s %f ", name, double(value));
}
void VehCommonVector(const T_Vector& v) {
    if (FILE* f = common_file()) std::fprintf(f, "\n%e %e %e", v.x, v.y, v.z);
}
void VehCommonNamedVector(const char* name, const T_Vector& v) {
    if (FILE* f = common_file()) std::fprintf(f, "\n%s= %e %e %e", name, v.x, v.y, v.z);
}
void VehCommonMatrix(const char* name, const T_Matrix& m) {
    if (FILE* f = common_file()) {
        std::fprintf(f, "\n%s=", name);
        rows(f, m);
    }
}
void VehCommonRows(const T_Matrix& m) {
    if (FILE* f = common_file()) rows(f, m);
}
