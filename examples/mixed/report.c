/*
 * Prints a total as one labelled line: 42 gives "Ledger total: 42".
 */
#include <stdio.h>
#include "report.h"
#include "config.h"

void print_report(long total)
{
    printf("%s: %ld\n", REPORT_TITLE, total);
}
