/*
 * Passes the result of ledger_total straight to print_report, then exits with status 0.
 */
#include "report.h"

int main(void)
{
    print_report(ledger_total());
    return 0;
}
