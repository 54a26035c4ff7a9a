       01  INNER PIC X.
