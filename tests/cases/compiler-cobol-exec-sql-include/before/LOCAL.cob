       01 L PIC X.
