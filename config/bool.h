// Bool: the configuration library's truth type, a 32-bit integer holding 0 or 1.
#ifndef TALVO_CONFIG_BOOL_H_
#define TALVO_CONFIG_BOOL_H_

#include <cstdint>

typedef int32_t Bool;

#endif  // TALVO_CONFIG_BOOL_H_
