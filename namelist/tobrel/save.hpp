// The save at the end of a session: the chain's names replace the list's
// file, which stays the user's file as it was, with its owner, group,
// permissions, links and name.
#pragma once

#include "namechain.hpp"

// Writes the chain's names to the file at path (through a link to the
// file it names). 0, or an errno or notregular when the save failed; a
// failure before the new list was complete leaves the old one untouched.
int savestorage(lnode* first, const char* path);
