	INCLUDE mac\a.inc
