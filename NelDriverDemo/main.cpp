/*
 * Entry point that hands its arguments unchanged to RunDemo.
 */
#include "demo_program.h"

int main(int argc, char** argv)
{
    return RunDemo(argc, argv);
}
