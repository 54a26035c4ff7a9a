PROGRAM = t.exe
