; INCLUDE commented.inc
	include macros.inc ; common macros
	INCLUDELIB LIBC
start:	INCLUDE label.inc
	INCLUDE <macros.inc>
	INCLUDE
	INCLUDE;macros.inc
	INCLUDE mac;ros.inc
	iNcLuDe	Macros.Inc
	END
