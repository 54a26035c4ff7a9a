	INCLUDE b.inc
