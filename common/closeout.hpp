// Standard output, put out while the program runs and closed at its end;
// a failure to write it is reported once, as "program: standard output:
// reason".
#pragma once

// Puts out what standard output holds, so that it is on the screen before
// the program waits for input; false, after the report, when it could not
// be written.
bool flushout(const char* program);

// Puts out and closes standard output at the end of a run; the exit
// status: 1, after the report, when it could not be written, else 0.
int closeout(const char* program);
