PROGRAM = t.exe
SRCS =
OBJS =

$(PROGRAM): $(OBJS)
	link $(OBJS)
