/*
 * Passes the command line to runApplication and returns its exit code.
 */
#include "App/ApplicationMain.hpp"

int main(int argc, char* argv[]) { return quillabode::runApplication(argc, argv); }
