// The chain's names in byte order without comparing name with name: they
// are dealt into buckets by their first two bytes, and each bucket is put
// in order by the first eight bytes held as one number beside the name.
#pragma once

#include "namechain.hpp"

// Puts the names of the chain in the order of compare, names that compare
// equal in the order they had; the elements stay where they are. False,
// with the chain as it was, when there is no memory for the work.
bool radixsort(lnode* first);
