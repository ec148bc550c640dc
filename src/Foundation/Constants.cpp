#include "Foundation/Constants.h"

// Each global starts the program at its key's built-in value.
#define PIMLOX_CONSTANT_FLOAT(NAME, VALUE) float NAME = VALUE;
#define PIMLOX_CONSTANT_INT(NAME, VALUE) int32_t NAME = VALUE;
#define PIMLOX_CONSTANT_BOOL(NAME, VALUE) bool NAME = VALUE;
#define PIMLOX_CONSTANT_STRING(NAME, VALUE) std::string NAME = VALUE;
#define PIMLOX_CONSTANT_SWITCH(NAME, VALUE)
#include "Foundation/ConstantKeys.inc"
