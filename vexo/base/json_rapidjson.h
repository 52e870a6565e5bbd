// RapidJSON's reader, for the JSON layer's own files. Its internal stack starts as a null
// pointer and grows on first use; the check before that growth adds the size wanted to the null
// pointer and compares the sum with the (null) end, which clang's undefined-behaviour sanitizer
// reports for every array, object and number read through the stack. The sum is never
// dereferenced and the comparison says "grow", as meant: the check is off for the reader's own
// functions only.
#pragma once

#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif
