       01  REPL-REC PIC X.
