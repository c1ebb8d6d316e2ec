/*
 * Passes the command line to run, which ends the process itself with the application's exit code.
 */
#include "app/shell.h"

int main(int argc, char** argv) { return veltrane::run(argc, argv); }
