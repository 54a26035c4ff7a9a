       01  REC-IN-LIB PIC X.
