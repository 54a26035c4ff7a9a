/*
 * Shares the two prototypes, so callers and print_report's definition agree on long.
 */
#ifndef REPORT_H
#define REPORT_H

long ledger_total(void);            /* in LEDGER.CBL */
void print_report(long total);

#endif
