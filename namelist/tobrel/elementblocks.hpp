// The chain's element records, carved from large blocks: one allocation
// for many thousands of elements instead of one for each.
#pragma once

#include "namechain.hpp"

// An empty element, or null when no memory is left for a new block.
lnode* newelement();
// Takes the element back for the next newelement; its block is kept.
void freeelement(lnode* element);
