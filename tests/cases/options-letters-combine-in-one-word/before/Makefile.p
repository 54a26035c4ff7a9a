PROGRAM = p.exe
