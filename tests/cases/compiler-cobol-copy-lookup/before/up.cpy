       01  UP PIC X.
