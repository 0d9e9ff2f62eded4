// What ends a session besides the menu: the standard streams and signals.
#pragma once

// Makes sure descriptors 0 to 2 are taken before any file is opened: a
// closed one gets a stand-in that fails every use, so the stream reports
// the error as it would have, and no file opened later can take its place.
void holdstandardstreams();

// From here on a broken pipe or a file-size limit makes the write fail
// instead of killing the program, and a hang-up or SIGTERM ends the session
// as the end of input does.
void catchsignals();

// True once a hang-up or SIGTERM asked the session to end.
bool hungup();
