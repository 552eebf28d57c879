// Engine clock and frame timing: wall time in ms, the simulation's step and time, a sine table.
#pragma once

#include <cstdint>

#include "engine/math.h"

class vrApplication;

// The engine clock: whole milliseconds since process start, as a 32-bit counter gives them.
double engine_time();

// Stores the scene application that FrameStep and AbsoluteTime read; fills the sine table.
void InitDegreeTable(vrApplication* application);
// An application going away stops being the one whose clock the frame functions read.
void ForgetTimedApplication(const vrApplication* application);
// The sine of the whole degree below `angle` (radians); 0.0 outside 0..359 degrees.
float DegreeTableLookup(float angle);
// The stored application's frame length in seconds, at most 0.25.
float FrameStep();
// The stored application's absolute time in seconds.
float AbsoluteTime();
// A count that changes with every frame begun and every fixed-step tick (a frame or tick of no
// length too): compare it for equality only, never read it as a number of frames.
uint64_t FrameNumber();
void CountFrame();
// Fatal "Not Enough memory for dynamic data" for a null pointer.
void CheckMemory(const void* pointer);

// The matrix of a pose, Ry(c) x Rx(b) x Rz(a) x T(position) with points as row vectors, and
// back: the position and the angles a, b, c of such a matrix.
void GetPoseFromMatrix(const T_Matrix& m, float* x, float* y, float* z, float* a, float* b,
                       float* c);
T_Matrix& MakePoseMatrix(T_Matrix& out, const T_Vector& position, float a, float b, float c);

T_Vector& Vec3MulComponents(T_Vector& out, const T_Vector& a, const T_Vector& b);
T_Vector& Vec3DivComponents(T_Vector& out, const T_Vector& a, const T_Vector& b);

// Scale factors read by the vehicle and moving-object code (1.0 from program start).
extern float frame_scale_a, frame_scale_b, frame_scale_c;

// One control axis record of the game's control code.
struct _VAxe_item {
  float a = 0.5f, b = 1.0f, c = 0.0f;
};
