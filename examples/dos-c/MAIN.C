/* MAIN.C: prints a greeting, and traces it when built with -DDEBUG. */
#include <STDIO.H>
#include "DEFS.H"
#include "UTIL.H"
#ifdef DEBUG
#include "TRACE.H"
#endif
#include "VERSION.H"     /* written by the release build; missing here */

int main(void)
{
    char line[LINE_MAX];

    make_greeting(line, "world");
    TRACE(line);
    printf("%s (version %s)\n", line, VERSION);
    return 0;
}
