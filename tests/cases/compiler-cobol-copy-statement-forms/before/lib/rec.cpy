       01  REC-REC PIC X.
