; startup code: sets up the stack before the C runtime runs
	TITLE	startup
	INCLUDE dosmacs.inc	; DOS call macros
	.MODEL	LARGE
	.CODE
start:	DOSCALL	30h
	END	start
