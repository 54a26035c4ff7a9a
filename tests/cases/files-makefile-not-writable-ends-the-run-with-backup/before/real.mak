M = nosuch/x.mak
A = 1
