/* A program like the packaged one in every hardening respect but branch
   protection: built without it, so that the hardening check of an arm64
   program has something to refuse. The array gives main a stack protector,
   snprintf into it a checked call. */
#include <stdio.h>

int main(int argc, char **argv)
{
    char line[64];
    snprintf(line, sizeof line, "%d %s", argc, argv[0]);
    puts(line);
    return 0;
}
