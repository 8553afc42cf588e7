/*
 * Passes the program's command-line arguments unchanged to runHostedExtension.
 */
#include "runner/runner.h"

int main(int argc, char** argv) { runHostedExtension(argc, argv); }
