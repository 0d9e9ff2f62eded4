// Chains the unit tests build over texts of their own.
#pragma once

#include "namechain.hpp"

#include <string>
#include <vector>

// A chain over the given texts, in their order; the texts outlive it.
inline lnode* chain(std::vector<std::string>& texts)
{
    lnode* first = nullptr;
    lnode* last = nullptr;
    for (std::string& text : texts) {
        last = ladd(last, text.data());
        if (first == nullptr)
            first = last;
    }
    return first;
}
