#pragma once

#include <cstddef>
#include <vector>

// Puts in place, a few megabytes a call, the pages of [p, p + bytes) that
// are about to be written in full: a fault per page costs about twice as
// much, and on a virtual machine a large load spends much of its time in
// them. Only for memory that is written at once (a hint: a kernel without
// the call, or a small range, leaves the pages to fault in as usual). True
// when the whole pages inside the range were put in place.
bool PrefaultForWrite(void *p, size_t bytes);

// Resizes v to n elements, the new ones copies of value, with the pages of
// a fresh buffer put in place before they are filled.
template <typename T>
void ResizePrefaulted(std::vector<T> &v, size_t n, const T &value = T{})
{
    if (n > v.capacity()) {
        v.reserve(n);
        PrefaultForWrite(v.data() + v.size(), (n - v.size()) * sizeof(T));
    }
    v.resize(n, value);
}
