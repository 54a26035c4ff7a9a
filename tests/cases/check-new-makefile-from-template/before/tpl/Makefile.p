SRCS =
OBJS =

all: $(OBJS)
###
