// The save at the end of a session: the chain's names replace the list that
// was loaded, which stays the user's file as it was, with its owner, group,
// permissions, attributes, links and name, and only while nobody else has
// changed it.
#pragma once

#include "listfile.hpp"
#include "namechain.hpp"

#include <string>

// How a save went, in the words of a report: ok, or what failed and why.
struct saveoutcome {
    bool ok = true;
    std::string what;
    std::string why;
};

// Writes the chain's names to the list at path, which the load found as
// loaded. A save that fails leaves the old list as it was, or names where a
// copy of it is kept; a list changed since the load is left alone and the
// names go into a new file beside it.
saveoutcome savestorage(lnode* first, const listfile& loaded, const char* path);
