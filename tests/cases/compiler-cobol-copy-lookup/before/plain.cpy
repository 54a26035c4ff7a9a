       01  PLAIN PIC X.
