// The same C program compiled as C++: the header must hold for C++ callers
// too (extern "C" linkage, records of the same layout, no C-only syntax).
#include "c_api_test.c"
