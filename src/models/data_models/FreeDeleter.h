#pragma once

#include <cstdlib>

// For memory from malloc, calloc and realloc held in a std::unique_ptr.
struct FreeDeleter
{
    void operator()(void *memory) const { std::free(memory); }
};
