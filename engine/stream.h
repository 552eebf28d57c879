// The binary primitives of every data file (little-endian words, low word first) and the in-place token scanner.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

// The next two bytes as low + 256 * high; -1 (all bits set) at the end of the stream.
int32_t read_word(std::istream& in);
void write_word(int32_t value, std::ostream& out);
// Two words, the low 16 bits first.
int32_t read_dword(std::istream& in);
void write_dword(int32_t value, std::ostream& out);
// The four bytes of an IEEE single in little-endian order; 0 at the end of the stream.
float read_float(std::istream& in);
void write_float(float value, std::ostream& out);
// A fixed 32-byte name field, unchanged (a short read leaves the rest zero).
void read_name(char name[32], std::istream& in);
void write_name(const char name[32], std::ostream& out);

// The next blank- or tab-separated word of a modifiable line, zero-terminated in place; null at the end of
// the line, and the cursor becomes null there.
char* next_token(char** cursor);
