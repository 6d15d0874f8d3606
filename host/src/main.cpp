/*
 * Hands the process arguments to the platform layer and returns its result.
 */
#include "platform/run.hpp"

int main(int argc, char** argv) { return vcm::platform::run(argc, argv); }
