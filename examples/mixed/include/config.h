/* Supplies the label that print_report puts before the total. */
#define REPORT_TITLE "Ledger total"
