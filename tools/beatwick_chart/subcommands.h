// The subcommands besides check; each takes the arguments after its name and
// returns the exit status: 0 done, 1 failed, 2 bad usage or unreadable input.
#pragma once

int runInfo(int argc, char** argv);
int runMake(int argc, char** argv);
int runDraw(int argc, char** argv);
