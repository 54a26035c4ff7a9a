	TITLE	main
	INCLUDE first.inc
	INCLUDE second.inc
	INCLUDE third.inc
	INCLUDE fourth.inc
	INCLUDE cflags.inc
	END
